// Reading the cloud's guest records for the guest-order, pickup and reservation
// panels: the labels and lines they show, an order's round for a table's tab, its
// job record, and a job's items as ticket lines.

import type { TicketLine } from './amounts';
import type { GuestJob, GuestOrder, JobIn, MenuItem, TicketLine as TicketLineIn } from './types';

export type OrderItem = { itemId?: string | null; name?: string; qty?: number };

// A field the cloud sends as text; anything else is absent.
export function textOf(v: unknown): string | null {
  return typeof v === 'string' ? v : null;
}

export function orderItems(order: GuestOrder): OrderItem[] {
  return Array.isArray(order.items) ? (order.items as OrderItem[]) : [];
}

// "🖥️ Kiosk Nr. 17 · hier essen", "🚗 Lieferung · Anna", "🛍️ Abholung".
export function jobLabel(
  kind: unknown,
  kioskNo: unknown,
  dineIn: unknown,
  contact: unknown,
): string {
  if (kind === 'kiosk') {
    const no = kioskNo === null || kioskNo === undefined ? '—' : String(kioskNo);
    const where = dineIn === null ? '' : dineIn === true ? ' · hier essen' : ' · mitnehmen';
    return `🖥️ Kiosk Nr. ${no}${where}`;
  }
  const head = kind === 'delivery' ? '🚗 Lieferung' : '🛍️ Abholung';
  return typeof contact === 'string' && contact !== '' ? `${head} · ${contact}` : head;
}

export function orderLabel(o: GuestOrder): string {
  if (o.orderType === 'table') return textOf(o.tableLabel) ?? '';
  return jobLabel(o.orderType, o.kioskNo, o.dineIn, o.contactName);
}

export function guestJobLabel(j: GuestJob): string {
  return jobLabel(j.kind, j.kiosk_no, j.dine_in, j.contact_name);
}

// "2× Pizza · 1× Cola — „ohne Zwiebeln“".
export function itemsLine(
  items: readonly { name?: string; qty?: number }[],
  note: unknown,
): string {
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
export function jobTicket(
  job: GuestJob,
  menu: readonly MenuItem[],
): { lines: TicketLine[]; missing: string[] } {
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
