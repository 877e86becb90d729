// What the buttons of the boot, onboarding, lock and header do. Each action
// reads and writes the stores directly, so screens only pick their slice and
// call these.

import { call, errorText } from '../bridge';
import { useBackOffice, type SettingsTab } from '../state/back_office';
import {
  registerLines,
  setError,
  setInfo,
  signedLines,
  useLines,
  type Panel,
} from '../state/lines';
import { useRegister } from '../state/register';
import { useSession } from '../state/session';
import { useShiftPrinter } from '../state/shift_printer';
import { setTill } from '../state/till';
import { fetchGuests, frame, reload } from '../state/wiring';
import { runSync } from '../sync';
import { run } from './run';

// Start of the page: reload, then a silent sync when paired. Nothing here is shown.
// Only a failing first status is shown: without it the page cannot leave the start message.
export async function boot(): Promise<void> {
  try {
    await reload();
  } catch (e) {
    if (useRegister.getState().status === null) setError(errorText(e));
    return;
  }
  try {
    const s = await call('status');
    if (s.paired) await runSync(frame, false);
  } catch {
    // The poll and the next action try again.
  }
}

// The silent sync after a pairing: the pairing shows the failure of its refresh.
async function syncAfterPairing(): Promise<void> {
  const refreshError = await runSync(frame, false);
  if (refreshError !== null) throw refreshError;
}

export async function pair(): Promise<void> {
  await run(registerLines, { busy: true, clears: 'error', reload: syncAfterPairing }, () =>
    call('pair', { code: useSession.getState().pairCode }),
  );
}

export async function startStandalone(): Promise<void> {
  await run(
    registerLines,
    {
      busy: true,
      clears: 'error',
      reload,
      // A new register starts in the menu editor.
      after: () => openSettings('artikel'),
    },
    () => call('start_standalone', { venueName: useSession.getState().venue }),
  );
}

// Choosing a tile starts a fresh PIN entry for that member.
export function selectStaff(id: string): void {
  useSession.setState({ selectedStaff: id, pin: '' });
  setError(null);
}

export async function login(): Promise<void> {
  const { selectedStaff, pin } = useSession.getState();
  if (selectedStaff === null) return;
  await run(
    registerLines,
    {
      busy: true,
      clears: 'error',
      then: () => useSession.setState({ unlocked: true, pin: '' }),
      reload,
    },
    () => call('staff_login', { staffId: selectedStaff, pin }),
  );
}

export async function lock(): Promise<void> {
  try {
    await call('staff_logout');
  } catch {
    // Locking must not depend on the back end agreeing.
  }
  // The next person's PIN card starts clean: nothing of this shift's messages stays.
  setError(null);
  setInfo(null);
  useSession.setState({ unlocked: false, pin: '' });
  reload().catch(() => undefined);
}

export function openSettings(tab: SettingsTab): void {
  useBackOffice.setState({ open: true, tab });
}

export function closeSettings(): void {
  useBackOffice.setState({ open: false });
  reload().catch(() => undefined);
}

// The lock card of a register without active staff opens the staff tab alone;
// closing it returns to the lock card with the staff reloaded.
export function openStaffSetup(): void {
  setError(null);
  useBackOffice.setState({ staffSetup: true });
}

export function closeStaffSetup(): void {
  useBackOffice.setState({ staffSetup: false });
  reload().catch(() => undefined);
}

export function visibleSync(): void {
  void runSync(frame, true);
}

// No busy flag: the drawer opens beside whatever runs.
export async function openDrawer(): Promise<void> {
  await run(signedLines('drawer'), { says: (text) => text }, () => call('open_drawer'));
}

export function togglePanel(panel: Panel): void {
  useLines.setState((s) => ({ panels: { ...s.panels, [panel]: !s.panels[panel] } }));
  if (panel === 'guests' || panel === 'jobs' || panel === 'reservations') void fetchGuests();
  if (panel === 'voucher') setTill({ checkResult: null });
  if (panel === 'printer') {
    call('print_queue_count')
      .then((printQueueCount) => useShiftPrinter.setState({ printQueueCount }))
      .catch(() => undefined);
  }
}
