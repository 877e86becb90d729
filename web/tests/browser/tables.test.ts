// The tables panel against the real back end: choosing a table, rounds with
// courses, taking pieces off, calling a course, paying the whole tab or picked
// positions, and the plan with its arrangement.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  harness,
  page,
  seedStandalone,
  settingsRecord,
  textOf,
  useBrowser,
  waitFor,
} from './setup';
import { bookedReceipt, button, click, due, eur, seedItem, tap, ticketLines } from './till';

useBrowser();

const folders: string[] = [];
afterEach(() => {
  for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true });
});

type Tab = { tab_uuid: string | null; items: { id: number; name: string; qty: number }[] };

// A pub with six tables, its kitchen display on, and three items.
async function seedPub(): Promise<Record<string, string>> {
  const h = harness();
  await seedStandalone('Wirtshaus');
  await h.seed('save_settings', {
    settings: settingsRecord({ table_count: 6, kds_enabled: true, pay_card: true }),
  });
  const cat = (await h.seed('save_category', { id: null, name: 'Speisen' })) as string;
  const ids: Record<string, string> = {};
  for (const [name, priceCents] of [
    ['Pils', 350],
    ['Schnitzel', 1200],
    ['Suppe', 600],
  ] as const) {
    ids[name] = await seedItem(cat, name, priceCents);
  }
  return ids;
}

// A round laid through the back end, as another register would.
async function seedRound(
  table: string,
  lines: { item_id: string; qty: number; course?: number }[],
): Promise<Tab> {
  return (await harness().seed('tab_add_round', { tableLabel: table, lines })) as Tab;
}

async function openRegister(): Promise<void> {
  await harness().open();
  await page().locator('.tile').first().waitFor();
}

const tile = (n: number) =>
  page().locator('.table-tile', {
    has: page().locator('.tname', { hasText: new RegExp(`^${n}$`) }),
  });
const tabRows = () =>
  page()
    .locator('.tab-lines li')
    .evaluateAll((lis) =>
      lis.map((li) =>
        [
          li.querySelector('.qty'),
          li.querySelector('.ln'),
          li.querySelector('.course-chip'),
          li.querySelector('.lp'),
        ]
          .map((e) => e?.textContent)
          .filter(Boolean)
          .join(' '),
      ),
    );
const info = () => page().locator('.msg');
const error = () => page().locator('.err');
const head = () => textOf('.bon-head');

async function chooseTable(n: number): Promise<void> {
  await page()
    .locator('.bar')
    .getByRole('button', { name: /^Tische/ })
    .click();
  await tile(n).click();
}

// A pub whose table n has one round on its tab, chosen in the open register;
// receipts print into a file.
async function atTableWithRound(n: number, lines: [string, number][]): Promise<void> {
  const ids = await seedPub();
  const folder = mkdtempSync(path.join(tmpdir(), 'wk-web-tables-'));
  folders.push(folder);
  const target = path.join(folder, 'bon.bin');
  await harness().seed('set_printer', { kind: 'file', target, openDrawerOnCash: false });
  await seedRound(
    `Tisch ${n}`,
    lines.map(([name, qty]) => ({ item_id: ids[name], qty })),
  );
  await openRegister();
  await chooseTable(n);
  await page().locator('.tab-lines li').first().waitFor();
}

// The tab of one table answers only when the test lets it; every other at once.
function holdTabOf(label: string): () => void {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((r) => (release = r));
  harness().override('tab_detail', async (args) => {
    if (args.tableLabel === label) await gate;
    return harness().backend.invoke('tab_detail', args);
  });
  return release;
}

function callsOf(cmd: string): Record<string, unknown>[] {
  return harness()
    .calls.filter((c) => c.cmd === cmd)
    .map((c) => c.args);
}

// Every paid receipt went to the printer, in the order paid.
async function expectPrinted(): Promise<void> {
  const paid = harness()
    .calls.filter((c) => c.cmd === 'pay_tab' && 'ok' in c.reply)
    .map((c) => ({ orderUuid: (c.reply as { ok: { client_uuid: string } }).ok.client_uuid }));
  await waitFor(() => expect(callsOf('print_receipt')).toEqual(paid));
}

describe('serving a table', () => {
  it('lays rounds with courses, takes a piece off and calls a course', async () => {
    await seedPub();
    await openRegister();
    await chooseTable(2);
    await page().locator('.tables-box').waitFor({ state: 'detached' });
    expect(await head()).toContain('Tisch 2');
    expect(await head()).toContain('Tisch verlassen');
    expect(await textOf('.bon .empty')).toBe(
      'Der Deckel ist leer — Artikel antippen, um zu bonieren.',
    );

    await tap('Pils', 2);
    await tap('Schnitzel');
    await page().locator('.bon .lines li', { hasText: 'Schnitzel' }).locator('.course-btn').click();
    expect(await page().locator('.bon .lines .course-btn').allInnerTexts()).toEqual(['G1', 'G2']);
    expect(await textOf('.new-round')).toBe('NEUE RUNDE');
    await click('Runde legen');
    await info().getByText('Runde 1 auf Tisch 2 gelegt.').waitFor();
    expect(callsOf('tab_add_round')[0].lines).toEqual([
      { item_id: expect.any(String), qty: 2, option_ids: [], course: 1 },
      { item_id: expect.any(String), qty: 1, option_ids: [], course: 2 },
    ]);
    expect(await ticketLines()).toEqual([]);
    expect(await textOf('.tab-block .tab-title')).toBe('AUF DEM TISCH');
    expect(await tabRows()).toEqual([`2 Pils ${eur(700)}`, `1 Schnitzel G2 ${eur(1200)}`]);
    expect(await due()).toBe(eur(1900));
    expect(await textOf('.bon .sum')).toContain('3 Artikel');
    await page().locator('.bar').getByRole('button', { name: 'Tische (1)' }).waitFor();

    // The second round counts; the ticket and the tab add up.
    await tap('Suppe');
    expect(await due()).toBe(eur(2500));
    await click('Runde legen');
    await info().getByText('Runde 2 auf Tisch 2 gelegt.').waitFor();
    expect(await textOf('.tab-block .tab-title')).toBe('AUF DEM TISCH · 2 RUNDEN');

    await page()
      .locator('.tab-lines li', { hasText: 'Pils' })
      .getByTitle('1× vom Deckel nehmen')
      .click();
    await waitFor(async () => expect((await tabRows())[0]).toBe(`1 Pils ${eur(350)}`));
    expect(callsOf('tab_remove_item')).toEqual([{ tabItemId: expect.any(Number), qty: 1 }]);

    await click('▶ Gang 2 rufen');
    await info().getByText('Gang 2 gerufen — die Küche hat das Signal.').waitFor();
    expect(callsOf('kds_call_course')).toEqual([{ tableLabel: 'Tisch 2', course: 2 }]);
    expect(
      await page()
        .getByRole('button', { name: /Gang 1/ })
        .count(),
    ).toBe(0);

    // With lines on the ticket the table can be neither left nor changed.
    await tap('Pils');
    await click('Tisch verlassen');
    await error()
      .getByText('Erst „Runde legen“ oder den Bon leeren — dann den Tisch verlassen.')
      .waitFor();
    await chooseTable(3);
    await error()
      .getByText('Erst „Runde legen“ oder den Bon leeren — dann Tisch wechseln.')
      .waitFor();
    expect(await head()).toContain('Tisch 2');
    expect(await page().locator('.tables-box').count()).toBe(0);
  });

  it('refuses a course call while the kitchen display is off, with the back end’s text', async () => {
    const ids = await seedPub();
    await harness().seed('save_settings', {
      settings: settingsRecord({ table_count: 6, kds_enabled: false }),
    });
    await seedRound('Tisch 1', [{ item_id: ids.Suppe, qty: 1, course: 3 }]);
    await openRegister();
    await chooseTable(1);
    await click('▶ Gang 3 rufen');
    await error()
      .getByText('Das Küchendisplay ist nicht aktiviert (Einstellungen → Betrieb & Bon).')
      .waitFor();
  });
});

describe('paying a table', () => {
  it('pays the whole tab by card after laying the ticket, and lets go of the table even when the refresh fails', async () => {
    await atTableWithRound(3, [['Schnitzel', 1]]);
    await tap('Pils');
    harness().failNext('pos_state', 'Kassenstand nicht lesbar.');
    await click('Karte');
    expect(await bookedReceipt()).toEqual({ no: expect.any(String), total: eur(1550) });
    await error().getByText('Kassenstand nicht lesbar.').waitFor();
    expect(
      harness()
        .names()
        .filter((n) => n === 'tab_add_round' || n === 'pay_tab'),
    ).toEqual(['tab_add_round', 'pay_tab']);
    expect(callsOf('pay_tab')[0]).toMatchObject({
      selection: null,
      payments: [{ method: 'card', amount_cents: 1550, given_cents: 0 }],
      discountCents: 0,
      tipCents: 0,
    });
    // The paid table is let go at once: nothing can pay it twice.
    expect(await head()).toContain('Bon');
    expect(await page().getByRole('button', { name: 'Karte', exact: true }).count()).toBe(0);
    expect(
      ((await harness().seed('tab_detail', { tableLabel: 'Tisch 3' })) as Tab).tab_uuid,
    ).toBeNull();
    await expectPrinted();
  });

  it('pays picked positions first and the rest after, by positions of the table', async () => {
    await atTableWithRound(1, [
      ['Pils', 2],
      ['Schnitzel', 1],
    ]);
    await click('Rechnung splitten');
    await click('Nach Positionen');
    const pick = (name: string) =>
      page().locator('.lines.pick li', { hasText: name }).locator('.pickb');
    expect(await pick('Pils').innerText()).toBe('0/2');
    await pick('Pils').click();
    expect(await textOf('.split .open-row')).toContain(eur(350));
    await click('Bar');
    await info()
      .getByText(/^Teil-Bon .* über 3,50\s€ gebucht — Rest offen\.$/)
      .waitFor();
    const first = callsOf('pay_tab')[0];
    expect(first).toEqual({
      tabUuid: expect.any(String),
      selection: [{ tab_item_id: expect.any(Number), qty: 1 }],
      payments: [{ method: 'cash', amount_cents: 350, given_cents: 0, voucher_code: null }],
      discountCents: 0,
      tipCents: 0,
    });
    // The table stays, with the rest, and the pad stays on the positions.
    await waitFor(async () =>
      expect(await tabRows()).toEqual([`1 Pils ${eur(350)}`, `1 Schnitzel ${eur(1200)}`]),
    );
    expect(await head()).toContain('Tisch 1');
    expect(await pick('Pils').innerText()).toBe('0/1');

    await pick('Pils').click();
    await pick('Schnitzel').click();
    await click('Karte');
    expect(await bookedReceipt()).toEqual({ no: expect.any(String), total: eur(1550) });
    expect(await head()).toContain('Bon');
    await page().locator('.bar').getByRole('button', { name: 'Tische', exact: true }).click();
    expect(await tile(1).locator('.tfree').innerText()).toBe('FREI');
    await expectPrinted();
    expect(callsOf('print_receipt')).toHaveLength(2);
  });

  it('books a split by persons at a table as one payment of the tab with every part', async () => {
    await atTableWithRound(4, [['Suppe', 2]]);
    await click('Rechnung splitten');
    await click('Karte');
    await click('Bar');
    expect(await bookedReceipt()).toEqual({ no: expect.any(String), total: eur(1200) });
    expect(callsOf('pay_tab')[0]).toMatchObject({
      selection: null,
      payments: [
        { method: 'card', amount_cents: 600 },
        { method: 'cash', amount_cents: 600 },
      ],
    });
  });
});

describe('choosing a table', () => {
  // Table 1 with three Pils, table 2 with a soup.
  async function twoTabs(): Promise<void> {
    const ids = await seedPub();
    await seedRound('Tisch 1', [{ item_id: ids.Pils, qty: 3 }]);
    await seedRound('Tisch 2', [{ item_id: ids.Suppe, qty: 1 }]);
    await openRegister();
  }

  it('keeps the pay buttons inert and shows why when the tab fails to load', async () => {
    await twoTabs();
    await chooseTable(2);
    await page().locator('.tab-lines li').first().waitFor();
    harness().failNext('tab_detail', 'Datenbank gesperrt.');
    await chooseTable(1);
    await error().getByText('Datenbank gesperrt.').waitFor();
    expect(await head()).toContain('Tisch 1');
    // Table 2's tab is gone, and nothing can pay it under table 1's label.
    expect(await page().locator('.tab-block').count()).toBe(0);
    await tap('Schnitzel');
    expect(await due()).toBe(eur(1200));
    for (const name of ['Karte', 'Bar']) expect(await (await button(name)).isDisabled()).toBe(true);
    await (await button('Karte')).click({ force: true });
    expect(harness().names()).not.toContain('pay_tab');
  });

  it('clears the previous tab at once, and a late answer for it never lands', async () => {
    await twoTabs();
    await chooseTable(1);
    await waitFor(async () => expect(await tabRows()).toEqual([`3 Pils ${eur(1050)}`]));

    const release = holdTabOf('Tisch 2');
    await chooseTable(2);
    expect(await head()).toContain('Tisch 2');
    expect(await page().locator('.tab-block').count()).toBe(0);
    expect(await textOf('.bon .empty')).toBe(
      'Der Deckel ist leer — Artikel antippen, um zu bonieren.',
    );
    release();
    await waitFor(async () => expect(await tabRows()).toEqual([`1 Suppe ${eur(600)}`]));

    // Table 1 chosen while its answer hangs, then table 2 again: table 1's late tab must not land.
    const releaseOne = holdTabOf('Tisch 1');
    await chooseTable(1);
    await chooseTable(2);
    await waitFor(async () => expect(await tabRows()).toEqual([`1 Suppe ${eur(600)}`]));
    releaseOne();
    await waitFor(() =>
      expect(harness().calls.filter((c) => c.cmd === 'tab_detail').length).toBe(4),
    );
    // Something that must not happen: give the page a moment to take the late answer in.
    await page().waitForTimeout(300);
    expect(await tabRows()).toEqual([`1 Suppe ${eur(600)}`]);
    expect(await head()).toContain('Tisch 2');
  });
});

describe('the plan', () => {
  const place = (n: number) =>
    tile(n).evaluate((el) => `${(el as HTMLElement).style.left} ${(el as HTMLElement).style.top}`);

  it('is arranged by dragging and tapping, kept across a reload, and reset', async () => {
    await seedPub();
    await openRegister();
    await page().locator('.bar').getByRole('button', { name: 'Tische' }).click();
    await click('Plan');
    expect(await page().evaluate(() => localStorage.getItem('wenu_table_plan'))).toBe('1');
    expect([await place(1), await place(5), await place(6)]).toEqual([
      '12% 16%',
      '88% 16%',
      '12% 42%',
    ]);

    await click('Anordnen');
    expect(await textOf('.tables-box .hint')).toMatch(/^Anordnen: Tisch ziehen = verschieben/);
    await (await button('Anordnen beenden')).waitFor();

    // A tap flips the shape and stores the default place; it chooses no table.
    await tile(1).click();
    await waitFor(() =>
      expect(callsOf('table_layout_set')).toEqual([
        { label: 'Tisch 1', x: 12, y: 16, shape: 'round' },
      ]),
    );
    expect(await tile(1).getAttribute('class')).toContain('round');
    expect(await head()).toContain('Bon');

    // A drag moves the centre with the pointer; past the edge it stops at 97 %.
    const area = (await page().locator('.plan').boundingBox())!;
    const box = (await tile(2).boundingBox())!;
    await page().mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page().mouse.down();
    await page().mouse.move(area.x + area.width * 0.5, area.y + area.height * 0.5, { steps: 5 });
    await page().mouse.move(area.x + area.width + 200, area.y + area.height * 0.25, { steps: 5 });
    await page().mouse.up();
    await waitFor(() =>
      expect(callsOf('table_layout_set').at(-1)).toEqual({
        label: 'Tisch 2',
        x: 97,
        y: expect.closeTo(25, 0),
        shape: 'square',
      }),
    );
    const stored = callsOf('table_layout_set').at(-1)!;

    await harness().open();
    await page().locator('.bar').getByRole('button', { name: 'Tische' }).click();
    await page().locator('.plan').waitFor();
    expect([await place(1), await place(2)]).toEqual(['12% 16%', `97% ${stored.y}%`]);
    expect(await tile(1).getAttribute('class')).toContain('round');

    await click('Anordnen');
    await click('Zurücksetzen');
    await waitFor(async () => expect(await place(2)).toBe('31% 16%'));
    expect(await tile(1).getAttribute('class')).not.toContain('round');
    expect(harness().names()).toContain('table_layout_reset');

    // The list ends arranging; back on the plan it is not arranged.
    await click('Liste');
    expect(await page().locator('.table-grid .table-tile').count()).toBe(6);
    await click('Plan');
    await (await button('Anordnen')).waitFor();
    expect(await page().locator('.table-tile.arranging').count()).toBe(0);
  });
});
