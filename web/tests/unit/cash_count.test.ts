import { describe, expect, it } from 'vitest';
import {
  countedCents,
  countLines,
  countOf,
  DENOMINATIONS,
  denominationLabel,
  refusedCount,
  type Counts,
} from '../../src/cash_count';

describe('denominations', () => {
  it('are the fifteen notes and coins, largest first, labelled in euros or cents', () => {
    expect(DENOMINATIONS.map(denominationLabel)).toEqual([
      '500 €',
      '200 €',
      '100 €',
      '50 €',
      '20 €',
      '10 €',
      '5 €',
      '2 €',
      '1 €',
      '50 ct',
      '20 ct',
      '10 ct',
      '5 ct',
      '2 ct',
      '1 ct',
    ]);
  });
});

describe('count of a field', () => {
  it.each([
    ['3', 3],
    ['  12', 12],
    ['+4', 4],
    ['-2', -2],
    ['2.9', 2],
    ['2,5', 2],
    ['1.000,0', 1000],
    ['7 Stück', 0], // breaks the rule: the panel shows the refusal instead of a sum
    ['abc', 0],
    ['', 0],
    [undefined, 0],
    ['Stück 5', 0],
  ])('%j counts %d', (text, n) => {
    expect(countOf(text)).toBe(n);
  });
});

describe('counted sum and the lines sent', () => {
  it.each<{ name: string; counts: Counts; cents: number; lines: [number, number][] }>([
    { name: 'nothing typed', counts: {}, cents: 0, lines: [] },
    {
      name: 'notes, a coin and a blank field',
      counts: { 50000: '2', 100: '3', 50: ' ' },
      cents: 100300,
      lines: [
        [50000, 2],
        [100, 3],
      ],
    },
    {
      name: 'every denomination once',
      counts: Object.fromEntries(DENOMINATIONS.map((d) => [d, '1'])),
      cents: 88888,
      lines: DENOMINATIONS.map((d) => [d, 1]),
    },
    {
      // Typed in any order, sent in the order of the denominations.
      name: 'order of the lines',
      counts: { 1: '5', 2000: '1', 200: '4' },
      cents: 2805,
      lines: [
        [2000, 1],
        [200, 4],
        [1, 5],
      ],
    },
    {
      name: 'a negative count lowers the sum but is not sent, nor is a zero',
      counts: { 1000: '3', 500: '-1', 10: '0' },
      cents: 2500,
      lines: [[1000, 3]],
    },
  ])('$name', ({ counts, cents, lines }) => {
    expect(refusedCount(counts)).toBeNull();
    expect(countedCents(counts)).toBe(cents);
    expect(countLines(counts)).toEqual(
      lines.map(([denom_cents, count]) => ({ denom_cents, count })),
    );
  });
});

describe('a count field that breaks the number rule', () => {
  it.each<[string, Counts, string]>([
    ['a letter for a count', { 50000: '2', 50: 'abc' }, 'abc'],
    ['a unit after the count', { 100: '7 Stück' }, '7 Stück'],
    ['the first in the order of the denominations', { 1: 'y', 20000: 'x' }, 'x'],
  ])('%s: no sum, the refusal instead', (_what, counts, shown) => {
    expect(countedCents(counts)).toBeNull();
    expect(refusedCount(counts)).toBe(`Keine gültige Zahl: „${shown}“.`);
  });
});
