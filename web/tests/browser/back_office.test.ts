import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { MasterCategory, OptionGroup } from '../../src/types';
import { button, clickAndWait, commandCalls, error, infoIs, openSettings } from './office';
import { harness, page, seedStandalone, textOf, useBrowser } from './setup';
import { seedItem } from './till';

useBrowser();

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
const MINUS = '\u2212';

function tmpFile(name: string): string {
  return path.join(mkdtempSync(path.join(tmpdir(), 'wk-office-')), name);
}

async function menu(): Promise<MasterCategory[]> {
  return (await harness().seed('master_data')) as MasterCategory[];
}

// A category's box, found by its heading alone (item forms list every category's name).
const catBox = (name: string) =>
  page().locator('.set-cat', {
    has: page().locator('.set-cat-head h3').getByText(name, { exact: true }),
  });

describe('back office', () => {
  it('builds a menu from nothing: categories, items, tax choices, options, moving and deleting', async () => {
    const h = harness();
    await openSettings();
    await page().getByText('Noch keine Artikel.').waitFor();

    for (const name of ['Getränke', 'Speisen']) {
      await button('+ Kategorie').click();
      await page().getByPlaceholder('z. B. Getränke').fill(name);
      await clickAndWait(button('Anlegen'), 'Kategorie angelegt.');
    }
    expect(await page().locator('.set-cat h3').allInnerTexts()).toEqual(['Getränke', 'Speisen']);
    const speisen = catBox('Speisen');
    expect(await speisen.getByTitle('nach unten').isDisabled()).toBe(true);
    await speisen.getByTitle('nach oben').click();
    await page().locator('.set-cat h3').first().filter({ hasText: 'Speisen' }).waitFor();
    expect(commandCalls('move_category').at(-1)?.args).toMatchObject({ up: true });
    expect(await page().locator('.settings > .msg').count()).toBe(0); // moving shows nothing

    // A drink at 3,5 with the drink quick choice, a dish with the take-away rate.
    const getraenke = catBox('Getränke');
    await getraenke.getByRole('button', { name: '+ Artikel' }).click();
    await page().getByPlaceholder('z. B. Cola 0,33 l').fill('Cola');
    await page().getByPlaceholder('0,00').fill('3,5');
    await button('ermäßigt (7 %)').click();
    await button('Getränk (19 %)').click();
    await clickAndWait(button('Anlegen'), 'Artikel angelegt.');
    await speisen.getByRole('button', { name: '+ Artikel' }).click();
    await page().getByPlaceholder('z. B. Cola 0,33 l').fill('Schnitzel');
    await page().getByPlaceholder('0,00').fill('12,90');
    await button('Speise (19 % / außer Haus 7 %)').click();
    await page().getByLabel('Küchendisplay-Station').selectOption('bar');
    await clickAndWait(button('Anlegen'), 'Artikel angelegt.');
    await speisen.getByRole('button', { name: '+ Artikel' }).click();
    await page().getByPlaceholder('z. B. Cola 0,33 l').fill('Salat');
    await page().getByLabel('in der Kasse sichtbar').uncheck();
    await clickAndWait(button('Anlegen'), 'Artikel angelegt.');

    let m = await menu();
    const [cola] = m.find((c) => c.name === 'Getränke')!.items;
    const [schnitzel, salat] = m.find((c) => c.name === 'Speisen')!.items;
    expect(cola).toMatchObject({
      name: 'Cola',
      price_cents: 350,
      tax_rate: 19,
      takeaway_tax_rate: null,
      available: true,
    });
    expect(schnitzel).toMatchObject({
      price_cents: 1290,
      tax_rate: 19,
      takeaway_tax_rate: 7,
      station: 'bar',
    });
    expect(salat).toMatchObject({ price_cents: 0, available: false });
    const schnitzelRow = page().locator('.set-item', { hasText: 'Schnitzel' });
    expect(await schnitzelRow.locator('.tax').innerText()).toBe('19 % / außer Haus 7 %');
    expect(await schnitzelRow.getByTitle('nach oben').isDisabled()).toBe(true);
    const salatRow = page().locator('.set-item', { hasText: 'Salat' });
    expect(await salatRow.locator('.chip.storno').innerText()).toMatch(/ausgeblendet/i);
    expect(await salatRow.locator('.ln.off').count()).toBe(1);
    await salatRow.getByTitle('nach oben').click();
    await speisen.locator('.set-item .ln').first().filter({ hasText: 'Salat' }).waitFor();

    // Editing keeps the take-away rate when it equals the in-house one.
    await h.seed('save_item', {
      ...{ id: schnitzel.id, categoryId: m[0].id, name: 'Schnitzel', priceCents: 1290 },
      taxRate: 7,
      takeawayTaxRate: 7,
      available: true,
      station: 'bar',
    });
    await page()
      .locator('.set-items .set-item', { hasText: 'Cola' })
      .getByRole('button', { name: 'bearbeiten' })
      .click();
    expect(await page().getByPlaceholder('0,00').inputValue()).toBe('3,50');
    await page().getByPlaceholder('z. B. Cola 0,33 l').fill('Cola 0,33 l');
    await clickAndWait(button('Speichern'), 'Artikel gespeichert.');
    await page()
      .locator('.set-item', { hasText: 'Schnitzel' })
      .getByRole('button', { name: 'bearbeiten' })
      .click();
    expect(await page().getByLabel('MwSt. außer Haus').inputValue()).toBe('7');
    await button('Abbrechen').click();

    // Option groups: a required size with a negative and a positive difference.
    const colaRow = page().locator('.set-item', { hasText: 'Cola 0,33 l' });
    await colaRow.getByRole('button', { name: 'Optionen' }).click();
    const editor = page().locator('.opt-editor');
    await editor.getByPlaceholder('z. B. Größe / Extras').fill('Größe');
    await editor.getByLabel('Pflicht (muss gewählt werden)').check();
    await clickAndWait(button('+ Gruppe'), 'Gruppe angelegt.');
    await editor.locator('.opt-editor-group', { hasText: 'Größe' }).waitFor();
    expect(await editor.getByPlaceholder('z. B. Größe / Extras').inputValue()).toBe('');
    expect(await textOf('.opt-editor-group .muted')).toBe('Variante (genau eine) · Pflicht');
    // Ticking "Pflicht" and then switching to extras creates an optional group.
    await editor.getByPlaceholder('z. B. Größe / Extras').fill('Extras');
    await editor.getByLabel('Pflicht (muss gewählt werden)').check();
    await editor.getByLabel('Art').selectOption('multi');
    await button('+ Gruppe').click();
    await editor.locator('.opt-editor-group', { hasText: 'Extras (beliebig)' }).waitFor();

    const size = editor.locator('.opt-editor-group', { hasText: 'Größe' });
    for (const [name, delta] of [
      ['klein', `${MINUS}2,00`],
      ['groß', '+0,50'],
      ['normal', ''],
    ]) {
      await size.getByRole('button', { name: '+ Option' }).click();
      await size.getByPlaceholder('z. B. groß / Extra Käse').fill(name);
      await size.getByPlaceholder('0,00').fill(delta);
      await clickAndWait(size.getByRole('button', { name: 'Anlegen' }), 'Option angelegt.');
      await size.locator('.opt-chip', { hasText: name }).waitFor();
    }
    const chips = (await size.locator('.opt-chip').allInnerTexts()).map((t) =>
      t.replace(/\s*×$/, ''),
    );
    expect(chips).toEqual([`klein ${MINUS}2,00 €`, 'groß +0,50 €', 'normal']);
    const groups = (await h.seed('item_options', { itemId: cola.id })) as OptionGroup[];
    expect(groups.map((g) => [g.name, g.kind, g.required])).toEqual([
      ['Größe', 'single', true],
      ['Extras', 'multi', false],
    ]);
    expect(groups[0].options.map((o) => o.price_delta_cents)).toEqual([-200, 50, 0]);

    await size.locator('.opt-chip', { hasText: 'normal' }).getByTitle('Option löschen').click();
    await size.locator('.opt-chip', { hasText: 'normal' }).waitFor({ state: 'detached' });
    h.answerDialog('plugin:dialog|message', 'Ok');
    await editor
      .locator('.opt-editor-group', { hasText: 'Extras' })
      .getByRole('button', { name: 'Gruppe löschen' })
      .click();
    await editor.locator('.opt-editor-group', { hasText: 'Extras' }).waitFor({ state: 'detached' });
    expect(commandCalls('plugin:dialog|message').at(-1)?.args).toMatchObject({
      message: 'Gruppe „Extras“ mit 0 Option(en) löschen?',
      title: 'Wenu Kasse',
      kind: 'warning',
    });
    await colaRow.getByRole('button', { name: 'Optionen' }).click();
    expect(await editor.count()).toBe(0);

    // A category with items is refused on the screen, without a question.
    const asked = commandCalls('plugin:dialog|message').length;
    await getraenke.locator('.set-cat-head').getByRole('button', { name: 'löschen' }).click();
    expect(await error()).toBe(
      'Die Kategorie „Getränke“ enthält noch 1 Artikel. Bitte zuerst die Artikel löschen oder verschieben.',
    );
    expect(commandCalls('plugin:dialog|message').length).toBe(asked);
    expect(h.names()).not.toContain('delete_category');

    h.answerDialog('plugin:dialog|message', 'Cancel');
    await colaRow.getByRole('button', { name: 'löschen' }).click();
    await expect.poll(() => commandCalls('plugin:dialog|message').length).toBe(asked + 1);
    expect(h.names()).not.toContain('delete_item');
    h.answerDialog('plugin:dialog|message', 'Ok');
    await clickAndWait(
      colaRow.getByRole('button', { name: 'löschen' }),
      'Artikel gelöscht. Gebuchte Bons bleiben unverändert.',
    );

    await getraenke.getByRole('button', { name: 'umbenennen' }).click();
    await page().locator('.cat-name-input').fill('Heißgetränke');
    await clickAndWait(button('Speichern'), 'Kategorie umbenannt.');
    h.answerDialog('plugin:dialog|message', 'Ok');
    await clickAndWait(
      catBox('Heißgetränke').locator('.set-cat-head').getByRole('button', { name: 'löschen' }),
      'Kategorie gelöscht.',
    );
    m = await menu();
    expect(m.map((c) => c.name)).toEqual(['Speisen']);
  });

  it('a failed save keeps the form and its text; a double click writes once', async () => {
    const h = harness();
    await openSettings();
    await button('+ Kategorie').click();
    await page().getByPlaceholder('z. B. Getränke').fill('Bar');
    // Two clicks in one task: React has not rendered the busy state in between.
    await button('Anlegen').evaluate((b: HTMLButtonElement) => {
      b.click();
      b.click();
    });
    await infoIs('Kategorie angelegt.');
    expect(commandCalls('save_category').length).toBe(1);

    await page().locator('.set-cat').getByRole('button', { name: '+ Artikel' }).click();
    await page().getByPlaceholder('z. B. Cola 0,33 l').fill('Wein');
    h.override('save_item', { err: 'Steuersatz muss zwischen 0 und 100 liegen.' });
    await button('Anlegen').click();
    await page().locator('.settings > .err').waitFor();
    expect(await error()).toBe('Steuersatz muss zwischen 0 und 100 liegen.');
    expect(await page().getByPlaceholder('z. B. Cola 0,33 l').inputValue()).toBe('Wein');
  });

  it('edits and deletes customers, searches from six on, and blocks a voucher', async () => {
    const h = harness();
    for (const [name, phone] of [
      ['Anna Berg', '0171 111'],
      ['Bert', null],
      ['Cem', null],
      ['Dora', null],
      ['Emil', '089 555'],
    ]) {
      await h.seed('save_customer', {
        id: null,
        name,
        phone: phone ?? '',
        email: '',
        note: '',
        loyaltyPoints: 0,
      });
    }
    await h.seed('sell_voucher', {
      amountCents: 2000,
      payments: [{ method: 'cash', amount_cents: 2000 }],
    });
    await openSettings('Kunden');
    await page().locator('.set-item', { hasText: 'Emil' }).waitFor();
    expect(await page().locator('.set-search').count()).toBe(0);

    await button('+ Kunde').click();
    await page().getByLabel('Name').fill('Zora');
    await clickAndWait(button('Anlegen'), 'Kunde angelegt.');
    expect(commandCalls('save_customer')[0].args).toEqual({
      id: null,
      name: 'Zora',
      phone: '',
      email: '',
      note: '',
      loyaltyPoints: 0,
    });

    const zora = page().locator('.set-item', { hasText: 'Zora' });
    await zora.getByRole('button', { name: 'bearbeiten' }).click();
    await page().getByLabel('Treuepunkte').fill('12.6');
    await page().getByLabel('Notiz').fill('Stammtisch');
    await clickAndWait(button('Speichern'), 'Kunde gespeichert.');
    expect(commandCalls('save_customer').at(-1)?.args.loyaltyPoints).toBe(13);
    await zora.locator('.chip', { hasText: /^13 P$/i }).waitFor(); // after the reload
    expect(await zora.innerText()).toContain('Stammtisch');

    // Six customers: the search matches names and phones regardless of case.
    const search = page().getByPlaceholder('Suchen (Name oder Telefon) …');
    await search.fill('BERG');
    expect(await page().locator('.set-items .ln').allInnerTexts()).toEqual(['Anna Berg']);
    await search.fill('555');
    expect(await page().locator('.set-items .ln').allInnerTexts()).toEqual(['Emil']);
    await search.fill('');
    h.answerDialog('plugin:dialog|message', 'Ok');
    await clickAndWait(
      page().locator('.set-item', { hasText: 'Bert' }).getByRole('button', { name: 'löschen' }),
      'Kunde gelöscht.',
    );
    expect(await search.count()).toBe(0);
    expect(commandCalls('plugin:dialog|message').at(-1)?.args).toMatchObject({
      message: 'Kunde „Bert“ löschen?',
    });

    await page().locator('.set-tabs').getByRole('button', { name: 'Gutscheine' }).click();
    const row = page().locator('.set-item').first();
    expect(await row.innerText()).toContain('Guthaben 20,00\u00a0€ von 20,00\u00a0€');
    expect(await row.locator('.chip').innerText()).toMatch(/aktiv/i);
    const code = await row.locator('.ln').innerText();
    h.answerDialog('plugin:dialog|message', 'Cancel');
    await row.getByRole('button', { name: 'sperren' }).click();
    await expect
      .poll(() => commandCalls('plugin:dialog|message').at(-1)?.args.message)
      .toBe(`Gutschein ${code} sperren? Er kann dann nicht mehr eingelöst werden.`);
    expect(h.names()).not.toContain('void_voucher');
    h.answerDialog('plugin:dialog|message', 'Ok');
    await clickAndWait(row.getByRole('button', { name: 'sperren' }), 'Gutschein gesperrt.');
    expect(await row.locator('.chip').innerText()).toMatch(/gesperrt/i);
    expect(await row.getByRole('button', { name: 'sperren' }).count()).toBe(0);
  });

  it('saves the business and receipt texts that a booked sale then prints', async () => {
    const h = harness();
    const catId = await h.seed('save_category', { id: null, name: 'Getränke' });
    const itemId = await seedItem(catId, 'Cola', 350);
    await openSettings('Betrieb & Bon');
    await page().getByLabel('Name des Betriebs').fill('  Café Sonne  ');
    await page().getByLabel('Steuernummer / USt-IdNr. (optional)').fill('DE123456789');
    await page().getByLabel('Adresse (optional, mehrzeilig)').fill('Hauptstraße 5\n10115 Berlin');
    await page().getByLabel('Zusätzliche Kopfzeilen (optional)').fill('Tel. 030 / 123');
    await page().getByLabel('Fußtext', { exact: false }).fill('Bis bald!');

    const tables = page().getByLabel('Anzahl Tische');
    await tables.fill('250');
    expect(await tables.inputValue()).toBe('200');
    await tables.fill('1a2');
    expect(await tables.inputValue()).toBe('12');
    await tables.fill('');
    expect(await tables.inputValue()).toBe('0');

    // Both payment methods off: the back end's refusal, the ticks stay.
    await page().getByLabel('Barzahlung').uncheck();
    await page().getByLabel('Kartenzahlung', { exact: false }).uncheck();
    await button('Speichern').click();
    await page().locator('.settings > .err').waitFor();
    expect(await error()).toBe('Mindestens eine Zahlart muss aktiv bleiben.');
    expect(await page().getByLabel('Barzahlung').isChecked()).toBe(false);
    await page().getByLabel('Barzahlung').check();
    await clickAndWait(button('Speichern'), 'Einstellungen gespeichert.');
    // as stored
    expect(await page().getByLabel('Name des Betriebs').inputValue()).toBe('Café Sonne');

    const sale = (await h.seed('book_order', {
      lines: [{ item_id: itemId, qty: 1 }],
      payments: [{ method: 'cash', amount_cents: 350 }],
      dineIn: true,
    })) as { client_uuid: string };
    const preview = (await h.seed('receipt_preview', { orderUuid: sale.client_uuid })) as string;
    expect(preview).toContain('CAFÉ SONNE'); // the venue heads the receipt in capitals
    for (const text of [
      'Hauptstraße 5',
      '10115 Berlin',
      'DE123456789',
      'Tel. 030 / 123',
      'Bis bald!',
    ]) {
      expect(preview).toContain(text);
    }
    expect(preview).not.toContain('Vielen Dank für Ihren Besuch!');
  });

  it('sets a logo from a PNG file and removes it; an unsaved edit gives way to the stored record', async () => {
    const h = harness();
    await openSettings('Betrieb & Bon');
    await page()
      .getByText('keines gesetzt. PNG/JPEG wählen; Bondrucker drucken schwarz-weiß.')
      .waitFor();
    await page().getByLabel('Name des Betriebs').fill('Nicht gespeichert');

    h.answerDialog('plugin:dialog|open', null);
    await button('Logo wählen …').click();
    await expect.poll(() => commandCalls('plugin:dialog|open').length).toBe(1);
    expect(h.names()).not.toContain('set_logo');

    h.answerDialog('plugin:dialog|open', path.join(FIXTURES, 'logo.png'));
    await clickAndWait(
      button('Logo wählen …'),
      'Logo übernommen (24×12 Punkte) — wird schwarz-weiß über dem Bon-Kopf gedruckt.',
    );
    expect(commandCalls('plugin:dialog|open').at(-1)?.args).toEqual({
      options: {
        multiple: false,
        directory: false,
        filters: [{ name: 'Bilder', extensions: ['png', 'jpg', 'jpeg'] }],
      },
    });
    await page().getByText('gesetzt — wird schwarz-weiß über dem Bon-Kopf gedruckt.').waitFor();
    expect(await page().getByLabel('Name des Betriebs').inputValue()).toBe('Café Linde');

    h.answerDialog('plugin:dialog|open', path.join(FIXTURES, '..', 'setup.ts'));
    await button('Logo wählen …').click();
    await page().locator('.settings > .err').waitFor();
    expect(await error()).toBe('Kein lesbares Bild — bitte PNG oder JPEG wählen.');

    await clickAndWait(button('entfernen'), 'Logo entfernt.');
    await page()
      .getByText('keines gesetzt. PNG/JPEG wählen; Bondrucker drucken schwarz-weiß.')
      .waitFor();
    expect(((await h.seed('get_settings')) as { logo_set: boolean }).logo_set).toBe(false);
  });

  it('creates staff, keeps PINs hidden, and logs in once the PIN lock is on', async () => {
    await openSettings('Personal');
    await page()
      .getByText('Noch kein Personal angelegt — für den Betrieb der Kasse nicht nötig.')
      .waitFor();
    await button('+ Mitarbeiter').click();
    await page().getByLabel('Name').fill('Anna');
    await button('Anlegen').click();
    await page().locator('.settings > .err').waitFor();
    expect(await error()).toBe('Bitte eine PIN vergeben (4 bis 8 Ziffern).');
    await page().getByLabel('PIN (4–8 Ziffern)').fill('1234');
    await page().getByLabel('Rolle').selectOption('manager');
    await clickAndWait(button('Anlegen'), 'Mitarbeiter angelegt.');
    const anna = page().locator('.set-item', { hasText: 'Anna' });
    expect(await anna.innerText()).toContain('Leitung');

    await anna.getByRole('button', { name: 'bearbeiten' }).click();
    expect(await page().getByLabel('Neue PIN (leer = behalten)').inputValue()).toBe('');
    await clickAndWait(button('Speichern'), 'Mitarbeiter gespeichert.');
    expect(commandCalls('save_staff').at(-1)?.args).toMatchObject({
      name: 'Anna',
      pin: '',
      role: 'manager',
      active: true,
    });

    await page().locator('.set-tabs').getByRole('button', { name: 'Betrieb & Bon' }).click();
    await page().getByLabel('PIN-Anmeldung', { exact: false }).check();
    await clickAndWait(button('Speichern'), 'Einstellungen gespeichert.');
    await button('Zurück zur Kasse').click();
    await page().getByText('Kasse gesperrt — bitte anmelden.').waitFor();
    await page().getByRole('button', { name: 'Anna' }).click();
    await page().getByPlaceholder('PIN').fill('1234'); // the kept PIN still admits
    await button('Anmelden').click();
    await page().locator('.app .bar').waitFor();
    // The bar shows before the refresh after the login has named who is logged in.
    await expect.poll(() => textOf('.bar .muted')).toContain('Anna');
  });

  it('exports the menu to a CSV file and imports it again', async () => {
    const h = harness();
    const catId = await h.seed('save_category', { id: null, name: 'Getränke' });
    for (const [name, priceCents] of [
      ['Cola', 350],
      ['Wasser', 250],
    ] as const) {
      await seedItem(catId, name, priceCents);
    }
    const file = tmpFile('karte.csv');
    await openSettings('Daten & Cloud');

    h.answerDialog('plugin:dialog|save', file);
    await clickAndWait(button('Exportieren …'), `2 Artikel exportiert nach ${file}`);
    expect(commandCalls('plugin:dialog|save')[0].args).toEqual({
      options: { defaultPath: 'speisekarte.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
    });
    expect(readFileSync(file, 'utf8')).toContain('Wasser;2,50');

    const wasser = (await menu())[0].items.find((i) => i.name === 'Wasser')!;
    await h.seed('delete_item', { id: wasser.id });
    h.answerDialog('plugin:dialog|open', file);
    await clickAndWait(button('Importieren …'), '1 Artikel neu angelegt, 1 aktualisiert.');
    expect((await menu())[0].items.map((i) => [i.name, i.price_cents])).toEqual([
      ['Cola', 350],
      ['Wasser', 250],
    ]);
    await page().locator('.set-tabs').getByRole('button', { name: 'Artikel & Kategorien' }).click();
    await page().locator('.set-item', { hasText: 'Wasser' }).waitFor(); // the lists were reloaded
  });

  it('takes a backup and restores it: the page reloads and shows the restored data', async () => {
    const h = harness();
    await h.seed('save_category', { id: null, name: 'Vorher' });
    const file = tmpFile('sicherung.sqlite');
    await openSettings('Daten & Cloud');

    h.answerDialog('plugin:dialog|save', file);
    await clickAndWait(button('Sicherung erstellen …'), `Sicherung gespeichert: ${file}`);
    expect(existsSync(file)).toBe(true);
    const proposed = (commandCalls('plugin:dialog|save')[0].args.options as { defaultPath: string })
      .defaultPath;
    expect(proposed).toBe(`wenu-kasse-sicherung-${new Date().toISOString().slice(0, 10)}.sqlite`);

    await h.seed('save_category', { id: null, name: 'Nachher' });
    h.answerDialog('plugin:dialog|open', file);
    h.answerDialog('plugin:dialog|message', 'Cancel');
    await button('Sicherung wiederherstellen …').click();
    await expect.poll(() => commandCalls('plugin:dialog|message').length).toBe(1);
    expect(h.names()).not.toContain('restore_db');

    h.answerDialog('plugin:dialog|open', file);
    h.answerDialog('plugin:dialog|message', 'Ok');
    await button('Sicherung wiederherstellen …').click();
    // The reload starts the page anew: the register, not the settings screen.
    await page().locator('.app .bar').waitFor();
    expect(await page().locator('.settings').count()).toBe(0);
    await page().getByRole('button', { name: 'Einstellungen' }).click();
    await page().locator('.set-cat h3').first().waitFor();
    expect(await page().locator('.set-cat h3').allInnerTexts()).toEqual(['Vorher']);
  });

  it('reads the log, newest first', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    const id = await h.seed('save_staff', {
      id: null,
      name: 'Anna',
      pin: '1234',
      role: 'manager',
      active: true,
    });
    await h.seed('staff_login', { staffId: id, pin: '1234' });
    await h.seed('sell_voucher', {
      amountCents: 1000,
      payments: [{ method: 'cash', amount_cents: 1000 }],
    });
    await h.open();
    await page().getByRole('button', { name: 'Einstellungen' }).click();
    await page().locator('.set-tabs').getByRole('button', { name: 'Protokoll' }).click();
    const rows = page().locator('.set-items.audit .set-item');
    await rows.first().waitFor();
    expect(await rows.locator('.ln').allInnerTexts()).toEqual(['gutschein verkauf', 'anmeldung']);
    expect(await rows.nth(0).locator('.chip').innerText()).toMatch(/anna/i);
    expect(await rows.nth(1).innerText()).toContain('Anna');
    expect(await rows.nth(0).locator('.mono-s').innerText()).toMatch(/^\d\d\.\d\d\., \d\d:\d\d$/);
  });
});
