// What the guest-order, pickup and reservation panels do: take orders over onto a
// table's tab or as jobs, reject them, cash a job through the ticket, print a driver
// note, discard a job and tick reservations off. The lists themselves change only
// through the guest fetch.

import type { TicketLine } from './amounts';
import { call, errorText } from './bridge';
import { setBusy, setError, setInfo, useLines } from './state/lines';
import { useRegister } from './state/register';
import { useTables } from './state/tables';
import { setTill, useTill } from './state/till';
import { fetchGuests, reloadTableList } from './state/wiring';
import { loadTab } from './table_actions';
import type { GuestJob, GuestOrder, JobIn, MenuItem, Reservation, TicketLine as TicketLineIn } from './types';

// ---- reading the cloud's records ----------------------------------------------------

export type OrderItem = { itemId?: string | null; name?: string; qty?: number };

function text(v: unknown): string | null {
  return typeof v === 'string' ? v : null;
}

export function orderItems(order: GuestOrder): OrderItem[] {
  return Array.isArray(order.items) ? (order.items as OrderItem[]) : [];
}

// "🖥️ Kiosk Nr. 17 · hier essen", "🚗 Lieferung · Anna", "🛍️ Abholung".
export function jobLabel(kind: unknown, kioskNo: unknown, dineIn: unknown, contact: unknown): string {
  if (kind === 'kiosk') {
    const no = kioskNo === null || kioskNo === undefined ? '—' : String(kioskNo);
    const where = dineIn === null ? '' : dineIn === true ? ' · hier essen' : ' · mitnehmen';
    return `🖥️ Kiosk Nr. ${no}${where}`;
  }
  const head = kind === 'delivery' ? '🚗 Lieferung' : '🛍️ Abholung';
  return typeof contact === 'string' && contact !== '' ? `${head} · ${contact}` : head;
}

export function orderLabel(o: GuestOrder): string {
  if (o.orderType === 'table') return text(o.tableLabel) ?? '';
  return jobLabel(o.orderType, o.kioskNo, o.dineIn, o.contactName);
}

export function guestJobLabel(j: GuestJob): string {
  return jobLabel(j.kind, j.kiosk_no, j.dine_in, j.contact_name);
}

// "2× Pizza · 1× Cola — „ohne Zwiebeln“".
export function itemsLine(items: readonly { name?: string; qty?: number }[], note: unknown): string {
  const list = items.map((i) => `${i.qty ?? ''}× ${i.name ?? ''}`).join(' · ');
  return typeof note === 'string' && note !== '' ? `${list} — „${note}“` : list;
}

// "📞 0171 · 📍 Weg 1"; empty when neither is set.
export function contactLine(phone: unknown, address: unknown): string {
  const p = typeof phone === 'string' && phone !== '' ? `📞 ${phone}` : '';
  const a = typeof address === 'string' && address !== '' ? `📍 ${address}` : '';
  return p && a ? `${p} · ${a}` : p + a;
}

// The round of a table order: its items that name a menu item, without options or course.
export function tableLines(order: GuestOrder): TicketLineIn[] {
  return orderItems(order)
    .filter((i) => typeof i.itemId === 'string')
    .map((i) => ({ item_id: i.itemId as string, qty: i.qty ?? 0, option_ids: [] }));
}

// The names of a table order's items that name no menu item: such an order is not laid
// on the tab, since the round would leave them out and the cloud keeps the claim.
export function itemsWithoutId(order: GuestOrder): string[] {
  return orderItems(order)
    .filter((i) => typeof i.itemId !== 'string')
    .map((i) => i.name ?? '');
}

// The order as a job record: values the order lacks are left out, nulls stay null.
export function jobIn(order: GuestOrder): JobIn {
  const job: Record<string, unknown> = { id: order.id, kind: order.orderType };
  const keys: [string, string][] = [
    ['contactName', 'contact_name'],
    ['contactPhone', 'contact_phone'],
    ['address', 'address'],
    ['wishedTime', 'wished_time'],
    ['kioskNo', 'kiosk_no'],
    ['dineIn', 'dine_in'],
    ['note', 'note'],
  ];
  for (const [from, to] of keys) if (from in order) job[to] = order[from];
  job.items = orderItems(order).map((i) => {
    const item: Record<string, unknown> = { name: i.name, qty: i.qty };
    if ('itemId' in i) item.item_id = i.itemId;
    return item;
  });
  return job as JobIn;
}

// The job's items as ticket lines, matched to the menu by id, else by the trimmed
// name in lower case (the last such item in menu order); the names left over.
export function jobTicket(job: GuestJob, menu: readonly MenuItem[]): { lines: TicketLine[]; missing: string[] } {
  const lines: TicketLine[] = [];
  const missing: string[] = [];
  const key = (s: string) => s.trim().toLowerCase();
  for (const it of job.items) {
    let item = it.item_id !== null ? menu.find((m) => m.id === it.item_id) : undefined;
    if (!item) item = [...menu].reverse().find((m) => key(m.name) === key(it.name));
    if (!item) {
      missing.push(it.name);
      continue;
    }
    lines.push({
      key: `${item.id}|`,
      itemId: item.id,
      optionIds: [],
      label: item.name,
      unitCents: item.price_cents,
      qty: it.qty,
      course: 1,
    });
  }
  return { lines, missing };
}

// ---- actions ----------------------------------------------------------------------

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
      const label = text(o.tableLabel) ?? '';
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
    setInfo(`Bestellung von ${text(o.tableLabel) ?? orderLabel(o)} abgelehnt.`);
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
    const name = text(r.guestName) ?? '';
    setInfo(action === 'arrived' ? `${name} ist da — Reservierung abgehakt.` : `${name} als No-Show markiert.`);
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
  setError(missing.length > 0 ? `Nicht mehr in der Karte — bitte manuell dazu bonieren: ${missing.join(', ')}` : null);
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
