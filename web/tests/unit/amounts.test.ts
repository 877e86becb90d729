import { describe, expect, it } from 'vitest';
import {
  bill,
  change,
  discountCents,
  lineKey,
  lineLabel,
  lineName,
  missingRequired,
  nextPick,
  openRest,
  optionPrice,
  optionText,
  quickAmounts,
  splitOptions,
  splitShare,
  toggleOption,
} from '../../src/amounts';
import { parseMoney } from '../../src/format';
import type { Customer, MenuItem, OptionGroup } from '../../src/types';

const customer = (points: number): Customer => ({
  id: 'k1',
  name: 'Maria',
  phone: null,
  email: null,
  note: null,
  loyalty_points: points,
});

describe('discount', () => {
  it.each([
    { subtotal: 1999, percent: '10', euro: '', discount: 200 },
    { subtotal: 1000, percent: '12,5', euro: '', discount: 125 },
    { subtotal: 1000, percent: '12.5', euro: '', discount: 125 },
    { subtotal: 1005, percent: '50', euro: '', discount: 503 }, // an exact half goes up
    { subtotal: 1000, percent: '150', euro: '', discount: 1000 }, // above 100 %: the whole subtotal
    { subtotal: 1000, percent: '-10', euro: '', discount: 0 },
    // a percent text wins even when no number
    { subtotal: 1000, percent: 'abc', euro: '5,00', discount: 0 },
    { subtotal: 1000, percent: '', euro: '2,50', discount: 250 },
    { subtotal: 1000, percent: '', euro: '25', discount: 1000 }, // cut to the subtotal
    { subtotal: 1000, percent: '', euro: '-3', discount: 0 },
    { subtotal: 0, percent: '', euro: '5', discount: 0 },
  ])(
    '$percent % / $euro € of $subtotal gives $discount',
    ({ subtotal, percent, euro, discount }) => {
      expect(discountCents(subtotal, percent, euro, parseMoney)).toBe(discount);
    },
  );
});

describe('bill: tip, points and the amount due', () => {
  it.each([
    {
      name: 'tip comes on top',
      input: {
        subtotal: 1000,
        discount: 100,
        tip: 150,
        customer: null,
        pointSteps: 0,
        loyaltyOn: true,
      },
      due: 1050,
      pointsDiscount: 0,
      remaining: 0,
      canRedeem: false,
    },
    {
      name: '250 points on 20,00 € redeem two blocks',
      input: {
        subtotal: 2000,
        discount: 0,
        tip: 0,
        customer: customer(250),
        pointSteps: 2,
        loyaltyOn: true,
      },
      due: 1000,
      pointsDiscount: 1000,
      remaining: 50,
      canRedeem: false,
    },
    {
      name: '250 points with one block redeemed can take another',
      input: {
        subtotal: 2000,
        discount: 0,
        tip: 0,
        customer: customer(250),
        pointSteps: 1,
        loyaltyOn: true,
      },
      due: 1500,
      pointsDiscount: 500,
      remaining: 150,
      canRedeem: true,
    },
    {
      name: '99 points offer no block',
      input: {
        subtotal: 2000,
        discount: 0,
        tip: 0,
        customer: customer(99),
        pointSteps: 0,
        loyaltyOn: true,
      },
      due: 2000,
      pointsDiscount: 0,
      remaining: 99,
      canRedeem: false,
    },
    {
      name: '4,99 € after the discount offer no block',
      input: {
        subtotal: 599,
        discount: 100,
        tip: 0,
        customer: customer(500),
        pointSteps: 0,
        loyaltyOn: true,
      },
      due: 499,
      pointsDiscount: 0,
      remaining: 500,
      canRedeem: false,
    },
    {
      name: 'loyalty off offers no block',
      input: {
        subtotal: 2000,
        discount: 0,
        tip: 0,
        customer: customer(500),
        pointSteps: 0,
        loyaltyOn: false,
      },
      due: 2000,
      pointsDiscount: 0,
      remaining: 500,
      canRedeem: false,
    },
    {
      name: 'a points discount above what is left is cut to the rest',
      input: {
        subtotal: 700,
        discount: 0,
        tip: 0,
        customer: customer(300),
        pointSteps: 2,
        loyaltyOn: true,
      },
      due: 0,
      pointsDiscount: 700,
      remaining: 100,
      canRedeem: false,
    },
    {
      name: 'a discount of the whole subtotal leaves only the tip',
      input: {
        subtotal: 800,
        discount: 800,
        tip: 200,
        customer: customer(300),
        pointSteps: 1,
        loyaltyOn: true,
      },
      due: 200,
      pointsDiscount: 0,
      remaining: 200,
      canRedeem: false,
    },
  ])('$name', ({ input, due, pointsDiscount, remaining, canRedeem }) => {
    const b = bill(input);
    expect(b.due).toBe(due);
    expect(b.pointsDiscount).toBe(pointsDiscount);
    expect(b.remainingPoints).toBe(remaining);
    expect(b.canRedeemBlock).toBe(canRedeem);
  });
});

describe('cash', () => {
  it.each([
    { due: 850, quick: [850, 1000, 2000, 5000] },
    { due: 1000, quick: [1000, 2000, 5000, 10000] },
    { due: 12000, quick: [12000] },
    { due: 0, quick: [0, 1000, 2000, 5000] },
  ])('quick amounts for $due', ({ due, quick }) => {
    expect(quickAmounts(due)).toEqual(quick);
  });

  it.each([
    { given: 1000, due: 850, change: 150 },
    { given: 500, due: 850, change: -350 },
    { given: 850, due: 850, change: 0 },
  ])('change of $given on $due is $change', (c) => {
    expect(change(c.given, c.due)).toBe(c.change);
  });
});

describe('split', () => {
  it.each([
    { due: 2501, persons: 2, share: 1260 },
    { due: 1000, persons: 3, share: 340 },
    { due: 900, persons: 3, share: 300 },
    { due: 1, persons: 5, share: 10 },
    { due: 1000, persons: 0, share: 1000 },
    { due: 0, persons: 2, share: 0 },
  ])('$due among $persons persons: share $share', ({ due, persons, share }) => {
    expect(splitShare(due, persons)).toBe(share);
  });

  it('the last of three persons pays only the open rest', () => {
    const share = splitShare(1000, 3);
    const rest = openRest(1000, 2 * share);
    expect(Math.min(share, rest)).toBe(320);
    expect(openRest(1000, 1200)).toBe(0);
  });

  it('a pick steps through the quantity and back to 0', () => {
    const seen = [0];
    for (let i = 0; i < 3; i++) seen.push(nextPick(seen[seen.length - 1], 2));
    expect(seen).toEqual([0, 1, 2, 0]);
  });
});

describe('ticket lines and options', () => {
  const item: MenuItem = {
    id: 'i1',
    name: 'Latte',
    price_cents: 350,
    tax_rate: 19,
    available: true,
    has_options: true,
  };
  const size: OptionGroup = {
    id: 'g1',
    name: 'Größe',
    kind: 'single',
    required: true,
    options: [
      { id: 'o-big', name: 'groß', price_delta_cents: 80 },
      { id: 'o-small', name: 'klein', price_delta_cents: -400 },
    ],
  };
  const extras: OptionGroup = {
    id: 'g2',
    name: 'Extras',
    kind: 'multi',
    required: true,
    options: [
      { id: 'o-oat', name: 'Hafermilch', price_delta_cents: 50 },
      { id: 'o-none', name: '', price_delta_cents: 0 },
    ],
  };

  it('the same options in either order make one key', () => {
    expect(lineKey('i1', ['o-oat', 'o-big'])).toBe(lineKey('i1', ['o-big', 'o-oat']));
    expect(lineKey('i1', [])).toBe('i1|');
    expect(lineKey('i1', ['o-big'])).not.toBe(lineKey('i1', ['o-oat']));
  });

  it('labels with named options only and prices never below 0', () => {
    expect(lineLabel('Latte', [size.options[0], extras.options[1], extras.options[0]])).toBe(
      'Latte (groß, Hafermilch)',
    );
    expect(lineLabel('Latte', [extras.options[1]])).toBe('Latte');
    expect(optionPrice(item, [size.options[0], extras.options[0]])).toBe(480);
    expect(optionPrice(item, [size.options[1]])).toBe(0);
  });

  it('shows a line as its item name with the options under it', () => {
    const options = [size.options[0], extras.options[0]];
    const label = lineLabel('Latte (hausgemacht)', options);
    expect(lineName({ label, optionText: optionText(options) })).toBe('Latte (hausgemacht)');
    expect(lineName({ label: 'Latte (hausgemacht)' })).toBe('Latte (hausgemacht)');
    // A name composed by the back end is split at its last bracket.
    const cases: [string, [string, string]][] = [
      ['Latte (groß, Hafermilch)', ['Latte', 'groß, Hafermilch']],
      ['Pizza (klein) (extra Käse)', ['Pizza (klein)', 'extra Käse']],
      ['Espresso', ['Espresso', '']],
      ['(groß)', ['(groß)', '']],
      ['Tee (grün', ['Tee (grün', '']],
    ];
    for (const [name, parts] of cases) expect(splitOptions(name)).toEqual(parts);
  });

  it('only a required single group blocks, and a second tap clears a single choice', () => {
    expect(missingRequired([size, extras], {})).toBe(true);
    const chosen = toggleOption(size, [], 'o-big');
    expect(missingRequired([size, extras], { g1: chosen })).toBe(false);
    expect(toggleOption(size, chosen, 'o-small')).toEqual(['o-small']);
    expect(toggleOption(size, chosen, 'o-big')).toEqual([]);
    expect(toggleOption(extras, ['o-oat'], 'o-none')).toEqual(['o-oat', 'o-none']);
    expect(toggleOption(extras, ['o-oat', 'o-none'], 'o-oat')).toEqual(['o-none']);
  });
});
