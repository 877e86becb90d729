// The cash count of the Z report: one field per denomination, each holding
// what the cashier typed. Kept apart from the screen so the sums can be checked
// without rendering.

import type { CountLine } from './types';

// Largest note first, as they lie in the drawer.
export const DENOMINATIONS: readonly number[] = [
  50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1,
];

// "500 €" … "1 €", then "50 ct" … "1 ct".
export function denominationLabel(cents: number): string {
  return cents >= 100 ? `${cents / 100} €` : `${cents} ct`;
}

// The whole number at the start of the text; anything else counts 0.
export function countOf(text: string | undefined): number {
  const n = Number.parseInt(text ?? '', 10);
  return Number.isNaN(n) ? 0 : n;
}

export type Counts = Readonly<Record<number, string>>;

// What "Gezählt" shows: every field, a negative count included.
export function countedCents(counts: Counts): number {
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
