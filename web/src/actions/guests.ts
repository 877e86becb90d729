// What the guest-order, pickup and reservation panels do: take orders over onto a
// table's tab or as jobs, reject them, cash a job through the ticket, print a driver
// note, discard a job and tick reservations off. The lists themselves change only
// through the guest fetch.

import { call, errorText } from '../bridge';
import {
  guestJobLabel,
  itemsWithoutId,
  jobIn,
  jobTicket,
  orderLabel,
  tableLines,
  textOf,
} from '../guests';
import { setBusy, setError, setInfo, useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { useTables } from '../state/tables';
import { setTill, useTill } from '../state/till';
import { fetchGuests, reloadTableList } from '../state/wiring';
import type { GuestJob, GuestOrder, Reservation } from '../types';
import { loadTab } from './tables';

// Runs one panel action: busy on, error line cleared, the action, its failure shown.
async function act(run: () => Promise<void>): Promise<void> {
  setBusy(true);
  setError(null);
  try {
    await run();
  } catch (e) {
    setError(errorText(e));
  }
  setBusy(false);
}

function kindWord(o: GuestOrder): string {
  if (o.orderType === 'pickup') return 'Abholung';
  if (o.orderType === 'kiosk') return `Kiosk Nr. ${o.kioskNo ?? ''}`;
  return 'Lieferung';
}

export function acceptOrder(o: GuestOrder): Promise<void> {
  return act(async () => {
    const id = String(o.id);
    if (o.orderType === 'table') {
      const label = textOf(o.tableLabel) ?? '';
      const unknown = itemsWithoutId(o);
      if (unknown.length > 0) {
        setError(
          `Nicht übernommen — ohne Artikel der Karte: ${unknown.join(', ')}. Erst im Web korrigieren oder die Bestellung ablehnen.`,
        );
        return;
      }
      await call('guest_order_accept', { orderId: id, tableLabel: label, lines: tableLines(o) });
      setInfo(`Bestellung auf ${label} übernommen — Küche hat das Ticket.`);
      // The order is on the tab whatever fails now: show the failure, still fetch
      // the lists so the order leaves them.
      await showingError(reloadTableList());
      if (useTables.getState().selected === label) await showingError(loadTab(label));
    } else {
      await call('guest_order_accept_job', { order: jobIn(o) });
      setInfo(`${kindWord(o)} übernommen — Küche hat das Ticket, kassiert wird bei Übergabe.`);
    }
    await fetchGuests();
  });
}

async function showingError(step: Promise<void>): Promise<void> {
  try {
    await step;
  } catch (e) {
    setError(errorText(e));
  }
}

export function rejectOrder(o: GuestOrder): Promise<void> {
  return act(async () => {
    await call('guest_order_reject', { orderId: String(o.id) });
    setInfo(`Bestellung von ${textOf(o.tableLabel) ?? orderLabel(o)} abgelehnt.`);
    await fetchGuests();
  });
}

export function printDriverNote(j: GuestJob): Promise<void> {
  return act(async () => {
    const answer = await call('job_driver_note_print', { id: j.id });
    setInfo(answer || 'Fahrer-Zettel gedruckt.');
  });
}

export function cancelJob(j: GuestJob): Promise<void> {
  return act(async () => {
    await call('guest_job_cancel', { id: j.id });
    setInfo('Auftrag verworfen.');
    await fetchGuests();
  });
}

export function ackReservation(r: Reservation, action: 'arrived' | 'noshow'): Promise<void> {
  return act(async () => {
    await call('reservation_ack', { id: String(r.id), action });
    const name = textOf(r.guestName) ?? '';
    setInfo(
      action === 'arrived'
        ? `${name} ist da — Reservierung abgehakt.`
        : `${name} als No-Show markiert.`,
    );
    await fetchGuests();
  });
}

// Puts the job's items into the ticket for cashing at hand-over.
export function cashJob(j: GuestJob): void {
  // A sale with a table goes onto its tab, which knows no guest job.
  if (useTill.getState().lines.length > 0 || useTables.getState().selected !== null) {
    setError('Erst den offenen Bon abschließen oder leeren — dann kassieren.');
    return;
  }
  const menu = useRegister.getState().menu.flatMap((c) => c.items);
  const { lines, missing } = jobTicket(j, menu);
  setError(
    missing.length > 0
      ? `Nicht mehr in der Karte — bitte manuell dazu bonieren: ${missing.join(', ')}`
      : null,
  );
  if (lines.length === 0) return;
  const dineIn = j.kind === 'kiosk' && j.dine_in === true;
  setTill({ lastReceipt: null, dineIn, lines, cashingJob: j.id });
  useLines.setState((s) => ({ panels: { ...s.panels, jobs: false } }));
  const label = guestJobLabel(j);
  const rest = label.slice(label.indexOf(' ') + 1);
  setInfo(`${rest} liegt im Bon (${dineIn ? 'im Haus' : 'außer Haus'}) — jetzt kassieren.`);
}

// Called by the booking of the whole ticket: the job is cashed. The back end marks it
// done and tells the cloud; a failure is not shown, the job then stays listed.
export function settleCashedJob(jobId: string | null): void {
  if (jobId === null) return;
  call('guest_job_done', { id: jobId })
    .catch(() => undefined)
    .finally(() => void fetchGuests());
  setTill({ dineIn: true });
}
