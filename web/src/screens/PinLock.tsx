import { useEffect, useRef } from 'react';
import { login, openStaffSetup, selectStaff } from '../actions/session';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { useSession } from '../state/session';
import type { StaffMember } from '../types';
import { ErrorLine, PairCard } from './Card';
import './PinLock.css';

// The back end decides which PINs are valid; the field only waits for four characters.
export const PIN_MIN_LENGTH = 4;
export const PIN_MAX_LENGTH = 8;

type Props = {
  venueName: string | null;
  // None while the staff have not been read, or their read failed (`staffError`).
  staff: StaffMember[] | null;
  staffError: string | null;
  selectedId: string | null;
  pin: string;
  busy: boolean;
  error: string | null;
  onSelect(id: string): void;
  onPin(pin: string): void;
  onLogin(): void;
  onAddStaff(): void;
};

// The lock card wired to the register, session and message slices.
export function PinLock({ venueName }: { venueName: string | null }) {
  const staff = useRegister((s) => s.activeStaff);
  const staffError = useRegister((s) => s.staffError);
  const { selectedStaff, pin } = useSession();
  const { busy, error } = useLines();
  return (
    <LockCard
      venueName={venueName}
      staff={staff}
      staffError={staffError}
      selectedId={selectedStaff}
      pin={pin}
      busy={busy}
      error={error}
      onSelect={selectStaff}
      onPin={(pin) => useSession.setState({ pin })}
      onLogin={() => void login()}
      onAddStaff={openStaffSetup}
    />
  );
}

export function LockCard(p: Props) {
  const pinComplete = p.pin.length >= PIN_MIN_LENGTH;
  // Only a read that went through can find nobody; an unread list offers no way in.
  const nobody = p.staff !== null && p.staff.length === 0;
  // Focus the PIN field whenever it shows for a member, also after another
  // tile was chosen: typed digits belong there and Enter must log in.
  const pinField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    pinField.current?.focus();
  }, [p.selectedId]);
  return (
    <PairCard title={p.venueName || 'Wenu Kasse'}>
      <p className="muted">Kasse gesperrt — bitte anmelden.</p>
      <div className="staff-grid">
        {nobody ? (
          <p className="small muted">Kein aktives Personal — bitte zuerst eine Person anlegen.</p>
        ) : (
          (p.staff ?? []).map((m) => (
            <button
              key={m.id}
              className={m.id === p.selectedId ? 'staff-tile on' : 'staff-tile'}
              onClick={() => {
                p.onSelect(m.id);
                // A re-tap of the chosen tile selects nothing new, so the effect above
                // does not run: the PIN field takes the focus back from the tile here.
                pinField.current?.focus();
              }}
            >
              {m.name}
            </button>
          ))
        )}
      </div>
      {p.selectedId !== null && (
        <input
          ref={pinField}
          className="code"
          type="password"
          inputMode="numeric"
          value={p.pin}
          placeholder="PIN"
          maxLength={PIN_MAX_LENGTH}
          autoComplete="off"
          onChange={(e) => p.onPin(e.target.value.slice(0, PIN_MAX_LENGTH))}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && pinComplete && !p.busy) p.onLogin();
          }}
        />
      )}
      <ErrorLine text={p.error ?? p.staffError} />
      {nobody && (
        <button className="btn primary" onClick={p.onAddStaff}>
          Personal anlegen
        </button>
      )}
      {p.staff !== null && !nobody && (
        <button className="btn primary" disabled={p.busy || !pinComplete} onClick={p.onLogin}>
          {p.busy ? 'Prüfe …' : 'Anmelden'}
        </button>
      )}
    </PairCard>
  );
}
