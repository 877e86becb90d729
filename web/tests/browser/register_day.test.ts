// A whole day at the till of a small café, against the real back end: every
// way of paying the register offers, the voucher panel, the recent receipts
// and the day figures after each step.

import { describe, expect, it } from 'vitest';
import { harness, page, textOf, useBrowser } from './setup';
import {
  booked,
  bookedReceipt,
  bookings,
  category,
  click,
  due,
  eur,
  expectFigures,
  openTill,
  rows,
  seedCafe,
  tap,
  tapWithOptions,
  ticketLines,
} from './till';

useBrowser();

describe('a day at the till', () => {
  it('sells, splits, redeems, cancels and keeps the figures', { timeout: 240_000 }, async () => {
    const h = harness();
    const menu = await seedCafe();
    const maria = (await h.seed('save_customer', {
      id: null,
      name: 'Maria Berger',
      phone: '0171 555',
      email: '',
      note: '',
      loyaltyPoints: 250,
    })) as string;
    await openTill();
    let revenue = 0;
    let count = 0;
    expect(await textOf('.recent')).toContain('Noch keine Bons.');
    await expectFigures(0, 0);

    // --- First guest: two espressi and two lattes, the same options tapped in another order.
    await tap('Espresso', 2);
    await tapWithOptions('Latte', ['Hafermilch', 'Sirup']);
    await tapWithOptions('Latte', ['Sirup', 'Hafermilch']);
    expect(await ticketLines()).toEqual([
      `2 × Espresso = ${eur(500)}`,
      `2 × Latte (Hafermilch, Sirup) = ${eur(860)}`,
    ]);
    expect(await due()).toBe(eur(1360));
    expect(await textOf('.bon .sum')).toContain('4 Artikel');

    // Cash: too little first, then a quick amount.
    await click('Bar');
    expect(await page().locator('.quick .qb').allInnerTexts()).toEqual([
      'passend',
      eur(2000),
      eur(5000),
      eur(10000),
    ]);
    await page().getByPlaceholder('13,60').fill('10');
    expect(await textOf('.warn')).toBe(`Betrag zu niedrig (${eur(360)} fehlen).`);
    expect(await page().getByRole('button', { name: 'Bar kassieren' }).isDisabled()).toBe(true);
    await page().locator('.quick .qb', { hasText: '20,00' }).click();
    expect(await textOf('.change')).toContain(eur(640));
    await click('Bar kassieren');
    let receipt = await bookedReceipt();
    expect(bookings()[0].args).toEqual({
      lines: [
        { item_id: menu.espresso, qty: 2, option_ids: [], course: 1 },
        {
          item_id: menu.latte,
          qty: 2,
          option_ids: [menu.milk.Hafermilch, expect.any(String)],
          course: 1,
        },
      ],
      payments: [{ method: 'cash', amount_cents: 1360, given_cents: 2000, voucher_code: null }],
      dineIn: true,
      tableLabel: null,
      discountCents: 0,
      tipCents: 0,
      customer: null,
    });
    expect(receipt).toEqual({ no: booked(0).receipt_no, total: eur(1360) });
    revenue += 1360;
    count += 1;
    await expectFigures(revenue, count);

    // --- Second guest, take-away: percent discount, tip, loyal customer redeems one block, card.
    await click('Außer Haus');
    await tap('Espresso', 4);
    await category('Speisen');
    // not-for-sale items hide
    expect(await page().locator('.tile').allInnerTexts()).toEqual([`Croissant\n${eur(220)}`]);
    await tap('Croissant');
    // a new line ends the last receipt's box
    expect(await page().locator('.receipt-ok').count()).toBe(0);
    await page().getByPlaceholder('0', { exact: true }).fill('10');
    expect(await page().getByPlaceholder('0,00').first().isDisabled()).toBe(true);
    await page().getByPlaceholder('0,00').nth(1).fill('1');
    await page().getByRole('button', { name: 'Kunde zuordnen (Treuepunkte)' }).click();
    await page().getByPlaceholder('Name oder Telefon …').fill('555');
    await page().locator('.cust-list button', { hasText: 'Maria Berger' }).click();
    expect(await page().locator('.cust-chip').textContent()).toContain('Maria Berger · 250 P');
    await page().getByTitle('100 Punkte als 5 € Rabatt einlösen').click();
    expect(await page().locator('.cust-chip').textContent()).toContain('Maria Berger · 150 P');
    expect(await rows('.calc > div')).toEqual([
      `Zwischensumme | ${eur(1220)}`,
      `Rabatt | −${eur(122)}`,
      `Punkte-Rabatt (100 P) | −${eur(500)}`,
      `Trinkgeld | +${eur(100)}`,
    ]);
    expect(await due()).toBe(eur(698));
    await click('Karte');
    receipt = await bookedReceipt();
    expect(bookings()[1].args).toMatchObject({
      payments: [{ method: 'card', amount_cents: 698, given_cents: 0, voucher_code: null }],
      dineIn: false,
      discountCents: 122,
      tipCents: 100,
      customer: { id: maria, redeem_points: 100 },
    });
    expect(receipt.total).toBe(eur(booked(1).total_cents));
    revenue += booked(1).total_cents;
    count += 1;
    await expectFigures(revenue, count);
    await click('Im Haus');
    // The payment inputs went with the booking.
    await category('Getränke');
    await tap('Espresso');
    expect(await page().getByPlaceholder('0', { exact: true }).inputValue()).toBe('');
    expect(await page().locator('.cust-chip').count()).toBe(0);
    await click('Bon leeren');
    expect(await textOf('.bon')).toContain('Artikel antippen, um zu bonieren.');

    // --- A voucher of 20 € is sold at the voucher panel and checked.
    await click('Gutschein');
    const amount = page().getByPlaceholder('25,00');
    // Below the minimum, or no number (however Number() would read it): the buttons stay disabled.
    for (const text of ['0,99', '1e3', '0x64', '25,OO']) {
      await amount.fill(text);
      expect(await page().getByRole('button', { name: 'Bar verkaufen' }).isDisabled()).toBe(true);
    }
    await amount.fill('0,99');
    await amount.fill('20');
    await click('Bar verkaufen');
    await page().locator('.app .msg').waitFor();
    const sale = harness().lastReply('sell_voucher') as {
      ok: { code: string; receipt: { total_cents: number } };
    };
    const code = sale.ok.code;
    expect(await textOf('.app .msg')).toBe(
      `Gutschein ${code} über ${eur(2000)} verkauft — Code steht auf dem Bon.`,
    );
    expect((await bookedReceipt()).total).toBe(eur(2000));
    expect(await amount.inputValue()).toBe('');
    revenue += sale.ok.receipt.total_cents;
    count += 1;
    await expectFigures(revenue, count);
    await page().locator('.voucher-box').getByPlaceholder('GS-XXXX-XXXX').fill(code.toLowerCase());
    await page().locator('.voucher-box').getByRole('button', { name: 'Prüfen' }).click();
    await page().locator('.check-result').waitFor();
    expect(await textOf('.check-result')).toBe(`${code} — Guthaben ${eur(2000)} von ${eur(2000)}`);
    await click('Gutschein'); // closes the panel

    // --- The voucher covers part of 25 €: the rest is paid by card in the split.
    await tap('Espresso', 10);
    await click('Mit Gutschein zahlen');
    await page().locator('.bon').getByPlaceholder('GS-XXXX-XXXX').fill(code);
    await page().locator('.bon').getByRole('button', { name: 'Prüfen' }).click();
    await page().locator('.voucher-info').waitFor();
    expect(await textOf('.voucher-info')).toBe(
      `Guthaben ${eur(2000)}\nDeckt ${eur(2000)}\n— der Rest von ${eur(500)} kommt bar oder mit Karte.`,
    );
    await click('Einlösen');
    expect(await rows('.paid-list li')).toEqual([`1. Gutschein ${code} | ${eur(2000)}`]);
    expect(await textOf('.open-row')).toContain(eur(500));
    await click('Karte');
    await bookedReceipt();
    expect(bookings()[2].args.payments).toEqual([
      { method: 'voucher', amount_cents: 2000, given_cents: 0, voucher_code: code },
      { method: 'card', amount_cents: 500, given_cents: 0, voucher_code: null },
    ]);
    revenue += 2500;
    count += 1;
    await expectFigures(revenue, count);

    // --- Three friends split 10 € by persons: 3,40 € twice, the last pays the 3,20 € left.
    await tap('Espresso', 4);
    await click('Rechnung splitten');
    await click('3 Pers.');
    expect(await textOf('.share')).toBe(`Anteil je Person: ${eur(340)}`);
    await click('Bar');
    await click('Karte');
    expect(await page().getByPlaceholder('3,20').count()).toBe(1);
    await click('Bar');
    await bookedReceipt();
    expect(bookings()[3].args.payments).toEqual([
      { method: 'cash', amount_cents: 340, given_cents: 0, voucher_code: null },
      { method: 'card', amount_cents: 340, given_cents: 0, voucher_code: null },
      { method: 'cash', amount_cents: 320, given_cents: 0, voucher_code: null },
    ]);
    revenue += 1000;
    count += 1;
    await expectFigures(revenue, count);

    // --- Split by positions: the croissant pays first, the two espressi after.
    await tap('Espresso', 2);
    await category('Speisen');
    await tap('Croissant');
    await click('Rechnung splitten');
    await click('Nach Positionen');
    const picks = page().locator('.lines.pick .pickb');
    expect(await picks.allInnerTexts()).toEqual(['0/2', '0/1']);
    await picks.nth(1).click();
    await click('Bar');
    await expect.poll(() => textOf('.app .msg')).toMatch(/^Teil-Bon/);
    expect(await textOf('.app .msg')).toBe(
      `Teil-Bon ${booked(4).receipt_no} über ${eur(220)} gebucht — Rest offen.`,
    );
    expect(bookings()[4].args).toMatchObject({ discountCents: 0, tipCents: 0, customer: null });
    expect(await ticketLines()).toEqual([`2 × Espresso = ${eur(500)}`]);
    expect(await picks.allInnerTexts()).toEqual(['0/2']);
    await picks.first().click();
    await picks.first().click();
    expect(await picks.allInnerTexts()).toEqual(['2/2']);
    await click('Karte');
    expect((await bookedReceipt()).no).toBe(booked(5).receipt_no);
    revenue += 720;
    count += 2;
    await expectFigures(revenue, count);

    // --- The recent receipts: cancel the first sale of the day.
    const first = booked(0);
    const row = page().locator('.recent li', { hasText: first.receipt_no });
    await row.getByRole('button', { name: 'stornieren' }).click();
    await page().locator('.recent .chip.storno').first().waitFor();
    const counter = harness().lastReply('storno_order') as {
      ok: { receipt_no: string; total_cents: number };
    };
    expect(await textOf('.app .msg')).toBe(
      `Bon ${first.receipt_no} storniert — Gegenbuchung ${counter.ok.receipt_no} (${eur(-1360)}).`,
    );
    const stornoRow = page().locator('.recent li', { hasText: counter.ok.receipt_no });
    expect(await stornoRow.locator('.chip').allInnerTexts()).toEqual(['STORNO']);
    expect(await stornoRow.locator('.lp.neg').innerText()).toBe(eur(-1360));
    expect(await row.locator('.chip').allInnerTexts()).toEqual(['STORNIERT']);
    expect(await row.getByRole('button', { name: 'stornieren' }).count()).toBe(0);
    expect(await stornoRow.getByRole('button', { name: 'stornieren' }).count()).toBe(0);
    revenue -= 1360;
    count += 1;
    await expectFigures(revenue, count);
    expect(
      harness()
        .names()
        .filter((n) => n === 'book_order'),
    ).toHaveLength(6);
  });
});
