// Focused cases of the till against the real back end: options, the line
// limit, discounts, cash, vouchers, points, the split's edges and what happens
// when the refresh after a booking fails.

import { describe, expect, it } from 'vitest';
import { harness, page, textOf, useBrowser } from './setup';
import {
  booked,
  bookedReceipt,
  bookings,
  click,
  due,
  eur,
  openTill,
  rows,
  seedCafe,
  seedItem,
  tap,
  tapWithOptions,
  ticketLines,
} from './till';

useBrowser();

async function seedPrices(prices: [string, number][]): Promise<void> {
  const h = harness();
  const cat = (await h.seed('save_category', { id: null, name: 'Preise' })) as string;
  for (const [name, priceCents] of prices) {
    await seedItem(cat, name, priceCents);
  }
}

async function openCategory(name: string): Promise<void> {
  await openTill();
  await page().locator('.tabs .tab', { hasText: name }).click();
}

// Clicks one element many times inside the page: far quicker than one round trip per tap.
async function clickTimes(selector: string, times: number): Promise<void> {
  await page()
    .locator(selector)
    .first()
    .evaluate((el, n) => {
      for (let i = 0; i < n; i++) (el as HTMLElement).click();
    }, times);
}

describe('options card', () => {
  it('blocks only on a required single group and prices the choice', async () => {
    await seedCafe();
    await openTill();
    await tap('Latte');
    const card = page().locator('.opt-card');
    await card.waitFor();
    expect(await card.locator('.tab-title').allInnerTexts()).toEqual([
      'MILCH · BITTE WÄHLEN',
      'EXTRAS · BELIEBIG VIELE',
    ]);
    const add = card.locator('.btn.primary');
    expect(await add.innerText()).toBe('Bitte erst wählen');
    expect(await add.isDisabled()).toBe(true);
    // a multi group never unblocks or blocks
    await card.locator('.opt-pill', { hasText: 'Sahne' }).click();
    expect(await add.isDisabled()).toBe(true);
    await card.locator('.opt-pill', { hasText: 'Hafermilch' }).click();
    expect(await add.innerText()).toBe('Hinzufügen');
    expect(await rows('.opt-card .open-row')).toEqual([`Preis | ${eur(440)}`]);
    // tapping the choice again clears it
    await card.locator('.opt-pill', { hasText: 'Hafermilch' }).click();
    expect(await add.isDisabled()).toBe(true);
    await card.locator('.opt-pill', { hasText: 'Vollmilch' }).click();
    // a single group holds one choice
    await card.locator('.opt-pill', { hasText: 'Hafermilch' }).click();
    expect(await card.locator('.opt-pill.on').allInnerTexts()).toEqual([
      `Hafermilch +${eur(50)}`,
      `Sahne +${eur(40)}`,
    ]);
    await page().mouse.click(5, 5); // outside the card: nothing is added
    await card.waitFor({ state: 'detached' });
    expect(await textOf('.bon')).toContain('Artikel antippen, um zu bonieren.');
  });

  it('a failing option load shows its text and opens nothing', async () => {
    const h = harness();
    await seedCafe();
    h.override('item_options', { err: 'Artikel nicht gefunden.' });
    await openTill();
    await tap('Latte');
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe('Artikel nicht gefunden.');
    expect(await page().locator('.opt-card').count()).toBe(0);
  });
});

describe('a line never grows beyond what the register books', () => {
  it.each([
    { way: '"+"', grow: () => page().locator('.lines .q[aria-label="mehr"]').first().click() },
    { way: 'another tap on the tile', grow: () => tap('Espresso') },
  ])('$way stops at 99 with the register’s message', async ({ grow }) => {
    await seedCafe();
    await openTill();
    await tap('Espresso');
    await clickTimes('.lines .q[aria-label="mehr"]', 98);
    expect(await ticketLines()).toEqual([`99 × Espresso = ${eur(24750)}`]);
    expect(await page().locator('.app .err').count()).toBe(0);
    await grow();
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe('Menge von „Espresso“ ist zu groß (höchstens 99).');
    expect(await ticketLines()).toEqual([`99 × Espresso = ${eur(24750)}`]);
    await click('Karte');
    await bookedReceipt(); // the register takes the 99
  });

  it('"Hinzufügen" stops at 99 too', async () => {
    await seedCafe();
    await openTill();
    await tap('Latte');
    await page().locator('.opt-pill', { hasText: 'Vollmilch' }).click();
    await click('Hinzufügen');
    await clickTimes('.lines .q[aria-label="mehr"]', 98);
    await tap('Latte');
    await page().locator('.opt-pill', { hasText: 'Vollmilch' }).click();
    await click('Hinzufügen');
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe(
      'Menge von „Latte (Vollmilch)“ ist zu groß (höchstens 99).',
    );
    expect(await ticketLines()).toEqual([`99 × Latte (Vollmilch) = ${eur(34650)}`]);
  });
});

describe('amount due', () => {
  it.each([
    { percent: '10', euro: '', tip: '', due: 1799 },
    { percent: '12,5', euro: '', tip: '', due: 1749 },
    { percent: '150', euro: '', tip: '', due: 0 },
    { percent: '-5', euro: '', tip: '', due: 1999 },
    { percent: '', euro: '2,50', tip: '1', due: 1849 },
    { percent: '', euro: '30', tip: '', due: 0 },
  ])(
    'discount $percent % / $euro €, tip $tip: $due',
    async ({ percent, euro, tip, due: expected }) => {
      await seedCafe();
      await seedPrices([['Frühstück', 1999]]);
      await openCategory('Preise');
      await tap('Frühstück');
      if (euro) await page().getByPlaceholder('0,00').first().fill(euro);
      if (percent) await page().getByPlaceholder('0', { exact: true }).fill(percent);
      if (tip) await page().getByPlaceholder('0,00').nth(1).fill(tip);
      expect(await page().getByPlaceholder('0,00').first().isDisabled()).toBe(percent !== '');
      expect(await due()).toBe(eur(expected));
      const voucher = page().getByRole('button', { name: 'Mit Gutschein zahlen' });
      expect(await voucher.isDisabled()).toBe(expected <= 0);
      await click('Karte'); // with nothing due, card still books a payment of 0
      await bookedReceipt();
      expect(bookings()[0].args.payments).toEqual([
        { method: 'card', amount_cents: expected, given_cents: 0, voucher_code: null },
      ]);
    },
  );
});

describe('cash pad', () => {
  it.each([
    { item: 'Toast', quick: ['passend', eur(1000), eur(2000), eur(5000)] },
    { item: 'Brunch', quick: ['passend', eur(2000), eur(5000), eur(10000)] },
    { item: 'Menü', quick: ['passend'] },
  ])('quick amounts for $item', async ({ item, quick }) => {
    await seedCafe();
    await seedPrices([
      ['Toast', 850],
      ['Brunch', 1000],
      ['Menü', 12000],
    ]);
    await openCategory('Preise');
    await tap(item);
    await click('Bar');
    expect(await page().locator('.quick .qb').allInnerTexts()).toEqual(quick);
    expect(await textOf('.change')).toContain('—');
  });

  it('an empty given field books at once as an exact payment; card with no printer prints nothing', async () => {
    const h = harness();
    await seedCafe();
    await openTill();
    await tap('Espresso');
    await click('Bar');
    await click('Bar kassieren');
    await bookedReceipt();
    expect(bookings()[0].args.payments).toEqual([
      { method: 'cash', amount_cents: 250, given_cents: 0, voucher_code: null },
    ]);
    await tap('Espresso');
    await click('Karte');
    await expect.poll(() => bookings().length).toBe(2);
    await bookedReceipt();
    expect(h.names()).not.toContain('print_receipt');
  });
});

describe('vouchers in the payment pad', () => {
  it('the second tap of a double tap on "Prüfen" does not redeem; a later tap on "Einlösen" does', async () => {
    const h = harness();
    await seedCafe();
    const sale = (await h.seed('sell_voucher', {
      amountCents: 5000,
      payments: [{ method: 'cash', amount_cents: 5000, given_cents: 0 }],
    })) as { code: string };
    await openTill();
    await tap('Espresso');
    await click('Mit Gutschein zahlen');
    await page().locator('.bon').getByPlaceholder('GS-XXXX-XXXX').fill(sale.code);
    // Both clicks land at the same spot, the second once "Einlösen" has replaced "Prüfen".
    const spot = await page().getByRole('button', { name: 'Prüfen', exact: true }).boundingBox();
    await page().mouse.click(spot!.x + spot!.width / 2, spot!.y + spot!.height / 2);
    const redeem = page().getByRole('button', { name: 'Einlösen', exact: true });
    await redeem.waitFor();
    await page().mouse.click(spot!.x + spot!.width / 2, spot!.y + spot!.height / 2);
    await page().evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(bookings()).toHaveLength(0);
    await redeem.click(); // waits until it takes taps
    await bookedReceipt();
    expect(bookings()[0].args.payments).toEqual([
      { method: 'voucher', amount_cents: 250, given_cents: 0, voucher_code: sale.code },
    ]);
  });

  it('a voucher that covers the bill books at once with one voucher payment', async () => {
    const h = harness();
    await seedCafe();
    const sale = (await h.seed('sell_voucher', {
      amountCents: 5000,
      payments: [{ method: 'cash', amount_cents: 5000, given_cents: 0 }],
    })) as { code: string };
    await openTill();
    await tap('Espresso', 2);
    await click('Mit Gutschein zahlen');
    await page().locator('.bon').getByPlaceholder('GS-XXXX-XXXX').fill(sale.code);
    await click('Prüfen');
    await page().locator('.voucher-info').waitFor();
    expect(await textOf('.voucher-info')).toBe(`Guthaben ${eur(5000)}`);
    await click('Einlösen');
    await bookedReceipt();
    expect(bookings()[0].args.payments).toEqual([
      { method: 'voucher', amount_cents: 500, given_cents: 0, voucher_code: sale.code },
    ]);
  });

  it.each([
    {
      name: 'unknown',
      prepare: async () => 'GS-0000-0000',
      text: 'Gutschein nicht gefunden — bitte den Code prüfen.',
    },
    {
      name: 'voided',
      prepare: async () => {
        const h = harness();
        const sale = (await h.seed('sell_voucher', {
          amountCents: 1000,
          payments: [{ method: 'cash', amount_cents: 1000, given_cents: 0 }],
        })) as { code: string };
        const list = (await h.seed('voucher_list')) as { id: string; code: string }[];
        await h.seed('void_voucher', { id: list.find((v) => v.code === sale.code)!.id });
        return sale.code;
      },
      text: 'Dieser Gutschein ist gesperrt/entwertet.',
    },
  ])('an $name voucher is not offered for payment', async ({ prepare, text }) => {
    await seedCafe();
    const code = await prepare();
    await openTill();
    await tap('Espresso');
    await click('Mit Gutschein zahlen');
    await page().locator('.bon').getByPlaceholder('GS-XXXX-XXXX').fill(code);
    await click('Prüfen');
    await page().locator('.bon .warn, .app .err').first().waitFor();
    expect(await page().locator('.bon .warn, .app .err').first().innerText()).toBe(text);
    expect(await page().getByRole('button', { name: 'Einlösen' }).count()).toBe(0);
  });
});

describe('loyalty points', () => {
  it('a points discount above the rest is cut on screen and refused by the register until the points stay', async () => {
    const h = harness();
    await seedCafe();
    await h.seed('save_customer', {
      id: null,
      name: 'Jonas',
      phone: '',
      email: '',
      note: '',
      loyaltyPoints: 300,
    });
    await openTill();
    await tap('Espresso', 3);
    await click('Kunde zuordnen (Treuepunkte)');
    await page().locator('.cust-list button', { hasText: 'Jonas' }).click();
    const redeem = page().getByTitle('100 Punkte als 5 € Rabatt einlösen');
    await redeem.click();
    expect(await redeem.count()).toBe(0); // 2,50 € left: no second block
    await page().locator('.lines .q[aria-label="weniger"]').first().click();
    expect(await rows('.calc .minus')).toEqual([`Punkte-Rabatt (100 P) | −${eur(500)}`]);
    await page().locator('.lines .q[aria-label="weniger"]').first().click();
    expect(await rows('.calc .minus')).toEqual([`Punkte-Rabatt (100 P) | −${eur(250)}`]);
    expect(await due()).toBe(eur(0));
    await click('Karte');
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe(
      'Der Punkte-Rabatt wäre größer als der Bon — weniger Blöcke einlösen.',
    );
    expect(await ticketLines()).toEqual([`1 × Espresso = ${eur(250)}`]); // the ticket stays
    await click('Punkte behalten');
    await click('Karte');
    await bookedReceipt();
    expect(bookings()[1].args.customer).toEqual({ id: expect.any(String), redeem_points: 0 });
  });

  it('a new customer is created from the picker and assigned', async () => {
    await seedCafe();
    await openTill();
    await tap('Espresso');
    await click('Kunde zuordnen (Treuepunkte)');
    await page().getByText('Noch keine Kunden in der Kartei.').waitFor();
    await page().getByPlaceholder('Name oder Telefon …').fill('Lena Roth');
    await click('+ Neuer Kunde');
    expect(await page().getByLabel('Name des Kunden').inputValue()).toBe('Lena Roth');
    await page().getByLabel('Telefon (optional)').fill('  ');
    await click('Anlegen & zuordnen');
    await page().locator('.cust-chip').waitFor();
    expect(await page().locator('.cust-chip').textContent()).toContain('Lena Roth · 0 P');
    const saved = harness().calls.find((c) => c.cmd === 'save_customer');
    expect(saved?.args).toEqual({
      id: null,
      name: 'Lena Roth',
      phone: '  ',
      email: '',
      note: '',
      loyaltyPoints: 0,
    });
  });
});

describe('split edges', () => {
  it('after a failed split booking the parts stay and nothing more is collected until the split is cancelled', async () => {
    const h = harness();
    await seedCafe();
    await openTill();
    await tap('Espresso', 2);
    await click('Rechnung splitten');
    h.override('book_order', { err: 'Die Zahlart „Karte“ ist in den Einstellungen deaktiviert.' });
    await page().getByPlaceholder('2,50').fill('9');
    await click('Karte'); // cut to the open rest of 5,00 €
    await page().locator('.app .err').waitFor();
    expect(h.calls.find((c) => c.cmd === 'book_order')?.args.payments).toEqual([
      { method: 'card', amount_cents: 500, given_cents: 0, voucher_code: null },
    ]);
    expect(await rows('.paid-list li')).toEqual([`1. Karte | ${eur(500)}`]);
    await click('Bar');
    await click('Karte');
    expect(h.names().filter((n) => n === 'book_order')).toHaveLength(1);
    await click('Splitten abbrechen');
    expect(await page().locator('.paid-list').count()).toBe(0);
    expect(await ticketLines()).toEqual([`2 × Espresso = ${eur(500)}`]);
  });
});

describe('a booking whose refresh fails', () => {
  it('is applied at once: receipt shown, ticket empty, the refresh’s own message, nothing booked twice', async () => {
    const h = harness();
    await seedCafe();
    await openTill();
    await tap('Espresso', 3);
    h.failNext('pos_state', 'DB nicht öffenbar: database is locked');
    await click('Karte');
    const receipt = await bookedReceipt();
    expect(receipt).toEqual({ no: booked(0).receipt_no, total: eur(750) });
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe('DB nicht öffenbar: database is locked');
    expect(await page().locator('.bon .lines li').count()).toBe(0);
    // nothing left to book again
    expect(await page().getByRole('button', { name: 'Karte' }).count()).toBe(0);
    expect(h.names().filter((n) => n === 'book_order')).toHaveLength(1);
    // The next booking's refresh lists both receipts, each once.
    await tap('Espresso');
    await click('Karte');
    await expect.poll(() => page().locator('.recent li').count()).toBe(2);
    expect(await page().locator('.recent li .mono-s').allInnerTexts()).toEqual([
      booked(1).receipt_no,
      booked(0).receipt_no,
    ]);
  });
});

describe('recent receipts', () => {
  it('a second tap where "stornieren" was cancels nothing more; a deliberate storno after a moment does', async () => {
    const h = harness();
    await seedCafe();
    await openTill();
    for (let n = 1; n <= 3; n++) {
      await tap('Espresso');
      await click('Karte');
      await expect.poll(() => page().locator('.recent li').count()).toBe(n);
    }
    const [first, middle, newest] = [booked(0), booked(1), booked(2)];
    const rowOf = (no: string) => page().locator('.recent li', { hasText: no });
    const stornoOf = (no: string) => rowOf(no).getByRole('button', { name: 'stornieren' });

    // The cash panel's buttons wait while the till is busy, as the list's links do: they
    // tell when the storno's own busy time is over.
    await click('Kassensturz');
    await page().getByRole('button', { name: 'Schicht öffnen' }).waitFor();

    // One tap on the receipt before the newest books its storno, without a question.
    await expect.poll(() => stornoOf(middle.receipt_no).isEnabled()).toBe(true);
    await stornoOf(middle.receipt_no).scrollIntoViewIfNeeded();
    const box = (await stornoOf(middle.receipt_no).boundingBox())!;
    const spot = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page().mouse.click(spot.x, spot.y);
    await page()
      .locator('.app .msg', { hasText: `Bon ${middle.receipt_no} storniert` })
      .waitFor();
    // The second tap lands at the same spot as soon as the cancellation's row has pushed
    // the rows down and the till is no longer busy: the newest sale's "stornieren" now
    // lies under the finger.
    const hit = await page().evaluate(async ({ x, y }) => {
      const deadline = Date.now() + 60_000; // only against a hang
      const settled = () =>
        document.querySelectorAll('.recent li').length === 4 &&
        !Array.from(document.querySelectorAll('button')).some(
          (b) => b.textContent === 'Schicht öffnen' && b.disabled,
        );
      while (!settled() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 5));
      const target = document.elementFromPoint(x, y)?.closest('button');
      target?.click();
      const row = target?.closest('li')?.querySelector('.mono-s')?.textContent;
      return `${row ?? '-'} ${target?.textContent ?? '-'}`;
    }, spot);
    expect(hit).toBe(`${newest.receipt_no} stornieren`);

    // A deliberate storno of another receipt goes through once the rows stayed put.
    await stornoOf(first.receipt_no).click(); // waits until the link takes taps again
    await page()
      .locator('.app .msg', { hasText: `Bon ${first.receipt_no} storniert` })
      .waitFor();
    expect(h.calls.filter((c) => c.cmd === 'storno_order').map((c) => c.args.orderUuid)).toEqual([
      middle.client_uuid,
      first.client_uuid,
    ]);
    await expect.poll(() => page().locator('.recent li').count()).toBe(5);
    expect(await rowOf(newest.receipt_no).locator('.chip').allInnerTexts()).toEqual([]);
    expect(await stornoOf(newest.receipt_no).count()).toBe(1);
  });
});

describe('the split by positions at 900 × 640', () => {
  it('shows a line’s options in full under its name, as the ticket does', async () => {
    await seedCafe();
    await page().setViewportSize({ width: 900, height: 640 });
    try {
      await openTill();
      await tapWithOptions('Latte', ['Hafermilch', 'Sirup', 'Sahne']);
      await click('Rechnung splitten');
      await click('Nach Positionen');
      const row = page().locator('.lines.pick li', { hasText: 'Latte' });
      expect(await row.locator('.ln').innerText()).toBe('Latte');
      const options = row.locator('.lopt');
      expect(await options.innerText()).toBe('Hafermilch, Sirup, Sahne');
      // Nothing of either line is cut off.
      for (const part of [row.locator('.ln'), options])
        expect(await part.evaluate((e) => e.scrollWidth <= e.clientWidth)).toBe(true);
      const [name, opts] = await Promise.all(
        [row.locator('.ln'), options].map((l) => l.boundingBox()),
      );
      expect(opts!.y).toBeGreaterThanOrEqual(name!.y + name!.height - 1);
    } finally {
      await page().setViewportSize({ width: 1280, height: 820 });
    }
  });
});
