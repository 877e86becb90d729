// The goods tab and the recipe editor against the real back end: suppliers and
// ingredients, stock movements with their journal, the order proposal printed
// to a file printer, and recipe lines with their cost quota and its colour.

import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Ingredient, Supplier } from '../../src/types';
import { button, clickAndRefuse, clickAndWait, commandCalls, openSettings } from './office';
import { harness, page, textOf, useBrowser, waitFor } from './setup';
import { seedItem } from './till';

useBrowser();

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'wk-web-goods-'));
});
afterEach(() => {
  rmSync(dir, { recursive: true, force: true });
});

const label = (text: string) => page().getByLabel(text, { exact: true });
// A row of the ingredient or supplier list, by its name.
const row = (name: string) =>
  page().locator('.set-items > .set-item', {
    has: page().locator('.ln').getByText(name, { exact: true }),
  });

async function ingredients(): Promise<Ingredient[]> {
  return (await harness().seed('list_ingredients')) as Ingredient[];
}

async function seedIngredient(over: Record<string, unknown>): Promise<string> {
  const args = {
    id: null,
    unit: 'g',
    packSize: 1000,
    packPriceCents: 0,
    stock: null,
    lowStock: null,
    supplierId: null,
    reorderTarget: null,
  };
  return (await harness().seed('save_ingredient', { ...args, ...over })) as string;
}

// Fills the open ingredient form; fields left out keep what the form holds.
async function fillIngredient(fields: Record<string, string>) {
  for (const [name, value] of Object.entries(fields)) {
    // A choice's accessible name takes in its chosen option, so it is matched by its start.
    if (name === 'Einheit' || name === 'Lieferant')
      await page().getByLabel(name).selectOption({ label: value });
    else await label(name).fill(value);
  }
}

function printed(file: string): string {
  return existsSync(file) ? readFileSync(file).toString('latin1') : '';
}

const RGB = { green: 'rgb(5, 150, 105)', amber: 'rgb(217, 119, 6)', red: 'rgb(220, 38, 38)' };

describe('goods tab', () => {
  it('from a supplier and ingredients through movements and the journal to a printed order proposal', async () => {
    const h = harness();
    const file = path.join(dir, 'vorschlag.bin');
    await h.seed('set_printer', { kind: 'file', target: file, openDrawerOnCash: false });
    await openSettings('Waren');
    await page().getByText('Noch keine Zutaten — z. B. „Mozzarella, 1000 g für 8,90 €".').waitFor();

    await button('+ Lieferant').click();
    await page().locator('.set-form', { hasText: 'Lieferant anlegen' }).waitFor();
    await label('Name').fill('Metro');
    await label('Telefon (optional)').fill('030 123');
    await clickAndWait(button('Anlegen'), 'Lieferant angelegt.');
    expect(commandCalls('supplier_save')[0].args).toEqual({
      id: null,
      name: 'Metro',
      phone: '030 123',
      email: '',
      note: '',
    });
    const metro = row('Metro');
    expect(await metro.innerText()).toContain('0 Zutaten');

    // A new ingredient starts at g and 1000; the labels follow the unit.
    await button('+ Zutat').click();
    expect(await label('Packungsgröße (g)').inputValue()).toBe('1000');
    await fillIngredient({
      Zutat: 'Mehl',
      'Packungspreis €': '1,20',
      'Bestand (g, optional)': '500',
      'Warnung ab (g)': '600',
    });
    await fillIngredient({ Lieferant: 'Metro' });
    await clickAndWait(button('Anlegen'), 'Zutat angelegt.');
    await button('+ Zutat').click();
    await fillIngredient({ Zutat: 'Hefe', Einheit: 'Stück' });
    await fillIngredient({
      'Packungsgröße (Stk)': '6',
      'Packungspreis €': '2',
      'Bestand (Stk, optional)': '1',
    });
    await fillIngredient({ 'Warnung ab (Stk)': '2', 'Zielbestand (Stk, optional)': '10' });
    await clickAndWait(button('Anlegen'), 'Zutat angelegt.');
    await button('+ Zutat').click();
    await fillIngredient({ Zutat: 'Salz' });
    await clickAndWait(button('Anlegen'), 'Zutat angelegt.');
    const [metroId] = ((await h.seed('suppliers_list')) as Supplier[]).map((s) => s.id);
    expect(commandCalls('save_ingredient').map((c) => c.args)).toEqual([
      {
        id: null,
        name: 'Mehl',
        unit: 'g',
        packSize: 1000,
        packPriceCents: 120,
        stock: 500,
        lowStock: 600,
        supplierId: metroId,
        reorderTarget: null,
      },
      {
        id: null,
        name: 'Hefe',
        unit: 'Stk',
        packSize: 6,
        packPriceCents: 200,
        stock: 1,
        lowStock: 2,
        supplierId: null,
        reorderTarget: 10,
      },
      {
        id: null,
        name: 'Salz',
        unit: 'g',
        packSize: 1000,
        packPriceCents: 0,
        stock: null,
        lowStock: null,
        supplierId: null,
        reorderTarget: null,
      },
    ]);

    const mehl = row('Mehl');
    const mehlText = await mehl.innerText();
    for (const part of ['1000 g für 1,20\u00a0€', 'Bestand: 500 g', 'Metro'])
      expect(mehlText).toContain(part);
    expect(await mehl.locator('.chip.storno').innerText()).toMatch(/fast leer/i);
    expect(await row('Salz').getByRole('button', { name: 'Zugang' }).count()).toBe(0);
    expect(await row('Salz').getByRole('button', { name: 'Verlauf' }).count()).toBe(0);
    expect(await metro.innerText()).toContain('1 Zutat');

    // Goods received, then shrinkage: refused without a reason, the form keeps its input.
    await mehl.getByRole('button', { name: 'Zugang' }).click();
    expect(await textOf('.set-form .form-head')).toBe(
      'Zugang buchen — Mehl. Jede Bewegung landet im Journal und im Protokoll.',
    );
    await label('Menge (g)').fill('50');
    await clickAndWait(button('Buchen'), 'Zugang gebucht — Bestand jetzt 550 g.');
    expect(await button('Buchen').count()).toBe(0);
    await mehl.getByRole('button', { name: 'Schwund' }).click();
    await label('Menge (g)').fill('2,5');
    await clickAndRefuse(
      button('Buchen'),
      'Schwund braucht einen Grund (z. B. „Bruch“, „verdorben“).',
    );
    expect(await label('Menge (g)').inputValue()).toBe('2,5');
    await page().getByPlaceholder('z. B. Bruch, verdorben').fill('Bruch');
    await clickAndWait(button('Buchen'), 'Schwund gebucht — Bestand jetzt 547,5 g.');
    expect(commandCalls('inventory_adjust').at(-1)?.args).toEqual({
      id: expect.any(String),
      kind: 'schwund',
      amount: 2.5,
      note: 'Bruch',
    });

    await mehl.getByRole('button', { name: 'Verlauf' }).click();
    const journal = page().locator('.opt-editor', { hasText: 'Bestands-Journal' });
    await journal.locator('.set-item').nth(1).waitFor();
    expect(await journal.locator('p').first().innerText()).toMatch(
      /^Bestands-Journal — Mehl: letzte manuelle Bewegungen/,
    );
    expect(await journal.locator('.chip').allInnerTexts()).toEqual(['SCHWUND', 'ZUGANG']);
    expect(await journal.locator('.ln').allInnerTexts()).toEqual([
      '-2,5 → Bestand 547,5',
      '+50 → Bestand 550',
    ]);
    expect(await journal.locator('.set-item').first().innerText()).toContain('Bruch');
    expect(await journal.locator('.mono-s').first().innerText()).toMatch(
      /^\d\d\.\d\d\., \d\d:\d\d$/,
    );
    // A movement form closes the journal; "Verlauf" again on the same ingredient closes it too.
    await mehl.getByRole('button', { name: 'Inventur' }).click();
    expect(await journal.count()).toBe(0);
    expect(await label('Gezählter Bestand (g)').count()).toBe(1);
    await mehl.getByRole('button', { name: 'Verlauf' }).click();
    await journal.waitFor();
    expect(await button('Buchen').count()).toBe(0);
    await mehl.getByRole('button', { name: 'Verlauf' }).click();
    await journal.waitFor({ state: 'detached' });

    // The proposal: the supplier's group first, the one without supplier last.
    await button('Bestellvorschlag').click();
    const groups = page().locator('.proposal-group');
    await groups.nth(1).waitFor();
    expect(await groups.locator('.proposal-head b').allInnerTexts()).toEqual([
      'Metro',
      'Ohne Lieferant',
    ]);
    expect(await groups.nth(0).locator('.proposal-head').innerText()).toContain('· 030 123');
    const mehlLine = groups.nth(0).locator('.set-item');
    expect(await mehlLine.locator('.ln').innerText()).toBe('1× 1000 g Mehl');
    expect(await mehlLine.locator('.muted').innerText()).toBe(
      'Bestand 547,5 → Ziel 1200 g (Faustregel)',
    );
    expect(await mehlLine.locator('.mono-s').innerText()).toBe('1,20\u00a0€');
    const hefeLine = groups.nth(1).locator('.set-item');
    expect(await hefeLine.locator('.ln').innerText()).toBe('2× 6 Stk Hefe');
    expect(await hefeLine.locator('.muted').innerText()).toBe('Bestand 1 → Ziel 10 Stk');
    expect(await groups.nth(1).locator('.proposal-total').innerText()).toBe(
      'Geschätzter EK gesamt: 4,00\u00a0€',
    );

    await groups.nth(0).getByRole('button', { name: 'Drucken' }).click();
    await expect.poll(() => printed(file)).toContain('BESTELLVORSCHLAG');
    // The back end writes the file before the page has its answer.
    const answer = await waitFor(() => {
      const reply = h.lastReply('order_proposal_print');
      if (!reply || !('ok' in reply)) throw new Error('no answer yet');
      return reply.ok as string;
    });
    await page().locator('.settings > .msg', { hasText: answer }).waitFor();
    const paper = printed(file);
    for (const line of [
      'Metro',
      '030 123',
      '1x 1000 g Mehl',
      'Bestand 547,5 g -> Ziel 1200 g (Faustregel)',
      'Kein Auftrag, keine Bestellung.',
    ]) {
      expect(paper).toContain(line);
    }
    expect(paper).not.toContain('Hefe');
    rmSync(file);
    await groups.nth(1).getByRole('button', { name: 'Drucken' }).click();
    await expect.poll(() => printed(file)).toContain('2x 6 Stk Hefe');
    await waitFor(() =>
      expect(commandCalls('order_proposal_print').map((c) => c.args)).toEqual([
        { supplierId: metroId },
        { supplierId: null },
      ]),
    );

    // A movement leaves the shown proposal as it was until it is shown anew.
    await row('Hefe').getByRole('button', { name: 'Zugang' }).click();
    await label('Menge (Stk)').fill('20');
    await clickAndWait(button('Buchen'), 'Zugang gebucht — Bestand jetzt 21 Stk.');
    expect(await groups.count()).toBe(2);
    await button('Bestellvorschlag').click();
    await groups.first().waitFor({ state: 'detached' });
    await button('Bestellvorschlag').click();
    await groups.first().waitFor();
    expect(await groups.count()).toBe(1);

    // Deleting the supplier detaches its ingredient after the question names it.
    h.answerDialog('plugin:dialog|message', 'Ok');
    await clickAndWait(metro.getByRole('button', { name: 'löschen' }), 'Lieferant gelöscht.');
    expect(commandCalls('plugin:dialog|message').at(-1)?.args).toMatchObject({
      message: 'Lieferant „Metro“ löschen? 1 Zutat(en) verlieren die Zuordnung.',
      title: 'Wenu Kasse',
      kind: 'warning',
    });
    expect((await ingredients()).find((i) => i.name === 'Mehl')?.supplier_id).toBeNull();
    expect(await page().getByText('Lieferanten', { exact: true }).count()).toBe(0);
  });

  it('keeps forms open with their input on refusals and checks only what keeps a button disabled', async () => {
    const h = harness();
    const flour = await seedIngredient({
      name: 'Mehl',
      stock: 3,
      lowStock: 5,
      packSize: 2.5,
      packPriceCents: 89,
    });
    await h.seed('supplier_save', {
      id: null,
      name: 'Bäckerei Korn',
      phone: '  ',
      email: 'korn@example.org',
      note: '',
    });
    const item = await (async () => {
      const cat = await h.seed('save_category', { id: null, name: 'Essen' });
      return h.seed('save_item', {
        id: null,
        categoryId: cat,
        name: 'Brot',
        priceCents: 300,
        taxRate: 7,
        available: true,
      });
    })();
    await h.seed('set_recipe_line', { itemId: item, ingredientId: flour, amount: 100 });
    await openSettings('Waren');

    // An unreadable, zero or negative pack size keeps "Anlegen" disabled.
    await button('+ Zutat').click();
    await label('Zutat').fill('Butter');
    for (const size of ['0', '-1', 'abc', '', '1e3', '0x10']) {
      await label('Packungsgröße (g)').fill(size);
      expect(await button('Anlegen').isDisabled()).toBe(true);
    }
    await label('Packungsgröße (g)').fill('0,5');
    await label('Packungspreis €').fill('-1');
    await clickAndRefuse(button('Anlegen'), 'Der Packungspreis darf nicht negativ sein.');
    expect(commandCalls('save_ingredient').at(-1)?.args).toMatchObject({
      packSize: 0.5,
      packPriceCents: -100,
    });
    expect(await label('Zutat').inputValue()).toBe('Butter');
    await button('Abbrechen').click();

    // A blank amount keeps "Buchen" disabled; an amount of 0 is the back end's to refuse.
    const mehl = row('Mehl');
    await mehl.getByRole('button', { name: 'Zugang' }).click();
    await label('Menge (g)').fill('  ');
    expect(await button('Buchen').isDisabled()).toBe(true);
    await label('Menge (g)').fill('0');
    await label('Notiz (optional)').fill('Lieferung');
    await clickAndRefuse(button('Buchen'), 'Zugang braucht eine Menge größer 0.');
    expect(await label('Notiz (optional)').inputValue()).toBe('Lieferung');

    // A form opened while a booking runs stays open when that booking succeeds.
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    h.override('inventory_adjust', async (args) => {
      await held;
      return h.backend.invoke('inventory_adjust', args);
    });
    await label('Menge (g)').fill('1');
    await button('Buchen').click();
    await mehl.getByRole('button', { name: 'Schwund' }).click();
    await label('Menge (g)').fill('7');
    release();
    await page()
      .locator('.settings > .msg', { hasText: 'Zugang gebucht — Bestand jetzt 4 g.' })
      .waitFor();
    expect(await textOf('.set-form .form-head')).toMatch(/^Schwund ausbuchen — Mehl\./);
    expect(await label('Menge (g)').inputValue()).toBe('7');
    await button('Abbrechen').click();

    // A failing journal load shows its text and opens nothing.
    h.failNext('inventory_journal', 'DB nicht öffenbar: database is locked');
    await mehl.getByRole('button', { name: 'Verlauf' }).click();
    await page()
      .locator('.settings > .err', { hasText: 'DB nicht öffenbar: database is locked' })
      .waitFor();
    expect(await page().getByText('Bestands-Journal').count()).toBe(0);
    expect(await button('Buchen').count()).toBe(0);

    // Editing shows the stored values unrounded; blanking the stock stops keeping it.
    expect(await mehl.locator('.chip').innerText()).toMatch(/fast leer/i);
    await mehl.getByRole('button', { name: 'bearbeiten' }).click();
    expect(await label('Packungsgröße (g)').inputValue()).toBe('2,5');
    expect(await label('Packungspreis €').inputValue()).toBe('0,89');
    expect(await label('Bestand (g, optional)').inputValue()).toBe('4');
    expect(await label('Zielbestand (g, optional)').inputValue()).toBe('');
    await label('Bestand (g, optional)').fill('  ');
    await clickAndWait(button('Speichern'), 'Zutat gespeichert.');
    expect(commandCalls('save_ingredient').at(-1)?.args).toMatchObject({
      id: flour,
      stock: null,
      lowStock: 5,
    });
    expect(await mehl.getByRole('button', { name: 'Zugang' }).count()).toBe(0);
    expect(await mehl.locator('.chip').count()).toBe(0);
    await button('Bestellvorschlag').click();
    await page().getByText('Nichts zu bestellen — keine Zutat ist „fast leer“.').waitFor();

    // A supplier opens with the stored texts, nothing stored showing as empty.
    const korn = row('Bäckerei Korn');
    expect(await korn.innerText()).toContain('korn@example.org');
    expect(await korn.innerText()).toContain('0 Zutaten');
    await korn.getByRole('button', { name: 'bearbeiten' }).click();
    await page().locator('.set-form', { hasText: 'Lieferant bearbeiten' }).waitFor();
    expect(await label('Telefon (optional)').inputValue()).toBe('');
    expect(await label('E-Mail (optional)').inputValue()).toBe('korn@example.org');
    await label('Name').fill('   ');
    expect(await button('Speichern').isDisabled()).toBe(true);
    // The proposal closes the supplier form, and a new supplier form hides the proposal.
    await button('Bestellvorschlag').click();
    expect(await label('Telefon (optional)').count()).toBe(0);
    await button('+ Lieferant').click();
    expect(await page().getByText('Nichts zu bestellen', { exact: false }).count()).toBe(0);
    await label('Notiz (optional)').fill('Liefert dienstags');
    await label('Name').fill('Hof Berg');
    await clickAndWait(button('Anlegen'), 'Lieferant angelegt.');
    expect(await row('Hof Berg').innerText()).toContain('Liefert dienstags');
    h.failNext('order_proposal', 'DB nicht öffenbar: database is locked');
    await button('Bestellvorschlag').click();
    await page()
      .locator('.settings > .err', { hasText: 'DB nicht öffenbar: database is locked' })
      .waitFor();
    expect(await page().locator('.opt-editor').count()).toBe(0);

    // Deleting an ingredient that a recipe uses: the question, then the back end's refusal.
    h.answerDialog('plugin:dialog|message', 'Ok');
    await clickAndRefuse(
      mehl.getByRole('button', { name: 'löschen' }),
      'Diese Zutat steckt noch in 1 Rezept(en) — bitte dort zuerst entfernen.',
    );
    expect(commandCalls('plugin:dialog|message').at(-1)?.args).toMatchObject({
      message: 'Zutat „Mehl“ löschen?',
    });
    expect(await ingredients()).toHaveLength(1);
  });
});

describe('recipe editor', () => {
  const itemRow = (name: string) =>
    page().locator('.set-item', { has: page().locator('.ln').getByText(name, { exact: true }) });
  const editor = () => page().locator('.opt-editor');
  const line = (name: string) => editor().locator('.set-item', { hasText: name });
  const quota = () => editor().locator('.open-row .quota');

  async function setLine(ingredient: string, amount: string) {
    await editor().getByLabel('Zutat').selectOption({ label: ingredient });
    await editor().getByLabel('Menge je Portion').fill(amount);
    await clickAndWait(editor().getByRole('button', { name: 'Setzen' }), 'Zutat gesetzt.');
  }

  async function costIs(cost: string, share: string | null, colour?: string) {
    await editor().locator('.open-row b', { hasText: cost }).waitFor();
    if (share === null) {
      expect(await quota().count()).toBe(0);
      return;
    }
    expect(await quota().innerText()).toBe(share);
    expect(await quota().evaluate((el) => getComputedStyle(el).color)).toBe(colour);
  }

  it('sets, changes and removes recipe lines and colours the cost quota', async () => {
    const h = harness();
    const cat = await h.seed('save_category', { id: null, name: 'Pizza' });
    for (const [name, priceCents] of [
      ['Margherita', 1000],
      ['Personalessen', 0],
    ] as const) {
      await seedItem(cat, name, priceCents);
    }
    await openSettings();

    // Without any ingredient the editor points to the goods tab.
    await itemRow('Margherita').getByRole('button', { name: 'Rezept' }).click();
    await editor()
      .getByText('Noch keine Zutaten angelegt — zuerst im Tab Waren anlegen.')
      .waitFor();
    expect(await editor().getByRole('button', { name: 'Setzen' }).count()).toBe(0);
    await itemRow('Margherita').getByRole('button', { name: 'Rezept' }).click();
    expect(await editor().count()).toBe(0);

    await seedIngredient({ name: 'Mozzarella', packSize: 1000, packPriceCents: 890 });
    await seedIngredient({ name: 'Teig', unit: 'Stk', packSize: 10, packPriceCents: 4000 });
    await itemRow('Margherita').getByRole('button', { name: 'Rezept' }).click();
    await editor().getByText('Rezept für Margherita', { exact: false }).waitFor();
    expect(await editor().getByLabel('Zutat').locator('option').allInnerTexts()).toEqual([
      '— wählen —',
      'Mozzarella (g)',
      'Teig (Stk)',
    ]);

    // "Setzen" waits for an ingredient and an amount above 0.
    const set = editor().getByRole('button', { name: 'Setzen' });
    await editor().getByLabel('Menge je Portion').fill('250');
    expect(await set.isDisabled()).toBe(true);
    await editor().getByLabel('Zutat').selectOption({ label: 'Mozzarella (g)' });
    for (const amount of ['0', '-5', 'abc', '1e2', '2,5O']) {
      await editor().getByLabel('Menge je Portion').fill(amount);
      expect(await set.isDisabled()).toBe(true);
    }

    await setLine('Mozzarella (g)', '250');
    expect(await editor().getByLabel('Zutat').inputValue()).toBe(''); // the form is emptied
    expect(await line('Mozzarella').innerText()).toMatch(/Mozzarella\s+250 g\s+2,23\u00a0€/);
    await costIs('2,23\u00a0€', '22,3 %', RGB.green);

    await setLine('Teig (Stk)', '0,25');
    expect(commandCalls('set_recipe_line').at(-1)?.args).toMatchObject({ amount: 0.25 });
    expect(await line('Teig').innerText()).toMatch(/0,25 Stk\s+1,00\u00a0€/);
    await costIs('3,23\u00a0€', '32,3 %', RGB.amber);

    // Setting an ingredient that has a line changes its amount.
    await setLine('Mozzarella (g)', '400');
    expect(await editor().locator('.set-item').count()).toBe(2);
    await costIs('4,56\u00a0€', '45,6 %', RGB.red);

    await line('Teig').getByRole('button', { name: 'entfernen' }).click();
    await line('Teig').waitFor({ state: 'detached' });
    await costIs('3,56\u00a0€', '35,6 %', RGB.amber);
    expect(commandCalls('set_recipe_line').at(-1)?.args).toMatchObject({ amount: 0 });

    // A removal that fails still reloads the recipe, which shows what is stored.
    h.failNext('set_recipe_line', 'DB nicht öffenbar: database is locked');
    const loads = commandCalls('item_recipe').length;
    await line('Mozzarella').getByRole('button', { name: 'entfernen' }).click();
    await page()
      .locator('.settings > .err', { hasText: 'DB nicht öffenbar: database is locked' })
      .waitFor();
    await expect.poll(() => commandCalls('item_recipe').length).toBe(loads + 1);
    expect(await line('Mozzarella').count()).toBe(1);

    // Only one editor in the tab: the options close the recipe.
    await itemRow('Margherita').getByRole('button', { name: 'Optionen' }).click();
    await editor().getByText('Optionsgruppen für', { exact: false }).waitFor();
    expect(await page().getByText('Rezept für', { exact: false }).count()).toBe(0);

    // A price of 0 shows the cost without a quota.
    await itemRow('Personalessen').getByRole('button', { name: 'Rezept' }).click();
    await editor().getByText('Rezept für Personalessen', { exact: false }).waitFor();
    expect(await page().getByText('Optionsgruppen für', { exact: false }).count()).toBe(0);
    await setLine('Mozzarella (g)', '100');
    await costIs('0,89\u00a0€', null);
  });
});
