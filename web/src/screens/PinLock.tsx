import type { StaffMember } from '../types';
import { ErrorLine, PairCard } from './Card';

// The back end decides which PINs are valid; the field only waits for four characters.
export const PIN_MIN_LENGTH = 4;
export const PIN_MAX_LENGTH = 8;

type Props = {
  venueName: string | null;
  staff: StaffMember[];
  selectedId: string | null;
  pin: string;
  busy: boolean;
  error: string | null;
  onSelect(id: string): void;
  onPin(pin: string): void;
  onLogin(): void;
};

export function LockCard(p: Props) {
  const pinComplete = p.pin.length >= PIN_MIN_LENGTH;
  return (
    <PairCard title={p.venueName || 'Wenu Kasse'}>
      <p className="muted">Kasse gesperrt — bitte anmelden.</p>
      <div className="staff-grid">
        {p.staff.length === 0 ? (
          <p className="small muted">
            Kein aktives Personal gefunden — PIN-Anmeldung lässt sich nur mit Personal nutzen.
          </p>
        ) : (
          p.staff.map((m) => (
            <button
              key={m.id}
              className={m.id === p.selectedId ? 'staff-tile on' : 'staff-tile'}
              onClick={() => p.onSelect(m.id)}
            >
              {m.name}
            </button>
          ))
        )}
      </div>
      {p.selectedId !== null && (
        <input
          className="code"
          type="password"
          inputMode="numeric"
          value={p.pin}
          placeholder="PIN"
          maxLength={PIN_MAX_LENGTH}
          autoComplete="off"
          autoFocus
          onChange={(e) => p.onPin(e.target.value.slice(0, PIN_MAX_LENGTH))}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && pinComplete && !p.busy) p.onLogin();
          }}
        />
      )}
      <ErrorLine text={p.error} />
      <button className="btn primary" disabled={p.busy || !pinComplete} onClick={p.onLogin}>
        {p.busy ? 'Prüfe …' : 'Anmelden'}
      </button>
    </PairCard>
  );
}
