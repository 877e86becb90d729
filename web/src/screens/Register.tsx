import { formatDateTime } from '../format';
import type { AppStatus, PosState, Reservation, SettingsFlags, ShiftState, TablesState } from '../types';
import { ErrorLine, InfoLine } from './Card';
import type { SettingsTab } from './Settings';

export type Panel = 'guests' | 'jobs' | 'voucher' | 'reservations' | 'tables' | 'cash' | 'printer';

type Props = {
  status: AppStatus;
  posState: PosState | null;
  shift: ShiftState | null;
  flags: SettingsFlags;
  tables: TablesState | null;
  guestOrderCount: number;
  guestJobCount: number;
  reservations: Reservation[];
  busy: boolean;
  info: string | null;
  error: string | null;
  onSync(): void;
  onDrawer(): void;
  onPanel(panel: Panel): void;
  onSettings(tab: SettingsTab): void;
  onLock(): void;
};

// "Kasse 1 · eigenständig (ohne Konto) · Anna"
export function statusLine(status: AppStatus): string {
  const parts: string[] = [];
  if (status.location_name) parts.push(status.location_name);
  if (status.register_name) parts.push(status.register_name);
  if (!status.paired) parts.push('eigenständig (ohne Konto)');
  if (status.pin_lock && status.staff_name) parts.push(status.staff_name);
  return parts.join(' · ');
}

function withCount(label: string, n: number): string {
  return n > 0 ? `${label} (${n})` : label;
}

function PanelButton(p: { label: string; ghost: boolean; title?: string; onClick(): void }) {
  return (
    <button className={p.ghost ? 'btn ghost' : 'btn'} title={p.title} onClick={p.onClick}>
      {p.label}
    </button>
  );
}

export function HeaderBar(p: Props) {
  const { status } = p;
  const pending = p.posState?.pending ?? 0;
  const openTables = p.tables?.open_count ?? 0;
  const reservationsWaiting = p.reservations.some((r) => r.status !== 'seated');
  return (
    <header className="bar">
      <div>
        <h1>{status.venue_name ?? ''}</h1>
        <div className="muted small">{statusLine(status)}</div>
      </div>
      <div className="actions">
        {status.paired &&
          (pending > 0 ? (
            <span className="badge wait" title="Bons warten auf Übertragung">
              {pending} wartet
            </span>
          ) : (
            <span className="badge ok">synchron</span>
          ))}
        {status.paired && (
          <button className="btn" disabled={p.busy} onClick={p.onSync}>
            {p.busy ? '…' : 'Synchronisieren'}
          </button>
        )}
        <button className="btn" title="Kassenlade öffnen" onClick={p.onDrawer}>
          Lade
        </button>
        {status.paired && (
          <>
            <PanelButton
              label={withCount('Bestellungen', p.guestOrderCount)}
              ghost={p.guestOrderCount === 0}
              title="QR-Bestellungen der Gäste"
              onClick={() => p.onPanel('guests')}
            />
            <PanelButton
              label={withCount('Abholung', p.guestJobCount)}
              ghost={p.guestJobCount === 0}
              title="Übernommene Abhol- und Lieferbestellungen — kassiert wird bei Übergabe"
              onClick={() => p.onPanel('jobs')}
            />
            <PanelButton
              label={withCount('Reservierungen', p.reservations.length)}
              ghost={!reservationsWaiting}
              title="Heutige Reservierungen — direkt an der Kasse abhaken"
              onClick={() => p.onPanel('reservations')}
            />
          </>
        )}
        {p.flags.table_count > 0 && (
          <PanelButton
            label={withCount('Tische', openTables)}
            ghost={openTables === 0}
            title="Tische & offene Deckel"
            onClick={() => p.onPanel('tables')}
          />
        )}
        <PanelButton
          label="Gutschein"
          ghost
          title="Gutschein verkaufen oder Guthaben prüfen"
          onClick={() => p.onPanel('voucher')}
        />
        <PanelButton label="Drucker" ghost onClick={() => p.onPanel('printer')} />
        <PanelButton
          label="Kassensturz"
          ghost={!p.shift?.open}
          title="Schicht, Bargeld, X-/Z-Bon"
          onClick={() => p.onPanel('cash')}
        />
        <PanelButton
          label="Einstellungen"
          ghost
          title="Artikel, Betrieb, Bon, Personal, Daten"
          onClick={() => p.onSettings('artikel')}
        />
        {status.pin_lock && (
          <PanelButton label="Sperren" ghost title="Abmelden und Kasse sperren" onClick={p.onLock} />
        )}
      </div>
    </header>
  );
}

export function Footer({ status }: { status: AppStatus }) {
  return (
    <footer className="foot">
      <span>
        {status.paired
          ? `Letzter Sync: ${status.last_pull ? formatDateTime(status.last_pull) : '—'}`
          : 'Eigenständiger Betrieb — alle Daten bleiben auf diesem Gerät.'}
      </span>
      <span className="path">{status.db_path}</span>
    </footer>
  );
}

// The register: header, training banner, message lines and footer. The till
// (catalogue and ticket) and the panels slot in between.
export function RegisterScreen(p: Props) {
  return (
    <div className="app">
      <HeaderBar {...p} />
      {p.status.training && (
        <button className="training-banner" title="In den Einstellungen beenden" onClick={() => p.onSettings('betrieb')}>
          SCHULUNGSMODUS — Übungsbons (TRAIN-…), kein Umsatz, kein Upload. Zum Beenden hier tippen.
        </button>
      )}
      <InfoLine text={p.info} />
      <ErrorLine text={p.error} />
      <Footer status={p.status} />
    </div>
  );
}
