import { formatMoney, formatTime } from '../format';
import {
  ackReservation,
  acceptOrder,
  cancelJob,
  cashJob,
  printDriverNote,
  rejectOrder,
} from '../actions/guests';
import { contactLine, guestJobLabel, itemsLine, orderItems, orderLabel } from '../guests';
import { useGuests } from '../state/guests';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import type { GuestJob, GuestOrder, Reservation } from '../types';
import './GuestPanels.css';

// The three panels of a paired register: guest orders from the QR menu, the taken-over
// pickup, delivery and kiosk jobs, and today's reservations.

function str(v: unknown): string | null {
  return typeof v === 'string' && v !== '' ? v : null;
}

function ContactLine({ phone, address }: { phone: unknown; address: unknown }) {
  const line = contactLine(phone, address);
  return line ? <div className="small muted">{line}</div> : null;
}

function acceptTitle(isTable: boolean, tableCount: number): string {
  if (!isTable) return 'Übernehmen — die Küche bekommt das Ticket, kassiert wird bei Übergabe';
  if (tableCount === 0) return 'Erst Tische in den Einstellungen aktivieren';
  return 'Auf den Tisch-Deckel legen — die Küche bekommt das Ticket';
}

function OrderEntry({
  order,
  busy,
  tableCount,
}: {
  order: GuestOrder;
  busy: boolean;
  tableCount: number;
}) {
  const isTable = order.orderType === 'table';
  const wished = str(order.wishedTime);
  const created = str(order.createdAt);
  return (
    <li className="guest-entry">
      <div className="guest-head">
        <b>{orderLabel(order)}</b>
        {wished && <span className="chip">Wunsch: {wished}</span>}
        {created && <span className="small muted">{formatTime(created)}</span>}
        {typeof order.totalCents === 'number' && (
          <span className="money">{formatMoney(order.totalCents)}</span>
        )}
        <span className="guest-actions">
          <button
            className="btn"
            disabled={busy || (isTable && tableCount === 0)}
            title={acceptTitle(isTable, tableCount)}
            onClick={() => void acceptOrder(order)}
          >
            Übernehmen
          </button>
          <button className="link" disabled={busy} onClick={() => void rejectOrder(order)}>
            ablehnen
          </button>
        </span>
      </div>
      <div className="small">{itemsLine(orderItems(order), order.note)}</div>
      <ContactLine phone={order.contactPhone} address={order.address} />
    </li>
  );
}

export function GuestOrdersPanel() {
  const orders = useGuests((s) => s.orders);
  const busy = useLines((s) => s.busy);
  const tableCount = useRegister((s) => s.flags.table_count);
  const tableOrderBlocked = tableCount === 0 && orders.some((o) => o.orderType === 'table');
  return (
    <section className="printer-box guest-box">
      <h3>QR-Bestellungen</h3>
      {orders.length === 0 ? (
        <p className="small muted">
          Keine offenen Bestellungen. Gäste bestellen über die QR-Karte am Tisch — einschalten im
          Web unter Wenu Gastro → Bestellungen.
        </p>
      ) : (
        <ul className="guest-list">
          {orders.map((o, i) => (
            <OrderEntry key={String(o.id ?? i)} order={o} busy={busy} tableCount={tableCount} />
          ))}
        </ul>
      )}
      {tableOrderBlocked && (
        <p className="hint">
          Zum Übernehmen von Tisch-Bestellungen bitte zuerst Tische aktivieren (Einstellungen →
          Betrieb & Bon) — die Bestellung wird als Runde auf den Tisch-Deckel gelegt.
        </p>
      )}
    </section>
  );
}

function JobEntry({ job, busy }: { job: GuestJob; busy: boolean }) {
  return (
    <li className="guest-entry">
      <div className="guest-head">
        <b>{guestJobLabel(job)}</b>
        {job.wished_time && <span className="chip">Wunsch: {job.wished_time}</span>}
        <span className="small muted">{formatTime(job.created_at)}</span>
        <span className="guest-actions">
          <button
            className="btn"
            disabled={busy}
            title="Positionen in den Bon legen (außer Haus) und kassieren"
            onClick={() => cashJob(job)}
          >
            Kassieren
          </button>
          {job.kind === 'delivery' && (
            <button
              className="link"
              disabled={busy}
              title="Fahrer-Zettel drucken: Adresse, Kontakt, Positionen, zu kassierender Betrag — kein Beleg"
              onClick={() => void printDriverNote(job)}
            >
              Fahrer-Zettel
            </button>
          )}
          <button
            className="link"
            disabled={busy}
            title="Auftrag verwerfen (nicht abgeholt/storniert) — kein Bon"
            onClick={() => void cancelJob(job)}
          >
            verwerfen
          </button>
        </span>
      </div>
      <div className="small">{itemsLine(job.items, job.note)}</div>
      <ContactLine phone={job.contact_phone} address={job.address} />
    </li>
  );
}

export function JobsPanel() {
  const jobs = useGuests((s) => s.jobs);
  const busy = useLines((s) => s.busy);
  return (
    <section className="printer-box guest-box">
      <h3>Abholung & Lieferung</h3>
      {jobs.length === 0 ? (
        <p className="small muted">
          Keine offenen Aufträge. Übernommene Abhol- und Lieferbestellungen warten hier, bis bei
          Übergabe kassiert wird.
        </p>
      ) : (
        <ul className="guest-list">
          {jobs.map((j) => (
            <JobEntry key={j.id} job={j} busy={busy} />
          ))}
        </ul>
      )}
    </section>
  );
}

function ReservationEntry({ r, busy }: { r: Reservation; busy: boolean }) {
  const seated = r.status === 'seated';
  const table = str(r.tableLabel);
  const phone = str(r.guestPhone);
  const note = str(r.note);
  return (
    <li className="guest-entry">
      <div className="guest-head">
        <b>
          {String(r.resTime ?? '')} · {String(r.guestName ?? '')}
        </b>
        <span className="small">{String(r.partySize ?? '')} Pers.</span>
        {table && <span className="chip">🪑 {table}</span>}
        {r.status === 'requested' && <span className="chip wait">unbestätigt</span>}
        {seated && <span className="chip ok">ist da</span>}
        {!seated && (
          <span className="guest-actions">
            <button
              className="btn"
              disabled={busy}
              onClick={() => void ackReservation(r, 'arrived')}
            >
              Ist da
            </button>
            <button
              className="link"
              disabled={busy}
              onClick={() => void ackReservation(r, 'noshow')}
            >
              No-Show
            </button>
          </span>
        )}
      </div>
      {(phone || note) && (
        <div className="small muted">
          {phone && `📞 ${phone}`}
          {phone && note && ' · '}
          {note && `„${note}“`}
        </div>
      )}
    </li>
  );
}

export function ReservationsPanel() {
  const reservations = useGuests((s) => s.reservations);
  const busy = useLines((s) => s.busy);
  return (
    <section className="printer-box guest-box">
      <h3>Reservierungen heute</h3>
      {reservations.length === 0 ? (
        <p className="small muted">
          Keine Reservierungen für heute. Anfragen laufen über die öffentliche Reservierungsseite
          und werden im Web bestätigt (Wenu Gastro → Reservierungen).
        </p>
      ) : (
        <ul className="guest-list">
          {reservations.map((r, i) => (
            <ReservationEntry key={String(r.id ?? i)} r={r} busy={busy} />
          ))}
        </ul>
      )}
    </section>
  );
}
