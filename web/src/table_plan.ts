// What the tables panel computes without asking anyone: where a table stands on
// the plan, what a pointer gesture means there, the reservation badges, the
// courses that can be called and the positions picked for a payment.

import { formatTime } from './format';
import type {
  PaySelection,
  Reservation,
  TabDetail,
  TabItem,
  TableLayout,
  TableShape,
  TableState,
} from './types';

export type PlanPlace = { x: number; y: number; shape: TableShape };

// Five tables a row, rows 26 % apart; from the 21st table on they fall below
// the plan area, which the list view still shows in full.
export function defaultPlace(index: number): PlanPlace {
  return { x: 12 + (index % 5) * 19, y: 16 + Math.floor(index / 5) * 26, shape: 'square' };
}

export function placeOf(layout: TableLayout, label: string, index: number): PlanPlace {
  return layout[label] ?? defaultPlace(index);
}

// A pointer that moved this far or less (|Δx| + |Δy|, pixels) was a tap.
export const TAP_SLOP_PX = 6;

export function isDrag(dx: number, dy: number): boolean {
  return Math.abs(dx) + Math.abs(dy) > TAP_SLOP_PX;
}

const PLAN_MIN = 3;
const PLAN_MAX = 97;

function clampPercent(v: number): number {
  return Math.min(PLAN_MAX, Math.max(PLAN_MIN, v));
}

export type AreaRect = { left: number; top: number; width: number; height: number };

// The pointer as a tile centre in percent of the plan area, kept inside it.
export function pointerPlace(px: number, py: number, area: AreaRect): { x: number; y: number } {
  return {
    x: clampPercent(((px - area.left) / area.width) * 100),
    y: clampPercent(((py - area.top) / area.height) * 100),
  };
}

export function flipShape(shape: string | undefined): TableShape {
  return shape === 'round' ? 'square' : 'round';
}

// "Tisch 7" → "7".
export function tableNumber(label: string): string {
  return label.replace('Tisch ', '');
}

export function tableTooltip(t: TableState, arranging: boolean): string {
  if (arranging) return 'Ziehen = verschieben · Antippen = Form wechseln';
  if (t.tab_uuid === null) return 'frei';
  return `${t.item_count} Artikel · seit ${t.opened_at ? formatTime(t.opened_at) : ''}`;
}

export type ReservationBadge = { text: string; title: string };

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

const compareText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

// Open reservations grouped by their table, the earliest first.
export function reservationBadges(
  reservations: readonly Reservation[],
): Record<string, ReservationBadge> {
  const groups = new Map<string, Reservation[]>();
  for (const r of reservations) {
    const label = r.tableLabel;
    if (r.status === 'seated' || typeof label !== 'string' || label === '') continue;
    groups.set(label, [...(groups.get(label) ?? []), r]);
  }
  const out: Record<string, ReservationBadge> = {};
  for (const [label, group] of groups) {
    const sorted = [...group].sort((a, b) => compareText(text(a.resTime), text(b.resTime)));
    const more = sorted.length > 1 ? ` +${sorted.length - 1}` : '';
    out[label] = {
      text: `🕐 ${text(sorted[0].resTime)}${more}`,
      title: sorted
        .map((r) => `${text(r.resTime)} ${text(r.guestName)} (${text(r.partySize)} Pers.)`)
        .join(' · '),
    };
  }
  return out;
}

// The courses above the first that a tab holds, each once, in ascending order.
export function callableCourses(items: readonly TabItem[]): number[] {
  return [...new Set(items.map((i) => i.course).filter((c) => c > 1))].sort((a, b) => a - b);
}

// A ticket line's course button steps 1 → 2 → 3 → 1.
export function nextCourse(course: number): number {
  return course >= 3 ? 1 : course + 1;
}

// The picked positions as the payment sends them, in ascending position id.
export function tabSelection(picked: Readonly<Record<number, number>>): PaySelection[] {
  return Object.entries(picked)
    .map(([id, qty]) => ({ tab_item_id: Number(id), qty }))
    .filter((s) => s.qty > 0)
    .sort((a, b) => a.tab_item_id - b.tab_item_id);
}

// What the picked positions cost; a pick no longer on the tab counts nothing.
export function selectionCents(selection: readonly PaySelection[], tab: TabDetail | null): number {
  return selection.reduce((sum, s) => {
    const item = tab?.items.find((i) => i.id === s.tab_item_id);
    return sum + (item ? item.price_cents * s.qty : 0);
  }, 0);
}

export function tabPieces(tab: TabDetail | null): number {
  return tab ? tab.items.reduce((sum, i) => sum + i.qty, 0) : 0;
}
