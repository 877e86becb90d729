import { lock, openSettings, togglePanel, visibleSync } from '../actions/session';
import { formatDateTime } from '../format';
import { useGuests } from '../state/guests';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { useTables } from '../state/tables';
import { useTill } from '../state/till';
import { uploadBadge } from '../sync';
import type { AppStatus } from '../types';
import { ErrorLine, InfoLine } from './Card';
import { CashCountPanel } from './CashCountPanel';
import { Catalogue, OptionsDialog } from './Catalogue';
import { DayFigures } from './DayFigures';
import { GuestOrdersPanel, JobsPanel, ReservationsPanel } from './GuestPanels';
import { CashCountButton, DrawerButton, PrinterButton } from './PanelButtons';
import { PrinterPanel } from './PrinterPanel';
import { TablesPanel } from './TablesPanel';
import { TicketPanel } from './TicketPanel';
import { VoucherPanel } from './VoucherPanel';
import './Register.css';
import './Till.css';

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

export function HeaderBar({ status }: { status: AppStatus }) {
  const pending = useRegister((s) => s.posState?.pending);
  const tableCount = useRegister((s) => s.flags.table_count);
  const openTables = useTables((s) => s.tables?.open_count ?? 0);
  const { orders, jobs, reservations } = useGuests();
  const busy = useLines((s) => s.busy);
  const reservationsWaiting = reservations.some((r) => r.status !== 'seated');
  const badge = uploadBadge(status.paired, pending);
  return (
    <header className="bar">
      <div>
        <h1>{status.venue_name ?? ''}</h1>
        <div className="muted small">{statusLine(status)}</div>
      </div>
      <div className="actions">
        {badge && (
          <span className={badge.className} title={badge.title}>
            {badge.text}
          </span>
        )}
        {status.paired && (
          <button className="btn" disabled={busy} onClick={visibleSync}>
            {busy ? '…' : 'Synchronisieren'}
          </button>
        )}
        <DrawerButton />
        {status.paired && (
          <>
            <PanelButton
              label={withCount('Bestellungen', orders.length)}
              ghost={orders.length === 0}
              title="QR-Bestellungen der Gäste"
              onClick={() => togglePanel('guests')}
            />
            <PanelButton
              label={withCount('Abholung', jobs.length)}
              ghost={jobs.length === 0}
              title="Übernommene Abhol- und Lieferbestellungen — kassiert wird bei Übergabe"
              onClick={() => togglePanel('jobs')}
            />
            <PanelButton
              label={withCount('Reservierungen', reservations.length)}
              ghost={!reservationsWaiting}
              title="Heutige Reservierungen — direkt an der Kasse abhaken"
              onClick={() => togglePanel('reservations')}
            />
          </>
        )}
        {tableCount > 0 && (
          <PanelButton
            label={withCount('Tische', openTables)}
            ghost={openTables === 0}
            title="Tische & offene Deckel"
            onClick={() => togglePanel('tables')}
          />
        )}
        <PanelButton
          label="Gutschein"
          ghost
          title="Gutschein verkaufen oder Guthaben prüfen"
          onClick={() => togglePanel('voucher')}
        />
        <PrinterButton />
        <CashCountButton />
        <PanelButton
          label="Einstellungen"
          ghost
          title="Artikel, Betrieb, Bon, Personal, Daten"
          onClick={() => openSettings('artikel')}
        />
        {status.pin_lock && (
          <PanelButton
            label="Sperren"
            ghost
            title="Abmelden und Kasse sperren"
            onClick={() => void lock()}
          />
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

// The open panels under the bar, always in the same order; the tables,
// cash-count and printer panels show themselves while open.
function Panels() {
  const panels = useLines((s) => s.panels);
  const paired = useRegister((s) => s.status?.paired ?? false);
  return (
    <>
      {paired && panels.guests && <GuestOrdersPanel />}
      {paired && panels.jobs && <JobsPanel />}
      {panels.voucher && <VoucherPanel />}
      {paired && panels.reservations && <ReservationsPanel />}
      <TablesPanel />
      <CashCountPanel />
      <PrinterPanel />
    </>
  );
}

// The register: header, training banner, panels, the till and the footer. The till
// holds the message lines above the catalogue, the day's figures under it, and the
// ticket beside all three. The lines lie in a slot of their own, so that one appearing
// or going never moves the till under a finger; beside the ticket rather than above it,
// so that the ticket starts under the header and a small window shows more of its
// lines. The day's figures lie beside the ticket, so that the ticket stays in view
// (sticky) down to the page's end.
export function RegisterScreen({ status }: { status: AppStatus }) {
  const { info, error, infoSeq, errorSeq } = useLines();
  const dialog = useTill((s) => s.dialog);
  const posState = useRegister((s) => s.posState);
  return (
    <div className="app">
      <HeaderBar status={status} />
      {status.training && (
        <button
          className="training-banner"
          title="In den Einstellungen beenden"
          onClick={() => openSettings('betrieb')}
        >
          SCHULUNGSMODUS — Übungsbons (TRAIN-…), kein Umsatz, kein Upload. Zum Beenden hier tippen.
        </button>
      )}
      <Panels />
      {dialog && <OptionsDialog dialog={dialog} />}
      <div className="till">
        <div className="notes">
          <InfoLine text={info} seq={infoSeq} reveal="always" folded />
          <ErrorLine text={error} seq={errorSeq} reveal="always" folded />
        </div>
        <Catalogue />
        <TicketPanel />
        {posState && <DayFigures state={posState} paired={status.paired} />}
      </div>
      <Footer status={status} />
    </div>
  );
}
