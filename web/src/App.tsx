import { useEffect, useRef } from 'react';
import { boot, closeSettings, closeStaffSetup } from './actions/session';
import { call } from './bridge';
import { DamagedDatabase, StartMessage } from './screens/Card';
import { Onboarding } from './screens/Onboarding';
import { PinLock } from './screens/PinLock';
import { RegisterScreen } from './screens/Register';
import { SettingsScreen } from './screens/Settings';
import { TextWindow } from './screens/TextWindow';
import { useBackOffice } from './state/back_office';
import { useDamage } from './state/damage';
import { useLines } from './state/lines';
import { useRegister } from './state/register';
import { useSession } from './state/session';
import { fetchGuests, reload } from './state/wiring';
import { startPoll } from './sync';

// The root screen: starts the page, runs the poll while paired and picks the
// one screen to show. Each screen reads its own slices of the state.
export function App() {
  const status = useRegister((s) => s.status);
  const unlocked = useSession((s) => s.unlocked);
  const activeStaff = useRegister((s) => s.activeStaff);
  const settings = useBackOffice();
  const text = useLines((s) => s.text);
  const error = useLines((s) => s.error);
  const damage = useDamage((s) => s.message);

  const booted = useRef(false);
  useEffect(() => {
    if (booted.current) return;
    booted.current = true;
    void boot();
  }, []);

  // The poll runs exactly while the stored status says paired.
  const paired = status?.paired ?? false;
  useEffect(() => {
    if (!paired) return;
    return startPoll(call, reload, fetchGuests);
  }, [paired]);

  let screen;
  if (damage !== null) {
    screen = <DamagedDatabase error={damage} />;
  } else if (!status) {
    screen = <StartMessage error={error} />;
  } else if (!status.paired && !status.standalone) {
    screen = <Onboarding />;
  } else if (status.pin_lock && !unlocked) {
    // Nobody could log in: the lock card offers the staff tab as the way past it, but only
    // when a staff read went through and found nobody active.
    screen =
      settings.staffSetup && activeStaff !== null && activeStaff.length === 0 ? (
        <SettingsScreen
          paired={status.paired}
          initialTab="personal"
          only={['personal']}
          onClose={closeStaffSetup}
        />
      ) : (
        <PinLock venueName={status.venue_name} />
      );
  } else if (settings.open) {
    screen = (
      <SettingsScreen paired={status.paired} initialTab={settings.tab} onClose={closeSettings} />
    );
  } else {
    screen = <RegisterScreen status={status} />;
  }

  return (
    <>
      {screen}
      {text !== null && (
        <TextWindow text={text} onClose={() => useLines.setState({ text: null })} />
      )}
    </>
  );
}
