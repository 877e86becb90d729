// The cash count of the Z report: one field per denomination, each holding
// what the cashier typed. Kept apart from the screen so the sums can be checked
// without rendering.

import { isNumberText, parseQuantity, refusedNumber } from './format';
import type { CountLine } from './types';

// Largest note first, as they lie in the drawer.
export const DENOMINATIONS: readonly number[] = [
  50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1,
];

// "500 €" … "1 €", then "50 ct" … "1 ct".
export function denominationLabel(cents: number): string {
  return cents >= 100 ? `${cents / 100} €` : `${cents} ct`;
}

// The whole pieces a field holds, read by the one number rule (a fraction is cut
// off); a blank field and one that breaks the rule count 0 here — the screen
// refuses to sum or send such a count.
export function countOf(text: string | undefined): number {
  if (text === undefined || !isNumberText(text)) return 0;
  return Math.trunc(parseQuantity(text)) || 0;
}

export type Counts = Readonly<Record<number, string>>;

// The refusal of the first count field that breaks the number rule, in the
// order of the denominations; null when every field may be read.
export function refusedCount(counts: Counts): string | null {
  return refusedNumber(...DENOMINATIONS.map((d) => counts[d] ?? ''));
}

// What "Gezählt" shows: every field, a negative count included; null while a
// field breaks the rule, since a sum that read it as 0 would be plainly wrong.
export function countedCents(counts: Counts): number | null {
  if (refusedCount(counts) !== null) return null;
  return DENOMINATIONS.reduce((sum, d) => sum + d * countOf(counts[d]), 0);
}

// What the Z report sends: only counts above 0, in the order of the denominations.
export function countLines(counts: Counts): CountLine[] {
  const lines: CountLine[] = [];
  for (const d of DENOMINATIONS) {
    const count = countOf(counts[d]);
    if (count > 0) lines.push({ denom_cents: d, count });
  }
  return lines;
}
