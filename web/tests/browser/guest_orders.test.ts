// Guest orders, pickup jobs and reservations in Chromium, against the real register
// paired with the fake cloud: what the staff click, what the register stores and what
// the cloud is told.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { FakeCloud, type LoggedRequest } from './fake_cloud';
import { gotoWhenServing } from './limits';
import { harness, page, useBrowser, waitFor } from './setup';
import { booked, bookedReceipt, bookings, click, eur, seedCafe, tap, ticketLines } from './till';

const TOKEN = 'token-1'; // the fake cloud's device token

let cloud: FakeCloud;

describe('guest orders, jobs and reservations', () => {
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  afterAll(async () => {
    await cloud?.stop();
  });
  useBrowser(() => ({ cloudUrl: cloud.url }));
  beforeEach(async () => {
    await cloud.reset();
  });

  // Pairs the register the way an older version left it: venue and token in the
  // settings table (the test host has no keyring, so the token stays there).
  function pair(): void {
    const db = path.join(harness().backend.dataHome, 'de.wenu.kasse', 'wenukasse.sqlite');
    execFileSync('python3', [
      '-c',
      'import sqlite3, sys\n' +
        'c = sqlite3.connect(sys.argv[1])\n' +
        'c.executemany("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, ?)", ' +
        '[("venue_id", "venue-1"), ("device_token", sys.argv[2])])\n' +
        'c.commit()',
      db,
      TOKEN,
    ]);
  }

  async function openPaired(
    guests: Record<string, unknown>,
    settings: Record<string, unknown> = {},
  ) {
    const menu = await seedCafe(settings);
    await cloud.setState(guests);
    pair();
    await harness().open();
    await page().locator('.app .bar h1').waitFor();
    // A paired register syncs once at start, its buttons off meanwhile: a click then is lost.
    await waitFor(() => expect(harness().names()).toContain('sync_now'));
    await harness().settled();
    return menu;
  }

  const headerButton = (label: RegExp) =>
    page().locator('.bar .actions button', { hasText: label });
  const panel = (heading: string) =>
    page().locator('.printer-box', { has: page().getByRole('heading', { name: heading }) });

  // The actions the register sent on guest orders and reservations (no list fetches, no sync).
  async function actions(): Promise<string[]> {
    const log: LoggedRequest[] = await cloud.log();
    return log
      .filter(
        (r) => r.method === 'POST' && /^\/api\/pos\/(guest-orders|reservations)$/.test(r.target),
      )
      .map((r) => {
        const auth = r.headers.find(([name]) => name.toLowerCase() === 'authorization')?.[1];
        return `${r.target} ${auth} ${r.body}`;
      });
  }

  const info = (p: Page) => p.locator('.msg').innerText();

  it('takes a QR order onto its table: the tab and the kitchen display have it', async () => {
    // Table 2 orders two espressos; the cloud knows the menu item only in the second version.
    const tableOrder = (itemId: string | null, note: string | null) => ({
      guest_orders: [
        {
          id: 'q1',
          orderType: 'table',
          tableLabel: 'Tisch 2',
          createdAt: '2026-05-04T12:05:00+00:00',
          totalCents: 500,
          note,
          items: [{ itemId, name: 'Espresso', qty: 2 }],
        },
      ],
    });
    const menu = await openPaired(tableOrder(null, 'ohne Zucker'), {
      table_count: 4,
      kds_enabled: true,
    });
    await waitFor(async () => expect(await headerButton(/^Bestellungen \(1\)$/).count()).toBe(1));
    await headerButton(/^Bestellungen/).click();
    const orders = panel('QR-Bestellungen');
    expect(await orders.locator('.guest-entry').innerText()).toContain(
      '2× Espresso — „ohne Zucker“',
    );
    await orders.getByRole('button', { name: 'Übernehmen' }).click();
    await waitFor(async () =>
      expect(await page().locator('.err').innerText()).toBe(
        'Nicht übernommen — ohne Artikel der Karte: Espresso. Erst im Web korrigieren oder die Bestellung ablehnen.',
      ),
    );
    expect(await actions()).toEqual([]);

    await cloud.setState(tableOrder(menu.espresso, null));
    await headerButton(/^Bestellungen/).click(); // closes the panel, fetches again
    await headerButton(/^Bestellungen/).click();
    await waitFor(async () =>
      expect(await orders.locator('.guest-entry').innerText()).not.toContain('Zucker'),
    );
    await orders.getByRole('button', { name: 'Übernehmen' }).click();
    await waitFor(async () =>
      expect(await info(page())).toBe('Bestellung auf Tisch 2 übernommen — Küche hat das Ticket.'),
    );
    await waitFor(async () =>
      expect(await orders.innerText()).toContain('Keine offenen Bestellungen.'),
    );
    expect(await actions()).toEqual([
      `/api/pos/guest-orders Bearer ${TOKEN} {"action":"accept","id":"q1"}`,
    ]);

    const tab = (await harness().seed('tab_detail', { tableLabel: 'Tisch 2' })) as {
      items: { name: string; qty: number }[];
    };
    expect(tab.items.map((i) => `${i.qty} × ${i.name}`)).toEqual(['2 × Espresso']);

    const kitchen = await page().context().newPage();
    try {
      await gotoWhenServing(kitchen, 'http://127.0.0.1:8420/');
      const card = kitchen.locator('.card');
      await expect.poll(() => card.count()).toBe(1);
      expect(await card.locator('.source').innerText()).toBe('Tisch 2 · Runde 1');
      expect(await card.innerText()).toContain('2× Espresso');
    } finally {
      await kitchen.close();
    }
  }, 40_000);

  it('cashes a pickup job through the ticket and reports it done', async () => {
    await openPaired({
      guest_orders: [
        {
          id: 'p1',
          orderType: 'pickup',
          contactName: 'Anna',
          wishedTime: '18:30',
          createdAt: '2026-05-04T12:05:00+00:00',
          totalCents: 720,
          items: [
            { name: ' croissant', qty: 2 },
            { itemId: 'gone', name: 'Espresso', qty: 1 },
            { name: 'Tiramisu', qty: 1 },
          ],
        },
      ],
    });
    await waitFor(async () => expect(await headerButton(/^Bestellungen \(1\)$/).count()).toBe(1));
    await headerButton(/^Bestellungen/).click();
    await panel('QR-Bestellungen').getByRole('button', { name: 'Übernehmen' }).click();
    await waitFor(async () =>
      expect(await info(page())).toBe(
        'Abholung übernommen — Küche hat das Ticket, kassiert wird bei Übergabe.',
      ),
    );
    await waitFor(async () => expect(await headerButton(/^Abholung \(1\)$/).count()).toBe(1));
    await headerButton(/^Abholung/).click();
    const jobs = panel('Abholung & Lieferung');
    expect(await jobs.locator('.guest-entry b').innerText()).toBe('🛍️ Abholung · Anna');

    await jobs.getByRole('button', { name: 'Kassieren' }).click();
    expect(await info(page())).toBe('Abholung · Anna liegt im Bon (außer Haus) — jetzt kassieren.');
    expect(await page().locator('.err').innerText()).toBe(
      'Nicht mehr in der Karte — bitte manuell dazu bonieren: Tiramisu',
    );
    expect(await ticketLines()).toEqual([
      `2 × Croissant = ${eur(440)}`,
      `1 × Espresso = ${eur(250)}`,
    ]);
    expect(await jobs.count()).toBe(0);

    await click('Karte');
    await waitFor(() => expect(harness().names()).toContain('guest_job_done'));
    await waitFor(async () => expect(await harness().seed('guest_jobs')).toEqual([]));
    const booking = harness().calls.find((c) => c.cmd === 'book_order');
    expect(booking?.args).toMatchObject({ dineIn: false, guestJobId: 'p1' });
    expect(harness().calls.find((c) => c.cmd === 'guest_job_done')?.args).toEqual({ id: 'p1' });
    await waitFor(async () =>
      expect(await actions()).toEqual([
        `/api/pos/guest-orders Bearer ${TOKEN} {"action":"accept","id":"p1"}`,
        `/api/pos/guest-orders Bearer ${TOKEN} {"action":"done","id":"p1"}`,
      ]),
    );
    await waitFor(async () => expect(await headerButton(/^Abholung$/).count()).toBe(1));
  });

  // "Lena" ordered a croissant and two espressi by name only; staff add a third espresso
  // and the ticket is paid in two picks of the split by positions.
  it('finishes a job paid by picks once, with the last pick, and cooks each item once', async () => {
    await openPaired(
      {
        guest_orders: [
          {
            id: 'p3',
            orderType: 'pickup',
            contactName: 'Lena',
            createdAt: '2026-05-04T12:05:00+00:00',
            totalCents: 720,
            items: [
              { name: 'croissant ', qty: 1 },
              { name: 'ESPRESSO', qty: 2 },
            ],
          },
        ],
      },
      { kds_enabled: true },
    );
    await waitFor(async () => expect(await headerButton(/^Bestellungen \(1\)$/).count()).toBe(1));
    await headerButton(/^Bestellungen/).click();
    await panel('QR-Bestellungen').getByRole('button', { name: 'Übernehmen' }).click();
    await waitFor(async () => expect(await headerButton(/^Abholung \(1\)$/).count()).toBe(1));
    await headerButton(/^Abholung/).click();
    await panel('Abholung & Lieferung').getByRole('button', { name: 'Kassieren' }).click();
    await tap('Espresso');
    expect(await ticketLines()).toEqual([
      `1 × Croissant = ${eur(220)}`,
      `3 × Espresso = ${eur(750)}`,
    ]);
    const dineIn = page().locator('.seg .segb.on', { hasText: /^(Im|Außer) Haus$/ });
    expect(await dineIn.innerText()).toBe('Außer Haus');

    await click('Rechnung splitten');
    await click('Nach Positionen');
    const picks = page().locator('.lines.pick .pickb');
    await picks.nth(0).click();
    await picks.nth(1).click();
    await click('Bar');
    await expect.poll(() => info(page())).toMatch(/^Teil-Bon .* Rest offen\.$/);
    // Paid in part: the job stays open and being cashed.
    expect(harness().names()).not.toContain('guest_job_done');
    expect(await dineIn.innerText()).toBe('Außer Haus');
    expect(await headerButton(/^Abholung \(1\)$/).count()).toBe(1);

    await picks.first().click();
    await picks.first().click();
    await click('Karte');
    await bookedReceipt();
    await waitFor(async () => expect(await harness().seed('guest_jobs')).toEqual([]));
    expect(
      harness()
        .calls.filter((c) => c.cmd === 'guest_job_done')
        .map((c) => c.args),
    ).toEqual([{ id: 'p3' }]);
    expect(bookings().map((b) => b.args.guestJobId)).toEqual(['p3', 'p3']);
    expect(await dineIn.innerText()).toBe('Im Haus');
    await waitFor(async () => expect(await headerButton(/^Abholung$/).count()).toBe(1));
    await waitFor(async () =>
      expect(await actions()).toEqual([
        `/api/pos/guest-orders Bearer ${TOKEN} {"action":"accept","id":"p3"}`,
        `/api/pos/guest-orders Bearer ${TOKEN} {"action":"done","id":"p3"}`,
      ]),
    );

    // The kitchen got the job's items when it was taken over, and only the added espresso
    // with the second part.
    const kitchen = await page().context().newPage();
    try {
      await gotoWhenServing(kitchen, 'http://127.0.0.1:8420/');
      const tickets = (await kitchen.evaluate(() =>
        fetch('/api/tickets').then((r) => r.json()),
      )) as {
        source: string;
        items: { name: string; qty: number }[];
      }[];
      expect(
        tickets.map((t) => `${t.source}: ${t.items.map((i) => `${i.qty}× ${i.name}`).join(', ')}`),
      ).toEqual([
        'Abholung Lena: 1× croissant , 2× ESPRESSO',
        `Bon ${booked(1).receipt_no}: 1× Espresso`,
      ]);
    } finally {
      await kitchen.close();
    }
  }, 40_000);

  // The ticket pane at a chosen table: its head, and the rows of its tab.
  const tile = (n: number) =>
    page().locator('.table-tile', {
      has: page().locator('.tname', { hasText: new RegExp(`^${n}$`) }),
    });
  async function chooseTable(n: number): Promise<void> {
    await headerButton(/^Tische/).click();
    await tile(n).click();
    await waitFor(async () =>
      expect(await page().locator('.bon-head').first().innerText()).toContain(`Tisch ${n}`),
    );
  }
  const tabRows = () =>
    page()
      .locator('.tab-lines li')
      .evaluateAll((lis) =>
        lis.map(
          (li) =>
            `${li.querySelector('.qty')?.textContent} × ${li.querySelector('.ln')?.textContent}`,
        ),
      );

  it('lays a QR order taken over onto the chosen table on its open tab at once', async () => {
    const menu = await seedCafe({ table_count: 4, kds_enabled: true });
    await harness().seed('tab_add_round', {
      tableLabel: 'Tisch 2',
      lines: [{ item_id: menu.espresso, qty: 1 }],
    });
    await cloud.setState({
      guest_orders: [
        {
          id: 'q2',
          orderType: 'table',
          tableLabel: 'Tisch 2',
          createdAt: '2026-05-04T12:05:00+00:00',
          totalCents: 500,
          items: [{ itemId: menu.espresso, name: 'Espresso', qty: 2 }],
        },
      ],
    });
    pair();
    await harness().open();
    await page().locator('.app .bar h1').waitFor();
    await chooseTable(2);
    await waitFor(async () => expect(await tabRows()).toEqual(['1 × Espresso']));

    await waitFor(async () => expect(await headerButton(/^Bestellungen \(1\)$/).count()).toBe(1));
    await headerButton(/^Bestellungen/).click();
    await panel('QR-Bestellungen').getByRole('button', { name: 'Übernehmen' }).click();
    await waitFor(async () =>
      expect(await info(page())).toBe('Bestellung auf Tisch 2 übernommen — Küche hat das Ticket.'),
    );
    // No new choice of the table: the pane shows the guest's round on the tab.
    await waitFor(async () => expect(await tabRows()).toEqual(['1 × Espresso', '2 × Espresso']));
    expect(await page().locator('.tab-title').textContent()).toBe('Auf dem Tisch · 2 Runden');
    expect(await page().locator('.bon-head').first().innerText()).toContain('Tisch 2');
    // The tile shows the tab's new total.
    await headerButton(/^Tische/).click();
    expect(await tile(2).locator('.tsum').innerText()).toBe(eur(750));
  });

  it('refuses to cash a job while a table is chosen', async () => {
    await openPaired(
      {
        guest_orders: [
          {
            id: 'p2',
            orderType: 'pickup',
            contactName: 'Ben',
            items: [{ name: 'Croissant', qty: 1 }],
          },
        ],
      },
      { table_count: 4 },
    );
    await harness().seed('guest_order_accept_job', {
      order: {
        id: 'p2',
        kind: 'pickup',
        contact_name: 'Ben',
        items: [{ name: 'Croissant', qty: 1 }],
      },
    });
    await chooseTable(1);
    await headerButton(/^Abholung/).click();
    const jobs = panel('Abholung & Lieferung');
    await jobs.getByRole('button', { name: 'Kassieren' }).click();
    expect(await page().locator('.err').innerText()).toBe(
      'Erst den offenen Bon abschließen oder leeren — dann kassieren.',
    );
    expect(await ticketLines()).toEqual([]);
    expect(await jobs.count()).toBe(1);
    expect(await page().locator('.bon-head').first().innerText()).toContain('Tisch 1');

    // Once the table is left the same job goes into the ticket.
    await page().getByRole('button', { name: 'Tisch verlassen' }).click();
    await jobs.getByRole('button', { name: 'Kassieren' }).click();
    expect(await ticketLines()).toEqual([`1 × Croissant = ${eur(220)}`]);
    expect(await info(page())).toBe('Abholung · Ben liegt im Bon (außer Haus) — jetzt kassieren.');
  });

  it('marks the tiles of reserved tables with the earliest open reservation', async () => {
    const reservation = (
      id: string,
      resTime: string,
      guestName: string,
      partySize: number,
      more: object,
    ) => ({
      id,
      resTime,
      guestName,
      partySize,
      status: 'confirmed',
      guestPhone: '0171',
      ...more,
    });
    await openPaired(
      {
        reservations: [
          reservation('r1', '19:30', 'Berg', 4, { tableLabel: 'Tisch 3' }),
          reservation('r2', '18:00', 'Adler', 2, { tableLabel: 'Tisch 3', status: 'requested' }),
          reservation('r3', '17:00', 'Sitzt', 2, { tableLabel: 'Tisch 3', status: 'seated' }),
          reservation('r4', '20:15', 'Cramer', 6, { tableLabel: 'Tisch 1' }),
          reservation('r5', '12:00', 'Ohne Tisch', 1, {}),
        ],
      },
      { table_count: 4 },
    );
    await waitFor(async () => expect(await headerButton(/^Reservierungen \(5\)$/).count()).toBe(1));
    await headerButton(/^Tische/).click();
    const badges = () =>
      page()
        .locator('.table-tile')
        .evaluateAll((tiles) =>
          tiles.map((t) => {
            const badge = t.querySelector('.tres');
            return `${t.querySelector('.tname')?.textContent}: ${badge ? `${badge.textContent} [${badge.getAttribute('title')}]` : '-'}`;
          }),
        );
    expect(await badges()).toEqual([
      '1: 🕐 20:15 [20:15 Cramer (6 Pers.)]',
      '2: -',
      '3: 🕐 18:00 +1 [18:00 Adler (2 Pers.) · 19:30 Berg (4 Pers.)]',
      '4: -',
    ]);

    // Adler arrives: the badge moves on to the next open reservation of table 3.
    await headerButton(/^Reservierungen/).click();
    await panel('Reservierungen heute')
      .locator('.guest-entry', { hasText: 'Adler' })
      .getByRole('button', { name: 'Ist da' })
      .click();
    await waitFor(async () =>
      expect((await badges())[2]).toBe('3: 🕐 19:30 [19:30 Berg (4 Pers.)]'),
    );

    // Open boxes stack in one fixed order, whatever order they were opened in.
    for (const name of [/^Kassensturz/, /^Gutschein/, /^Abholung/, /^Bestellungen/])
      await headerButton(name).click();
    expect(await page().locator('.printer-box h3').allTextContents()).toEqual([
      'QR-Bestellungen',
      'Abholung & Lieferung',
      'Gutschein verkaufen',
      'Guthaben prüfen',
      'Reservierungen heute',
      'Tische',
      'Kassensturz',
    ]);
  });

  it('ticks a reservation off as arrived', async () => {
    await openPaired({
      reservations: [
        {
          id: 'r1',
          resTime: '19:00',
          guestName: 'Familie Berg',
          partySize: 4,
          tableLabel: 'Tisch 3',
          status: 'requested',
          guestPhone: '0171 22',
          note: 'Kinderstuhl',
        },
      ],
    });
    await waitFor(async () => expect(await headerButton(/^Reservierungen \(1\)$/).count()).toBe(1));
    await headerButton(/^Reservierungen/).click();
    const list = panel('Reservierungen heute');
    const entry = list.locator('.guest-entry');
    expect(await entry.innerText()).toContain('19:00 · Familie Berg');
    expect(await entry.innerText()).toContain('📞 0171 22 · „Kinderstuhl“');
    expect(await entry.locator('.chip').allTextContents()).toEqual(['🪑 Tisch 3', 'unbestätigt']);

    await list.getByRole('button', { name: 'Ist da' }).click();
    await waitFor(async () =>
      expect(await info(page())).toBe('Familie Berg ist da — Reservierung abgehakt.'),
    );
    await waitFor(async () =>
      expect(await entry.locator('.chip').allTextContents()).toEqual(['🪑 Tisch 3', 'ist da']),
    );
    expect(await list.getByRole('button', { name: 'Ist da' }).count()).toBe(0);
    expect(await actions()).toEqual([
      `/api/pos/reservations Bearer ${TOKEN} {"action":"arrived","id":"r1"}`,
    ]);
    // Seated guests leave the header button faint but still counted.
    expect(await headerButton(/^Reservierungen \(1\)$/).getAttribute('class')).toBe('btn ghost');
  });
});
