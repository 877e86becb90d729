import { useEffect, useMemo, useRef, useState } from 'react';
import { call, errorText } from './bridge';
import { INITIAL_SETTINGS_FLAGS, refresh, type RefreshSink } from './refresh';
import { LockCard } from './screens/PinLock';
import { OnboardingCard, type OnboardingMode } from './screens/Onboarding';
import { RegisterScreen, type Panel } from './screens/Register';
import { SettingsScreen, type SettingsTab } from './screens/Settings';
import { StartMessage } from './screens/Card';
import { TextWindow } from './screens/TextWindow';
import { guestFetch, runSync, startPoll, type Frame, type GuestSink } from './sync';
import type {
  AppStatus,
  GuestJob,
  GuestOrder,
  MenuCategory,
  PosState,
  PrinterConfig,
  Reservation,
  SettingsFlags,
  ShiftState,
  StaffMember,
  TableLayout,
  TablesState,
} from './types';

const CLOSED_PANELS: Record<Panel, boolean> = {
  guests: false,
  jobs: false,
  voucher: false,
  reservations: false,
  tables: false,
  cash: false,
  printer: false,
};

// The root screen: holds the whole register state, reloads it from the back end
// and picks the one screen to show.
export function App() {
  // Filled by the refresh.
  const [status, setStatus] = useState<AppStatus | null>(null);
  const [, setMenu] = useState<MenuCategory[]>([]);
  const [posState, setPosState] = useState<PosState | null>(null);
  const [, setPrinter] = useState<PrinterConfig | null>(null);
  const [shift, setShift] = useState<ShiftState | null>(null);
  const [, setPrinterNames] = useState<string[]>([]);
  const [flags, setFlags] = useState<SettingsFlags>(INITIAL_SETTINGS_FLAGS);
  const [tables, setTables] = useState<TablesState | null>(null);
  const [, setTableLayout] = useState<TableLayout>({});
  const [, setPrintQueueCount] = useState(0);
  const [activeStaff, setActiveStaff] = useState<StaffMember[]>([]);

  // Filled by the guest fetch.
  const [guestOrders, setGuestOrders] = useState<GuestOrder[]>([]);
  const [guestJobs, setGuestJobs] = useState<GuestJob[]>([]);
  const [reservations, setReservations] = useState<Reservation[]>([]);

  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [text, setText] = useState<string | null>(null);
  const [, setPanels] = useState(CLOSED_PANELS);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>('artikel');

  // Onboarding and lock.
  const [mode, setMode] = useState<OnboardingMode>('choice');
  const [pairCode, setPairCode] = useState('');
  const [venue, setVenue] = useState('');
  const [unlocked, setUnlocked] = useState(false);
  const [selectedStaff, setSelectedStaff] = useState<string | null>(null);
  const [pin, setPin] = useState('');

  // Setters are stable, so these helpers are made once.
  const frame = useMemo(() => {
    const sink: RefreshSink = {
      status: setStatus,
      menu: setMenu,
      posState: setPosState,
      printer: setPrinter,
      shift: setShift,
      printerNames: setPrinterNames,
      settingsFlags: setFlags,
      tables: setTables,
      tableLayout: setTableLayout,
      printQueueCount: setPrintQueueCount,
      activeStaff: setActiveStaff,
    };
    const guests: GuestSink = { orders: setGuestOrders, jobs: setGuestJobs, reservations: setReservations };
    const f: Frame & { fetchGuests(): Promise<void> } = {
      call,
      refresh: () => refresh(call, sink),
      setBusy,
      setInfo,
      setError,
      fetchGuests: () => guestFetch(call, guests),
    };
    return f;
  }, []);

  // Start of the page: reload, then a silent sync when paired. Nothing here is shown.
  const booted = useRef(false);
  useEffect(() => {
    if (booted.current) return;
    booted.current = true;
    void (async () => {
      try {
        await frame.refresh();
      } catch {
        return;
      }
      try {
        const s = await call<AppStatus>('status');
        if (s.paired) await runSync(frame, false);
      } catch {
        // The poll and the next action try again.
      }
    })();
  }, [frame]);

  // The poll runs exactly while the stored status says paired.
  const paired = status?.paired ?? false;
  useEffect(() => {
    if (!paired) return;
    return startPoll(call, frame.refresh, frame.fetchGuests);
  }, [paired, frame]);

  async function pair() {
    setBusy(true);
    setError(null);
    try {
      await call('pair', { code: pairCode });
      const refreshError = await runSync(frame, false);
      if (refreshError !== null) setError(refreshError);
    } catch (e) {
      setError(errorText(e));
    }
    setBusy(false);
  }

  async function startStandalone() {
    setBusy(true);
    setError(null);
    try {
      await call('start_standalone', { venueName: venue });
      try {
        await frame.refresh();
      } catch (e) {
        setError(errorText(e));
      }
      // A new register starts in the menu editor.
      openSettings('artikel');
    } catch (e) {
      setError(errorText(e));
    }
    setBusy(false);
  }

  async function login() {
    if (selectedStaff === null) return;
    setBusy(true);
    setError(null);
    try {
      await call('staff_login', { staffId: selectedStaff, pin });
      setUnlocked(true);
      setPin('');
      try {
        await frame.refresh();
      } catch (e) {
        setError(errorText(e));
      }
    } catch (e) {
      setError(errorText(e));
    }
    setBusy(false);
  }

  async function lock() {
    try {
      await call('staff_logout');
    } catch {
      // Locking must not depend on the back end agreeing.
    }
    setUnlocked(false);
    setPin('');
    frame.refresh().catch(() => undefined);
  }

  function openSettings(tab: SettingsTab) {
    setSettingsTab(tab);
    setSettingsOpen(true);
  }

  function closeSettings() {
    setSettingsOpen(false);
    frame.refresh().catch(() => undefined);
  }

  async function openDrawer() {
    try {
      setInfo(await call<string>('open_drawer'));
    } catch (e) {
      setError(errorText(e));
    }
  }

  function togglePanel(panel: Panel) {
    setPanels((p) => ({ ...p, [panel]: !p[panel] }));
    if (panel === 'guests' || panel === 'jobs' || panel === 'reservations') void frame.fetchGuests();
    if (panel === 'printer') {
      call<number>('print_queue_count')
        .then(setPrintQueueCount)
        .catch(() => undefined);
    }
  }

  let screen;
  if (!status) {
    screen = <StartMessage />;
  } else if (!status.paired && !status.standalone) {
    screen = (
      <OnboardingCard
        mode={mode}
        code={pairCode}
        venue={venue}
        busy={busy}
        error={error}
        onMode={(m) => {
          if (m === 'standalone') setError(null);
          setMode(m);
        }}
        onCode={setPairCode}
        onVenue={setVenue}
        onPair={() => void pair()}
        onStandalone={() => void startStandalone()}
      />
    );
  } else if (status.pin_lock && !unlocked) {
    screen = (
      <LockCard
        venueName={status.venue_name}
        staff={activeStaff}
        selectedId={selectedStaff}
        pin={pin}
        busy={busy}
        error={error}
        onSelect={(id) => {
          setSelectedStaff(id);
          setPin('');
          setError(null);
        }}
        onPin={setPin}
        onLogin={() => void login()}
      />
    );
  } else if (settingsOpen) {
    screen = <SettingsScreen paired={status.paired} initialTab={settingsTab} onClose={closeSettings} />;
  } else {
    screen = (
      <RegisterScreen
        status={status}
        posState={posState}
        shift={shift}
        flags={flags}
        tables={tables}
        guestOrderCount={guestOrders.length}
        guestJobCount={guestJobs.length}
        reservations={reservations}
        busy={busy}
        info={info}
        error={error}
        onSync={() => void runSync(frame, true)}
        onDrawer={() => void openDrawer()}
        onPanel={togglePanel}
        onSettings={openSettings}
        onLock={() => void lock()}
      />
    );
  }

  return (
    <>
      {screen}
      {text !== null && <TextWindow text={text} onClose={() => setText(null)} />}
    </>
  );
}
