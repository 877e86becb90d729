import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  contactLine,
  itemsLine,
  itemsWithoutId,
  jobIn,
  jobLabel,
  jobTicket,
  tableLines,
} from '../../src/guests';
import type { GuestJob, MenuCategory, MenuItem } from '../../src/types';
import { guestJob } from './records';

describe('job label', () => {
  it.each([
    ['kiosk', 17, true, 'Anna', '🖥️ Kiosk Nr. 17 · hier essen'],
    ['kiosk', 3, false, null, '🖥️ Kiosk Nr. 3 · mitnehmen'],
    ['kiosk', null, null, null, '🖥️ Kiosk Nr. —'],
    ['kiosk', undefined, undefined, null, '🖥️ Kiosk Nr. — · mitnehmen'],
    ['delivery', null, null, 'Anna', '🚗 Lieferung · Anna'],
    ['delivery', null, null, '', '🚗 Lieferung'],
    ['pickup', null, null, null, '🛍️ Abholung'],
    ['Delivery', null, null, 'Bo', '🛍️ Abholung · Bo'],
  ])('%s %j %j %j', (kind, no, dineIn, contact, label) => {
    expect(jobLabel(kind, no, dineIn, contact)).toBe(label);
  });
});

describe('entry lines', () => {
  it.each([
    [
      [
        { qty: 2, name: 'Pizza' },
        { qty: 1, name: 'Cola' },
      ],
      'ohne Zwiebeln',
      '2× Pizza · 1× Cola — „ohne Zwiebeln“',
    ],
    [[{ qty: 1, name: 'Salat' }], '', '1× Salat'],
    [[{ qty: 1, name: 'Salat' }], null, '1× Salat'],
  ])('items %j note %j', (items, note, line) => {
    expect(itemsLine(items, note)).toBe(line);
  });
  it.each([
    ['0171', 'Weg 1', '📞 0171 · 📍 Weg 1'],
    ['0171', null, '📞 0171'],
    [undefined, 'Weg 1', '📍 Weg 1'],
    ['', '', ''],
  ])('contact %j %j', (phone, address, line) => {
    expect(contactLine(phone, address)).toBe(line);
  });
});

describe('a table order as a round', () => {
  const order = {
    id: 'q1',
    orderType: 'table',
    tableLabel: 'Tisch 3',
    items: [
      { itemId: 'pils', name: 'Pils', qty: 2 },
      { itemId: null, name: 'Spezial', qty: 1 },
      { name: 'Wunschsuppe', qty: 1 },
    ],
  };
  it('sends only the items with a menu item, without options or course', () => {
    expect(tableLines(order)).toEqual([{ item_id: 'pils', qty: 2, option_ids: [] }]);
  });
  it('names the items without one', () => {
    expect(itemsWithoutId(order)).toEqual(['Spezial', 'Wunschsuppe']);
    expect(itemsWithoutId({ ...order, items: [order.items[0]] })).toEqual([]);
  });
});

describe('an order as a job record', () => {
  it('leaves out what the order lacks and keeps nulls', () => {
    expect(
      jobIn({
        id: 'j1',
        orderType: 'kiosk',
        kioskNo: 5,
        dineIn: null,
        note: 'schnell',
        tableLabel: 'egal',
        totalCents: 900,
        items: [
          { itemId: 'pizza', name: 'Pizza', qty: 1 },
          { name: 'Cola', qty: 2 },
        ],
      }),
    ).toEqual({
      id: 'j1',
      kind: 'kiosk',
      kiosk_no: 5,
      dine_in: null,
      note: 'schnell',
      items: [
        { item_id: 'pizza', name: 'Pizza', qty: 1 },
        { name: 'Cola', qty: 2 },
      ],
    });
  });
});

describe('a job cashed through the ticket', () => {
  const item = (id: string, name: string, price: number): MenuItem => ({
    id,
    name,
    price_cents: price,
    tax_rate: 19,
    available: false,
    has_options: true,
  });
  const menu = [item('p1', 'Pizza', 900), item('c1', 'Cola ', 250), item('c2', 'cola', 300)];
  const job = (items: GuestJob['items']): GuestJob => guestJob({ items });

  it('matches by id, else by name in any case (the last such item), at today’s menu price', () => {
    const { lines, missing } = jobTicket(
      job([
        { item_id: 'p1', name: 'Alte Pizza', qty: 2 },
        { item_id: 'weg', name: ' COLA', qty: 1 },
        { item_id: null, name: 'Tiramisu', qty: 1 },
      ]),
      menu,
    );
    expect(lines).toEqual([
      {
        key: 'p1|',
        itemId: 'p1',
        optionIds: [],
        label: 'Pizza',
        unitCents: 900,
        qty: 2,
        course: 1,
      },
      { key: 'c2|', itemId: 'c2', optionIds: [], label: 'cola', unitCents: 300, qty: 1, course: 1 },
    ]);
    expect(missing).toEqual(['Tiramisu']);
  });
});

// The same table of names is read by the back end's test: both sides must pick the same
// menu item, or a job's item is cooked twice or not at all.
describe('a job item matched to the menu, as the back end matches it', () => {
  type Fixture = {
    menu: { id: string; name: string; items: { id: string; name: string }[] }[];
    cases: { why: string; item_id: string | null; name: string; match: string | null }[];
  };
  const fixture = JSON.parse(
    readFileSync(new URL('../fixtures/job_item_names.json', import.meta.url), 'utf8'),
  ) as Fixture;
  const menu: MenuCategory[] = fixture.menu.map((c) => ({
    ...c,
    items: c.items.map((i) => ({
      ...i,
      price_cents: 100,
      tax_rate: 19,
      available: true,
      has_options: false,
    })),
  }));
  it.each(fixture.cases)('$why', ({ item_id, name, match }) => {
    const { lines, missing } = jobTicket(
      guestJob({ items: [{ item_id, name, qty: 1 }] }),
      menu.flatMap((c) => c.items),
    );
    expect(lines.map((l) => l.itemId)).toEqual(match === null ? [] : [match]);
    expect(missing).toEqual(match === null ? [name] : []);
  });
});
