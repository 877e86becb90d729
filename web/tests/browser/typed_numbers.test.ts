// A typed mistake in a number field is refused with its text: nothing is sent,
// the fields keep what was typed, and the live displays read as they did. One
// field of each kind, against the real back end.

import { describe, expect, it } from 'vitest';
import { button, clickAndWait, commandCalls, openSettings } from './office';
import { harness, page, seedStandalone, textOf, useBrowser } from './setup';
import { bookings, click, due, eur, openTill, seedCafe, tap } from './till';

useBrowser();

const refusal = (text: string) => `Keine gültige Zahl: „${text}“.`;

// Texts that a number field must refuse, with the trimmed text the error line quotes.
const NO_NUMBERS: [string, string][] = [
  ['2,5O', '2,5O'], // a letter O for the zero
  ['abc', 'abc'],
  ['1.23,45', '1.23,45'], // thousands points only in groups of three
  ['1e3', '1e3'],
  ['0x10', '0x10'],
  ['Infinity', 'Infinity'],
  ['  12 €  ', '12 €'],
  ['3,', '3,'],
];

const settingsError = () => page().locator('.settings > .err');
const field = (name: string) => page().getByLabel(name, { exact: true });

describe('the back office', () => {
  it('refuses every text of the table as an item price and saves a valid one', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    const cat = await h.seed('save_category', { id: null, name: 'Getränke' });
    await openSettings();
    await page()
      .locator('.set-cat', { hasText: 'Getränke' })
      .getByRole('button', { name: '+ Artikel' })
      .click();
    await page().getByPlaceholder('z. B. Cola 0,33 l').fill('Cola');
    for (const [typed, shown] of NO_NUMBERS) {
      await page().getByPlaceholder('0,00').fill(typed);
      await button('Anlegen').click();
      await settingsError()
        .filter({ hasText: refusal(shown) })
        .waitFor();
      expect(await textOf('.settings > .err')).toBe(refusal(shown));
      expect(await page().getByPlaceholder('0,00').inputValue()).toBe(typed);
      expect(await page().getByPlaceholder('z. B. Cola 0,33 l').inputValue()).toBe('Cola');
    }
    expect(commandCalls('save_item')).toHaveLength(0);
    await page().getByPlaceholder('0,00').fill(' 1.003,5 '); // a German thousands point
    await clickAndWait(button('Anlegen'), 'Artikel angelegt.');
    expect(commandCalls('save_item')[0].args).toMatchObject({
      categoryId: cat,
      name: 'Cola',
      priceCents: 100350,
    });
    expect(await settingsError().count()).toBe(0);
  });

  it('refuses a signed price difference that is no number and takes the typographic minus', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    const cat = await h.seed('save_category', { id: null, name: 'Speisen' });
    const item = await h.seed('save_item', {
      id: null,
      categoryId: cat,
      name: 'Pizza',
      priceCents: 900,
      taxRate: 7,
      available: true,
    });
    await h.seed('save_option_group', {
      id: null,
      itemId: item,
      name: 'Größe',
      kind: 'single',
      required: false,
    });
    await openSettings();
    await page()
      .locator('.set-item', { hasText: 'Pizza' })
      .getByRole('button', { name: 'Optionen' })
      .click();
    await button('+ Option').click();
    await page().getByPlaceholder('z. B. groß / Extra Käse').fill('klein');
    await field('Aufpreis € (± möglich)').fill('-2,0O');
    await button('Anlegen').click();
    await settingsError()
      .filter({ hasText: refusal('-2,0O') })
      .waitFor();
    expect(commandCalls('save_option')).toHaveLength(0);
    await field('Aufpreis € (± möglich)').fill('\u22122,00');
    await clickAndWait(button('Anlegen'), 'Option angelegt.');
    expect(commandCalls('save_option')[0].args).toMatchObject({
      name: 'klein',
      priceDeltaCents: -200,
    });
  });

  it('refuses stock texts that are no number, keeps blanks as not kept, and refuses a movement', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.seed('save_ingredient', {
      id: null,
      name: 'Mehl',
      unit: 'g',
      packSize: 1000,
      packPriceCents: 89,
      stock: 500,
      lowStock: null,
      supplierId: null,
      reorderTarget: null,
    });
    await openSettings('Waren');
    await button('+ Zutat').click();
    await field('Zutat').fill('Butter');
    for (const [label, typed] of [
      ['Bestand (g, optional)', 'abc'],
      ['Warnung ab (g)', '1e2'],
      ['Zielbestand (g, optional)', '5 kg'],
      ['Packungspreis €', '1,2O'],
    ]) {
      await field(label).fill(typed);
      await button('Anlegen').click();
      await settingsError()
        .filter({ hasText: refusal(typed) })
        .waitFor();
      await field(label).fill('  ');
    }
    expect(commandCalls('save_ingredient')).toHaveLength(0);
    await clickAndWait(button('Anlegen'), 'Zutat angelegt.');
    expect(commandCalls('save_ingredient')[0].args).toMatchObject({
      name: 'Butter',
      packPriceCents: 0,
      stock: null,
      lowStock: null,
      reorderTarget: null,
    });

    await page()
      .locator('.set-item', { hasText: 'Mehl' })
      .getByRole('button', { name: 'Zugang' })
      .click();
    await field('Menge (g)').fill('1.00,5');
    await button('Buchen').click();
    await settingsError()
      .filter({ hasText: refusal('1.00,5') })
      .waitFor();
    expect(commandCalls('inventory_adjust')).toHaveLength(0);
    expect(await field('Menge (g)').inputValue()).toBe('1.00,5');
  });

  it('reads points with a decimal comma and refuses points that are no number', async () => {
    await openSettings('Kunden');
    await button('+ Kunde').click();
    await page().getByLabel('Name').fill('Zora');
    await field('Treuepunkte').fill('12 P');
    await button('Anlegen').click();
    await settingsError()
      .filter({ hasText: refusal('12 P') })
      .waitFor();
    expect(commandCalls('save_customer')).toHaveLength(0);
    await field('Treuepunkte').fill('12,6');
    await clickAndWait(button('Anlegen'), 'Kunde angelegt.');
    expect(commandCalls('save_customer')[0].args.loyaltyPoints).toBe(13);
  });
});

describe('the register', () => {
  it('refuses a discount, a given amount and a split amount that are no number, with the live sums unchanged', async () => {
    await seedCafe();
    await openTill();
    await tap('Espresso', 2);
    const appError = () => page().locator('.app .err');

    // "Rabatt %": the total keeps its reading (no discount) while the payment is refused.
    await page().getByPlaceholder('0', { exact: true }).fill('zehn');
    expect(await due()).toBe(eur(500));
    await click('Karte');
    await appError()
      .filter({ hasText: refusal('zehn') })
      .waitFor();
    expect(bookings()).toHaveLength(0);
    expect(await page().getByPlaceholder('0', { exact: true }).inputValue()).toBe('zehn');
    await page().getByPlaceholder('0', { exact: true }).fill('');

    // The split amount: no part is collected.
    await click('Rechnung splitten');
    await page().getByLabel('Betrag (leer = Anteil)').fill('2,5O');
    await click('Bar');
    await appError()
      .filter({ hasText: refusal('2,5O') })
      .waitFor();
    expect(await page().locator('.paid-list li').count()).toBe(0);
    await click('Splitten abbrechen');

    // "Gegeben": no change shown for the unreadable text, and no cash payment booked.
    await click('Bar');
    await page().getByLabel('Gegeben').fill('abc');
    expect(await textOf('.change')).toContain('—');
    await click('Bar kassieren');
    await appError()
      .filter({ hasText: refusal('abc') })
      .waitFor();
    expect(bookings()).toHaveLength(0);
    expect(await page().getByLabel('Gegeben').inputValue()).toBe('abc');
    await page().getByLabel('Gegeben').fill('  ');
    await click('Bar kassieren'); // blanks: an exact payment, as an empty field books
    await expect.poll(() => bookings().length).toBe(1);
    expect(bookings()[0].args.payments).toEqual([
      { method: 'cash', amount_cents: 500, given_cents: 0, voucher_code: null },
    ]);
  });

  it('shows the number rule at the discount and tip fields while a text breaks it', async () => {
    await seedCafe();
    await openTill();
    await tap('Espresso', 2);
    const note = page().locator('.extras .warn');
    for (const name of ['Rabatt %', 'Rabatt €', 'Trinkgeld €']) {
      const input = page().locator('.extras').getByLabel(name, { exact: true });
      await input.fill('zwei');
      await note.filter({ hasText: refusal('zwei') }).waitFor();
      expect(await input.getAttribute('aria-invalid')).toBe('true');
      expect(await due()).toBe(eur(500)); // the live total reads as before
      await input.fill('1,50');
      await note.waitFor({ state: 'detached' });
      expect(await input.getAttribute('aria-invalid')).toBeNull();
      await input.fill('');
    }
  });

  it('refuses a float and a denomination count that are no number; "Gezählt" shows the refusal', async () => {
    await seedStandalone('Café Linde');
    await harness().open();
    await page().getByRole('button', { name: 'Kassensturz', exact: true }).click();
    const box = page().locator('.printer-box', {
      has: page().getByRole('heading', { name: 'Kassensturz' }),
    });
    await box.getByLabel('Anfangsbestand (Wechselgeld)').fill('1OO');
    await box.getByRole('button', { name: 'Schicht öffnen' }).click();
    await page()
      .locator('.err', { hasText: refusal('1OO') })
      .waitFor();
    expect(commandCalls('open_shift')).toHaveLength(0);
    await box.getByLabel('Anfangsbestand (Wechselgeld)').fill('100');
    await box.getByRole('button', { name: 'Schicht öffnen' }).click();
    await page().locator('.msg').getByText('Schicht geöffnet.').waitFor();

    await box.getByLabel('Betrag').fill('5,OO');
    await box.getByLabel('Grund').fill('Wechselgeld');
    await box.getByRole('button', { name: 'Einlage' }).click();
    await page()
      .locator('.err', { hasText: refusal('5,OO') })
      .waitFor();
    expect(commandCalls('cash_movement')).toHaveLength(0);
    expect(await box.getByLabel('Grund').inputValue()).toBe('Wechselgeld');

    await box.getByLabel('50 €', { exact: true }).fill('2');
    await box.getByLabel('50 ct', { exact: true }).fill('abc');
    expect(await box.locator('.counted b').innerText()).toBe(refusal('abc'));
    await box.getByRole('button', { name: 'Z-Bon (Abschluss)' }).click();
    await page()
      .locator('.err', { hasText: refusal('abc') })
      .waitFor();
    expect(commandCalls('close_shift')).toHaveLength(0);
    expect(await box.getByLabel('50 ct', { exact: true }).inputValue()).toBe('abc');
  });
});
