import { describe, expect, it } from 'vitest';
import { loadedTab, payReady } from '../../src/state/tables';
import {
  callableCourses,
  defaultPlace,
  flipShape,
  isDrag,
  nextCourse,
  placeOf,
  pointerPlace,
  reservationBadges,
  selectionCents,
  tabSelection,
  tableNumber,
  tableTooltip,
} from '../../src/table_plan';
import type { TabDetail, TabItem, TableState } from '../../src/types';

const item = (id: number, course = 1, price_cents = 100, qty = 1): TabItem => ({
  id,
  name: `P${id}`,
  price_cents,
  qty,
  tax_rate: 19,
  round: 1,
  course,
});

const tabOf = (label: string, items: TabItem[] = []): TabDetail => ({
  tab_uuid: 'u1',
  table_label: label,
  items,
  total_cents: 0,
  rounds: 1,
});

describe('places on the plan', () => {
  it.each([
    { table: 1, x: 12, y: 16 },
    { table: 2, x: 31, y: 16 },
    { table: 3, x: 50, y: 16 },
    { table: 4, x: 69, y: 16 },
    { table: 5, x: 88, y: 16 },
    { table: 6, x: 12, y: 42 },
    { table: 13, x: 50, y: 68 },
    { table: 20, x: 88, y: 94 },
  ])('table $table stands by default at $x % / $y %', ({ table, x, y }) => {
    expect(defaultPlace(table - 1)).toEqual({ x, y, shape: 'square' });
  });

  it('a stored place wins over the default one, for that table only', () => {
    const layout = { 'Tisch 2': { x: 40, y: 60, shape: 'round' as const } };
    expect(placeOf(layout, 'Tisch 2', 1)).toEqual({ x: 40, y: 60, shape: 'round' });
    expect(placeOf(layout, 'Tisch 1', 0)).toEqual({ x: 12, y: 16, shape: 'square' });
  });

  it.each([
    { dx: 0, dy: 0, drag: false },
    { dx: 6, dy: 0, drag: false },
    { dx: -3, dy: 3, drag: false },
    { dx: 4, dy: -3, drag: true },
    { dx: 0, dy: -7, drag: true },
    { dx: -7, dy: 0, drag: true },
  ])('a pointer moved $dx/$dy px is a drag: $drag', ({ dx, dy, drag }) => {
    expect(isDrag(dx, dy)).toBe(drag);
  });

  const area = { left: 100, top: 50, width: 400, height: 200 };
  it.each([
    { name: 'inside', px: 300, py: 100, x: 50, y: 25 },
    { name: 'left and above the area', px: 0, py: 0, x: 3, y: 3 },
    { name: 'right and below the area', px: 900, py: 400, x: 97, y: 97 },
    { name: 'on the edge', px: 100, py: 250, x: 3, y: 97 },
  ])('a pointer $name becomes a centre kept within 3 … 97 %', ({ px, py, x, y }) => {
    expect(pointerPlace(px, py, area)).toEqual({ x, y });
  });

  it.each([
    { shape: 'round', next: 'square' },
    { shape: 'square', next: 'round' },
    { shape: undefined, next: 'round' },
    { shape: 'oval', next: 'round' },
  ])('a tap turns $shape into $next', ({ shape, next }) => {
    expect(flipShape(shape)).toBe(next);
  });
});

describe('table tiles', () => {
  it.each([
    ['Tisch 7', '7'],
    ['Tisch 12', '12'],
    ['Tisch Tisch 3', 'Tisch 3'],
  ])('%s shows as %s', (label, number) => {
    expect(tableNumber(label)).toBe(number);
  });

  const free: TableState = {
    label: 'Tisch 1',
    tab_uuid: null,
    total_cents: 0,
    item_count: 0,
    opened_at: null,
  };
  const open: TableState = {
    label: 'Tisch 2',
    tab_uuid: 'u',
    total_cents: 900,
    item_count: 3,
    opened_at: '2026-03-01T17:05:00Z',
  };
  it.each([
    { name: 'a free table', table: free, arranging: false, tip: 'frei' },
    { name: 'an open tab', table: open, arranging: false, tip: '3 Artikel · seit 18:05' },
    {
      name: 'arranging',
      table: open,
      arranging: true,
      tip: 'Ziehen = verschieben · Antippen = Form wechseln',
    },
  ])('tooltip of $name', ({ table, arranging, tip }) => {
    expect(tableTooltip(table, arranging)).toBe(tip);
  });

  it('reservation badges group open reservations by table, earliest first', () => {
    const badges = reservationBadges([
      {
        tableLabel: 'Tisch 3',
        resTime: '19:30',
        guestName: 'Berg',
        partySize: 4,
        status: 'confirmed',
      },
      {
        tableLabel: 'Tisch 3',
        resTime: '18:00',
        guestName: 'Adler',
        partySize: 2,
        status: 'pending',
      },
      {
        tableLabel: 'Tisch 3',
        resTime: '17:00',
        guestName: 'Sitzt',
        partySize: 2,
        status: 'seated',
      },
      { tableLabel: 'Tisch 5', resTime: '20:15', guestName: 'Cramer', partySize: 6 },
      { tableLabel: '', resTime: '12:00', guestName: 'Ohne', partySize: 1 },
      { resTime: '12:00', guestName: 'Ohne', partySize: 1 },
    ]);
    expect(badges).toEqual({
      'Tisch 3': { text: '🕐 18:00 +1', title: '18:00 Adler (2 Pers.) · 19:30 Berg (4 Pers.)' },
      'Tisch 5': { text: '🕐 20:15', title: '20:15 Cramer (6 Pers.)' },
    });
  });
});

describe('courses', () => {
  it.each([
    { courses: [1, 1], calls: [] },
    { courses: [3, 1, 2, 3], calls: [2, 3] },
    { courses: [9, 2], calls: [2, 9] },
  ])('positions of courses $courses offer calls for $calls', ({ courses, calls }) => {
    expect(callableCourses(courses.map((c, i) => item(i, c)))).toEqual(calls);
  });

  it.each([
    [1, 2],
    [2, 3],
    [3, 1],
  ])('the course button steps %i to %i', (from, to) => {
    expect(nextCourse(from)).toBe(to);
  });
});

describe('positions picked from a tab', () => {
  it('are sent in ascending position id, without unpicked ones', () => {
    expect(tabSelection({ 12: 1, 3: 2, 7: 0 })).toEqual([
      { tab_item_id: 3, qty: 2 },
      { tab_item_id: 12, qty: 1 },
    ]);
  });

  it('cost their price times the pick; a pick gone from the tab costs nothing', () => {
    const tab = tabOf('Tisch 1', [item(3, 1, 350, 2), item(12, 1, 1200, 1)]);
    const selection = [
      { tab_item_id: 3, qty: 2 },
      { tab_item_id: 12, qty: 1 },
      { tab_item_id: 99, qty: 1 },
    ];
    expect(selectionCents(selection, tab)).toBe(1900);
    expect(selectionCents(selection, null)).toBe(0);
  });
});

describe('the tab the pay buttons may pay', () => {
  it.each([
    { name: 'no table', selected: null, tab: null, loaded: false, ready: true },
    {
      name: 'a table whose tab is loading',
      selected: 'Tisch 2',
      tab: null,
      loaded: false,
      ready: false,
    },
    {
      name: "another table's tab",
      selected: 'Tisch 2',
      tab: tabOf('Tisch 1'),
      loaded: false,
      ready: false,
    },
    { name: 'its own tab', selected: 'Tisch 2', tab: tabOf('Tisch 2'), loaded: true, ready: true },
  ])('$name', ({ selected, tab, loaded, ready }) => {
    expect(loadedTab({ selected, tab })).toBe(loaded ? tab : null);
    expect(payReady({ selected, tab })).toBe(ready);
  });
});
