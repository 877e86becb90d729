// The sums the till shows and sends: ticket lines, discount, tip, loyalty
// points, cash change and the split. All in integer cents; the back end prices
// every booking again, so these only have to agree with it, not replace it.

import { ungrouped } from './format';
import type {
  Customer,
  ItemOption,
  MenuItem,
  OptionGroup,
  TicketLine as TicketLineIn,
} from './types';

// The register books at most this many of one line.
export const MAX_LINE_QTY = 99;
// One block of loyalty points and what it takes off the bill.
export const POINTS_PER_BLOCK = 100;
export const CENTS_PER_BLOCK = 500;

export type TicketLine = {
  key: string;
  itemId: string;
  optionIds: string[];
  label: string;
  // The chosen options' names as the label ends with them ("Hafermilch, groß"), shown
  // under the item's name; absent on a line without options.
  optionText?: string;
  unitCents: number;
  qty: number;
  course: number;
};

// The lines as the back end takes them; label and unit price stay in the page.
export function linesIn(lines: readonly TicketLine[]): TicketLineIn[] {
  return lines.map((l) => ({
    item_id: l.itemId,
    qty: l.qty,
    option_ids: l.optionIds,
    course: l.course,
  }));
}

// The same item with the same set of options is one line, whatever order the
// options were tapped in.
export function lineKey(itemId: string, optionIds: readonly string[]): string {
  return `${itemId}|${[...optionIds].sort().join(',')}`;
}

// "Latte (Hafermilch, groß)"; options without a name add nothing.
export function lineLabel(itemName: string, options: readonly ItemOption[]): string {
  const names = optionText(options);
  return names ? `${itemName} (${names})` : itemName;
}

// The options' part of a line's label: "Hafermilch, groß"; empty without options.
export function optionText(options: readonly ItemOption[]): string {
  return options
    .map((o) => o.name)
    .filter((n) => n !== '')
    .join(', ');
}

// The item's name of a line, its label without the options' part.
export function lineName(line: Pick<TicketLine, 'label' | 'optionText'>): string {
  const o = line.optionText;
  return o && line.label.endsWith(` (${o})`) ? line.label.slice(0, -(o.length + 3)) : line.label;
}

// A name composed elsewhere ("Latte (Hafermilch, groß)", as a table's tab lists it) as
// the item's name and its options' part, split at the last bracket that closes the name;
// a name without one is all name.
export function splitOptions(label: string): [string, string] {
  const at = label.lastIndexOf(' (');
  return at > 0 && label.endsWith(')')
    ? [label.slice(0, at), label.slice(at + 2, -1)]
    : [label, ''];
}

// The item's price with its options, never below 0.
export function optionPrice(item: MenuItem, options: readonly ItemOption[]): number {
  return Math.max(
    0,
    options.reduce((sum, o) => sum + o.price_delta_cents, item.price_cents),
  );
}

// The chosen options group by group in the answer's order, each group in the order tapped.
export function chosenOptions(
  groups: readonly OptionGroup[],
  choice: Record<string, string[]>,
): ItemOption[] {
  const out: ItemOption[] = [];
  for (const g of groups) {
    for (const id of choice[g.id] ?? []) {
      const o = g.options.find((opt) => opt.id === id);
      if (o) out.push(o);
    }
  }
  return out;
}

// Only a required single choice blocks; a multi group never does.
export function missingRequired(
  groups: readonly OptionGroup[],
  choice: Record<string, string[]>,
): boolean {
  return groups.some((g) => g.kind === 'single' && g.required && (choice[g.id] ?? []).length === 0);
}

// A single group holds one option at most; tapping the chosen one again clears it.
export function toggleOption(
  group: OptionGroup,
  current: readonly string[],
  optionId: string,
): string[] {
  if (group.kind === 'single') return current.includes(optionId) ? [] : [optionId];
  return current.includes(optionId)
    ? current.filter((id) => id !== optionId)
    : [...current, optionId];
}

export function goodsSum(lines: readonly TicketLine[]): number {
  return lines.reduce((sum, l) => sum + l.unitCents * l.qty, 0);
}

export function articleCount(lines: readonly TicketLine[]): number {
  return lines.reduce((sum, l) => sum + l.qty, 0);
}

// Reads a number the way the money parse does (thousands points out, first comma
// to point), without the factor 100; anything that is no number is 0.
export function parsePercent(text: string): number {
  const trimmed = ungrouped(text).replace(',', '.').trim();
  if (trimmed === '') return 0;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : 0;
}

// Rounds to the nearest cent, an exact half up.
function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

// A percent text wins over the euro text; either way at most the subtotal.
export function discountCents(
  subtotal: number,
  percentText: string,
  euroText: string,
  parseMoney: (t: string) => number,
): number {
  let discount: number;
  if (percentText !== '') {
    const percent = Math.min(100, Math.max(0, parsePercent(percentText)));
    discount = roundHalfUp((subtotal * percent) / 100);
  } else {
    discount = parseMoney(euroText);
  }
  return Math.max(0, Math.min(discount, subtotal));
}

export type Bill = {
  subtotal: number;
  discount: number;
  tip: number;
  pointsDiscount: number;
  remainingPoints: number;
  canRedeemBlock: boolean;
  due: number;
};

export type BillInput = {
  subtotal: number;
  discount: number;
  tip: number;
  customer: Customer | null;
  pointSteps: number;
  loyaltyOn: boolean;
};

// Points take off what the discount left; the tip comes on top of everything.
export function bill(i: BillInput): Bill {
  const afterDiscount = Math.max(0, i.subtotal - i.discount);
  const pointsDiscount = Math.min(i.pointSteps * CENTS_PER_BLOCK, afterDiscount);
  const remainingPoints = i.customer
    ? i.customer.loyalty_points - i.pointSteps * POINTS_PER_BLOCK
    : 0;
  const canRedeemBlock =
    i.customer !== null &&
    i.loyaltyOn &&
    remainingPoints >= POINTS_PER_BLOCK &&
    i.subtotal - i.discount - pointsDiscount >= CENTS_PER_BLOCK;
  return {
    subtotal: i.subtotal,
    discount: i.discount,
    tip: i.tip,
    pointsDiscount,
    remainingPoints,
    canRedeemBlock,
    due: i.subtotal - i.discount - pointsDiscount + i.tip,
  };
}

// Change for the cash given; negative while the given amount falls short.
export function change(given: number, due: number): number {
  return given - due;
}

// The amount due and the usual notes not below it, at most four buttons.
export function quickAmounts(due: number): number[] {
  const out: number[] = [];
  for (const c of [due, 1000, 2000, 5000, 10000]) {
    if (c < due || out.includes(c)) continue;
    out.push(c);
  }
  return out.slice(0, 4);
}

// The amount due per person, rounded up to the next 10 cents.
export function splitShare(due: number, persons: number): number {
  const per = 10 * Math.max(1, persons);
  return Math.ceil(due / per) * 10;
}

export function openRest(due: number, collectedCents: number): number {
  return Math.max(0, due - collectedCents);
}

// The next pick of a line: 0 → 1 → … → quantity → 0.
export function nextPick(picked: number, qty: number): number {
  return picked >= qty ? 0 : picked + 1;
}
