// Habits of people at a till, against the real back end: Enter in a field starts
// that field's action (once, however often it is pressed), captions stay while
// one types, a typed mistake says why nothing happens, message lines that are no
// longer true go, and a message comes into the window without pulling the page
// away from where the user works.

import { describe, expect, it } from 'vitest';
import { openSettings } from './office';
import {
  harness,
  page,
  seedStandalone,
  settingsRecord,
  textOf,
  useBrowser,
  waitFor,
} from './setup';
import {
  bookedReceipt,
  bookings,
  category,
  click,
  eur,
  openTill,
  seedCafe,
  seedItem,
  tap,
} from './till';

useBrowser();

const refusal = (text: string) => `Keine gültige Zahl: „${text}“.`;
const appError = () => page().locator('.app .err');
const appInfo = () => page().locator('.app .msg');

function callsOf(cmd: string): Record<string, unknown>[] {
  return harness()
    .calls.filter((c) => c.cmd === cmd)
    .map((c) => c.args);
}

// Whether the element lies wholly inside the window.
async function inWindow(selector: string): Promise<boolean> {
  return page()
    .locator(selector)
    .first()
    .evaluate((el) => {
      const r = el.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    });
}

// The command answers only once the test lets it; `asked` tells how often the page asked.
function hold(cmd: string): { release(): void; asked(): number } {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((r) => (release = r));
  let asked = 0;
  harness().override(cmd, async (args) => {
    asked += 1;
    await gate;
    return harness().backend.invoke(cmd, args);
  });
  return { release: () => release(), asked: () => asked };
}

const cashBox = () =>
  page().locator('.printer-box', { has: page().getByRole('heading', { name: 'Kassensturz' }) });

async function openShiftPanel(): Promise<void> {
  await harness().seed('open_shift', { openingFloatCents: 10000 });
  await harness().open();
  await page().getByRole('button', { name: 'Kassensturz', exact: true }).click();
  await cashBox().getByLabel('Betrag').waitFor();
}

describe('Enter', () => {
  it('in "Gegeben" books the cash payment once, even pressed again while the booking runs', async () => {
    await seedCafe();
    await openTill();
    await tap('Espresso', 2);
    await click('Bar');
    const given = page().getByLabel('Gegeben');
    await given.fill('10');
    const booking = hold('book_order');
    await given.press('Enter');
    await waitFor(() => expect(booking.asked()).toBe(1));
    await given.press('Enter'); // the button is disabled while busy
    booking.release();
    expect(await bookedReceipt()).toEqual({ no: expect.any(String), total: eur(500) });
    await page().keyboard.press('Enter');
    expect(booking.asked()).toBe(1);
    expect(bookings()[0].args.payments).toEqual([
      { method: 'cash', amount_cents: 500, given_cents: 1000, voucher_code: null },
    ]);
  });

  it('in "Gegeben" does nothing while the given amount falls short', async () => {
    await seedCafe();
    await openTill();
    await tap('Espresso', 2);
    await click('Bar');
    await page().getByLabel('Gegeben').fill('4');
    await page().getByLabel('Gegeben').press('Enter');
    await page().getByText('Betrag zu niedrig').waitFor();
    expect(callsOf('book_order')).toHaveLength(0);
  });

  it('in the voucher code checks the voucher, then redeems it, under a caption that stays', async () => {
    await seedCafe();
    await harness().seed('sell_voucher', {
      amountCents: 2000,
      payments: [{ method: 'cash', amount_cents: 2000 }],
    });
    const code = ((await harness().seed('voucher_list')) as { code: string }[])[0].code;
    await openTill();
    await tap('Espresso', 2);
    await click('Mit Gutschein zahlen');
    const field = page().getByLabel('Gutschein-Code');
    await field.fill(code);
    expect(await page().locator('label.given', { has: field }).locator('span').textContent()).toBe(
      'Gutschein-Code',
    );
    await field.press('Enter');
    await page().getByRole('button', { name: 'Einlösen' }).waitFor();
    expect(callsOf('check_voucher')).toEqual([{ code }]);
    // A second Enter right after the answer falls under the guard against a double tap.
    await field.press('Enter');
    await page().evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(bookings()).toHaveLength(0);
    // Once "Einlösen" takes taps, Enter redeems.
    await expect
      .poll(() => page().getByRole('button', { name: 'Einlösen' }).isEnabled())
      .toBe(true);
    await field.press('Enter');
    expect(await bookedReceipt()).toEqual({ no: expect.any(String), total: eur(500) });
    expect(bookings()).toHaveLength(1);
    expect(bookings()[0].args.payments).toEqual([
      { method: 'voucher', amount_cents: 500, given_cents: 0, voucher_code: code },
    ]);
  });

  it('in the customer search assigns the one customer found, under a caption that stays', async () => {
    await seedCafe();
    for (const name of ['Maria Schulz', 'Mario Rossi']) {
      await harness().seed('save_customer', {
        id: null,
        name,
        phone: '',
        email: '',
        note: '',
        loyaltyPoints: 0,
      });
    }
    await openTill();
    await tap('Espresso');
    await click('Kunde zuordnen (Treuepunkte)');
    const search = page().getByLabel('Kunde suchen');
    await search.fill('mari');
    await search.press('Enter'); // two found: nothing is assigned
    expect(await page().locator('.cust-chip').count()).toBe(0);
    await search.fill('maria');
    expect(await page().locator('label.given', { has: search }).locator('span').textContent()).toBe(
      'Kunde suchen',
    );
    await search.press('Enter');
    await page().locator('.cust-chip', { hasText: 'Maria Schulz' }).waitFor();
  });

  it('in a back-office form saves it once; in a text area it breaks the line', async () => {
    await openSettings('Kunden');
    await page().getByRole('button', { name: '+ Kunde' }).click();
    await page().getByLabel('Name').fill('Zora');
    const save = hold('save_customer');
    await page().getByLabel('Name').press('Enter');
    await waitFor(() => expect(save.asked()).toBe(1));
    await page().getByLabel('Name').press('Enter');
    save.release();
    await page().locator('.settings > .msg', { hasText: 'Kunde angelegt.' }).waitFor();
    expect(save.asked()).toBe(1);

    await page().locator('.set-tabs').getByRole('button', { name: 'Betrieb & Bon' }).click();
    // The message shows before the lists reload; until that reload ends the form's
    // button stays disabled and the settings it loads would replace what is typed.
    const saveSettings = page().getByRole('button', { name: 'Speichern', exact: true });
    await waitFor(async () => expect(await saveSettings.isEnabled()).toBe(true));
    const address = page().getByLabel('Adresse (optional, mehrzeilig)');
    await address.fill('Lindenweg 1');
    await address.press('Enter');
    expect(await address.inputValue()).toBe('Lindenweg 1\n');
    expect(callsOf('save_settings')).toHaveLength(0);
    await page().getByLabel('Name des Betriebs').press('Enter');
    await page().locator('.settings > .msg', { hasText: 'Einstellungen gespeichert.' }).waitFor();
    expect(callsOf('save_settings')).toHaveLength(1);
  });
});

describe('typed numbers', () => {
  it('a voucher amount that is no number says so under its field', async () => {
    await seedStandalone('Café Linde');
    await harness().open();
    await page().getByRole('button', { name: 'Gutschein', exact: true }).click();
    const box = page().locator('.voucher-box');
    await box.getByLabel('Betrag (mind. 1,00 €)').fill('2S,00');
    await box.locator('.warn').waitFor();
    expect(await box.locator('.warn').innerText()).toBe(refusal('2S,00'));
    expect(await box.getByRole('button', { name: 'Bar verkaufen' }).isDisabled()).toBe(true);
    await box.getByLabel('Betrag (mind. 1,00 €)').fill('1.025,00'); // a German thousands point
    expect(await box.locator('.warn').count()).toBe(0);
    await box.getByRole('button', { name: 'Bar verkaufen' }).click();
    await appInfo()
      .filter({ hasText: /über 1\.025,00\s€ verkauft/ })
      .waitFor();
    expect(callsOf('sell_voucher')[0]).toMatchObject({ amountCents: 102500 });
  });
});

describe('message lines that are no longer true', () => {
  it('a refused count leaves "Gezählt" without a sum; the Z report that then succeeds takes the refusal back', async () => {
    await seedStandalone('Café Linde');
    await openShiftPanel();
    await cashBox().getByLabel('50 €', { exact: true }).fill('2');
    expect(await cashBox().locator('.counted b').innerText()).toBe(eur(10000));
    await cashBox().getByLabel('50 ct', { exact: true }).fill('x');
    expect(await cashBox().locator('.counted b').innerText()).toBe(refusal('x'));
    await cashBox().getByRole('button', { name: 'Z-Bon (Abschluss)' }).click();
    await appError()
      .filter({ hasText: refusal('x') })
      .waitFor();
    expect(callsOf('close_shift')).toHaveLength(0);

    await cashBox().getByLabel('50 ct', { exact: true }).fill('');
    await cashBox().getByRole('button', { name: 'Z-Bon (Abschluss)' }).click();
    await page().locator('.modal .paper').waitFor();
    await waitFor(async () => expect(await appError().count()).toBe(0));
  });

  it('an error of another panel stays when the cash count succeeds', async () => {
    await seedStandalone('Café Linde');
    await openShiftPanel();
    await page().getByRole('button', { name: 'Lade' }).click();
    await appError().filter({ hasText: 'Kein Drucker eingerichtet' }).waitFor();
    await cashBox().getByLabel('Betrag').fill('5');
    await cashBox().getByRole('button', { name: 'Einlage' }).click();
    await waitFor(() => expect(callsOf('cash_movement')).toHaveLength(1));
    await appInfo().waitFor();
    expect(await textOf('.app .err')).toContain('Kein Drucker eingerichtet');
  });

  it('"Sperren" clears both lines, so the next person\'s PIN card starts clean', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.seed('save_staff', {
      id: null,
      name: 'Anna',
      pin: '1234',
      role: 'manager',
      active: true,
    });
    await h.seed('save_settings', { settings: settingsRecord({ pin_lock: true }) });
    await h.seed('open_shift', { openingFloatCents: 10000 });
    await h.open();
    await page().locator('.staff-tile').first().click();
    await page().getByPlaceholder('PIN').fill('1234');
    await page().getByPlaceholder('PIN').press('Enter');
    await page().getByRole('button', { name: 'Kassensturz', exact: true }).click();
    await cashBox().getByLabel('Betrag').fill('5');
    await cashBox().getByRole('button', { name: 'Einlage' }).click();
    await appInfo().waitFor();
    await cashBox().getByLabel('Betrag').fill('x');
    await cashBox().getByRole('button', { name: 'Einlage' }).click();
    await appError()
      .filter({ hasText: refusal('x') })
      .waitFor();

    await page().getByRole('button', { name: 'Sperren' }).click();
    await page().locator('.staff-tile').first().waitFor();
    expect(await page().locator('.err, .msg').count()).toBe(0);
    await page().locator('.staff-tile').first().click();
    await page().getByPlaceholder('PIN').fill('1234');
    await page().getByPlaceholder('PIN').press('Enter');
    await page().getByRole('button', { name: 'Sperren' }).waitFor();
    expect(await page().locator('.app .err, .app .msg').count()).toBe(0);
  });

  it('the pick that pays the rest replaces the "Rest offen" line; "Bar" and "Karte" wait for a pick', async () => {
    await seedCafe();
    await openTill();
    await tap('Espresso');
    await category('Speisen');
    await tap('Croissant');
    await click('Rechnung splitten');
    await click('Nach Positionen');
    const pay = () => page().locator('.split .pay');
    expect(
      await pay()
        .getByRole('button')
        .evaluateAll((bs) => bs.map((b) => (b as HTMLButtonElement).disabled)),
    ).toEqual([true, true]);
    const pick = (name: string) =>
      page().locator('.lines.pick li', { hasText: name }).locator('.pickb');
    await pick('Espresso').click();
    expect(await pay().getByRole('button', { name: 'Bar' }).isEnabled()).toBe(true);
    await pay().getByRole('button', { name: 'Bar' }).click();
    await appInfo()
      .filter({ hasText: /^Teil-Bon .* gebucht — Rest offen\.$/ })
      .waitFor();
    // the pick went with it
    expect(await pay().getByRole('button', { name: 'Karte' }).isDisabled()).toBe(true);

    await pick('Croissant').click();
    await pay().getByRole('button', { name: 'Karte' }).click();
    expect(await bookedReceipt()).toEqual({ no: expect.any(String), total: eur(220) });
    expect(await appInfo().count()).toBe(0);
  });
});

describe('messages come into the window', () => {
  it('at 900 × 640 with the cash count open, below the panels', async () => {
    await page().setViewportSize({ width: 900, height: 640 });
    await seedStandalone('Café Linde');
    await openShiftPanel();
    // one more panel above
    await page().getByRole('button', { name: 'Gutschein', exact: true }).click();
    await cashBox().getByLabel('Betrag').fill('5O');
    // A tap that scrolls nothing, with the page at its top: the lines, below the
    // panels, lie outside the window.
    const einlage = async () => {
      await page().evaluate(() => window.scrollTo(0, 0));
      expect(
        await cashBox().evaluate((el) => el.getBoundingClientRect().bottom > window.innerHeight),
      ).toBe(true);
      await cashBox().getByRole('button', { name: 'Einlage' }).dispatchEvent('click');
    };
    await einlage();
    await appError()
      .filter({ hasText: refusal('5O') })
      .waitFor();
    expect(await inWindow('.app .err')).toBe(true);

    await einlage(); // the same refusal again comes into view again
    await waitFor(async () => expect(await inWindow('.app .err')).toBe(true));

    await cashBox().getByLabel('Betrag').fill('5');
    await einlage();
    await appInfo().waitFor();
    await waitFor(async () => expect(await inWindow('.app .msg')).toBe(true));
    expect(await appError().count()).toBe(0); // its own success takes the refusal back
  });

  it('the split at a table keeps its pay buttons in the window, pick after pick', async () => {
    await page().setViewportSize({ width: 1280, height: 820 });
    const h = harness();
    await seedStandalone('Wirtshaus');
    await h.seed('save_settings', { settings: settingsRecord({ table_count: 6, pay_card: true }) });
    const cat = (await h.seed('save_category', { id: null, name: 'Speisen' })) as string;
    const lines = [];
    // A long tab: the message line above the till and the pad's pay buttons do not fit one window.
    const names = [
      'Pils',
      'Weizen',
      'Schnitzel',
      'Suppe',
      'Salat',
      'Brezel',
      'Kuchen',
      'Cola',
      'Wasser',
      'Wein',
      'Eis',
      'Pommes',
    ];
    for (const [i, name] of names.entries()) {
      const id = await seedItem(cat, name, 300 + 100 * i);
      lines.push({ item_id: id, qty: 1 });
    }
    await h.seed('tab_add_round', { tableLabel: 'Tisch 2', lines });
    await openTill();
    await page()
      .locator('.bar')
      .getByRole('button', { name: /^Tische/ })
      .click();
    await page()
      .locator('.table-tile', { has: page().locator('.tname', { hasText: /^2$/ }) })
      .click();
    await page().locator('.tab-lines li').first().waitFor();
    await click('Rechnung splitten');
    await click('Nach Positionen');
    expect(await inWindow('.split .pay')).toBe(true);

    for (const name of ['Pils', 'Weizen']) {
      await page().locator('.lines.pick li', { hasText: name }).locator('.pickb').click();
      // Worked on down in the pad: the message line lies above the window.
      await page()
        .locator('.split .pay')
        .evaluate((el) => el.scrollIntoView({ block: 'center' }));
      await page().locator('.split .pay').getByRole('button', { name: 'Karte' }).click();
      await appInfo()
        .filter({ hasText: /Rest offen/ })
        .waitFor();
      await waitFor(async () =>
        expect(await page().locator('.lines.pick li', { hasText: name }).count()).toBe(0),
      );
      expect(await inWindow('.split .pay')).toBe(true);
    }
    expect(callsOf('pay_tab')).toHaveLength(2);
  });
});
