// What the guest-order, pickup and reservation panels do: take orders over onto a
// table's tab or as jobs, reject them, cash a job through the ticket, print a driver
// note, discard a job and tick reservations off. The lists themselves change only
// through the guest fetch.

import { call } from '../bridge';
import {
  guestJobLabel,
  itemsWithoutId,
  jobIn,
  jobTicket,
  orderLabel,
  tableLines,
  textOf,
} from '../guests';
import { registerLines, setError, setInfo, useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { useTables } from '../state/tables';
import { setTill, useTill } from '../state/till';
import { fetchGuests, reloadTableList } from '../state/wiring';
import type { GuestJob, GuestOrder, Reservation } from '../types';
import { run, shown, type Rules } from './run';
import { loadTab } from './tables';

// A panel action: busy on and the error line cleared while it runs; the guest
// lists are fetched again once it went through.
const PANEL: Rules<unknown> = { busy: true, clears: 'error', reload: fetchGuests };

async function act<T>(rules: Rules<T>, work: () => Promise<T>): Promise<void> {
  await run(registerLines, rules, work);
}

function kindWord(o: GuestOrder): string {
  if (o.orderType === 'pickup') return 'Abholung';
  if (o.orderType === 'kiosk') return `Kiosk Nr. ${o.kioskNo ?? ''}`;
  return 'Lieferung';
}

export function acceptOrder(o: GuestOrder): Promise<void> {
  if (o.orderType !== 'table')
    return act(
      {
        ...PANEL,
        says: () => `${kindWord(o)} übernommen — Küche hat das Ticket, kassiert wird bei Übergabe.`,
      },
      () => call('guest_order_accept_job', { order: jobIn(o) }),
    );
  const label = textOf(o.tableLabel) ?? '';
  return act(
    {
      ...PANEL,
      says: () => `Bestellung auf ${label} übernommen — Küche hat das Ticket.`,
      // The order is on the tab whatever fails now: show the failure, still fetch
      // the lists so the order leaves them.
      reload: async () => {
        await shown(registerLines, reloadTableList());
        if (useTables.getState().selected === label) await shown(registerLines, loadTab(label));
        await fetchGuests();
      },
    },
    async () => {
      const unknown = itemsWithoutId(o);
      if (unknown.length > 0)
        throw `Nicht übernommen — ohne Artikel der Karte: ${unknown.join(', ')}. Erst im Web korrigieren oder die Bestellung ablehnen.`;
      await call('guest_order_accept', {
        orderId: String(o.id),
        tableLabel: label,
        lines: tableLines(o),
      });
    },
  );
}

export function rejectOrder(o: GuestOrder): Promise<void> {
  return act(
    { ...PANEL, says: () => `Bestellung von ${textOf(o.tableLabel) ?? orderLabel(o)} abgelehnt.` },
    () => call('guest_order_reject', { orderId: String(o.id) }),
  );
}

export function printDriverNote(j: GuestJob): Promise<void> {
  return act(
    { busy: true, clears: 'error', says: (answer) => answer || 'Fahrer-Zettel gedruckt.' },
    () => call('job_driver_note_print', { id: j.id }),
  );
}

export function cancelJob(j: GuestJob): Promise<void> {
  return act({ ...PANEL, says: () => 'Auftrag verworfen.' }, () =>
    call('guest_job_cancel', { id: j.id }),
  );
}

export function ackReservation(r: Reservation, action: 'arrived' | 'noshow'): Promise<void> {
  const name = textOf(r.guestName) ?? '';
  return act(
    {
      ...PANEL,
      says: () =>
        action === 'arrived'
          ? `${name} ist da — Reservierung abgehakt.`
          : `${name} als No-Show markiert.`,
    },
    () => call('reservation_ack', { id: String(r.id), action }),
  );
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
