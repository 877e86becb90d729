// Typing into the first field of a form right after it opens, with no delay
// between the keys: every character reaches the saved record.

import { describe, expect, it } from 'vitest';
import { button, clickAndWait, commandCalls, openSettings } from './office';
import { harness, page, seedStandalone, useBrowser } from './setup';
import { openTill, seedCafe } from './till';

useBrowser();

const NAME = 'Espresso Macchiato groß';

// Clicks the opener and types at once into whatever the form focused.
async function openAndType(opener: string, text = NAME): Promise<void> {
  await button(opener).first().click();
  await page().keyboard.type(text);
}

describe('the first field of a freshly opened form', () => {
  it.each<{ tab: string; opener: string; cmd: string; key: string; seed?: () => Promise<unknown> }>(
    [
      { tab: 'Artikel & Kategorien', opener: '+ Kategorie', cmd: 'save_category', key: 'name' },
      {
        tab: 'Artikel & Kategorien',
        opener: '+ Artikel',
        cmd: 'save_item',
        key: 'name',
        seed: () => harness().seed('save_category', { id: null, name: 'Getränke' }),
      },
      { tab: 'Waren', opener: '+ Zutat', cmd: 'save_ingredient', key: 'name' },
      { tab: 'Waren', opener: '+ Lieferant', cmd: 'supplier_save', key: 'name' },
      { tab: 'Kunden', opener: '+ Kunde', cmd: 'save_customer', key: 'name' },
      { tab: 'Personal', opener: '+ Mitarbeiter', cmd: 'save_staff', key: 'name' },
    ],
  )('$opener keeps every character', async ({ tab, opener, cmd, key, seed }) => {
    await seedStandalone('Café Linde');
    await seed?.();
    await openSettings(tab);
    await page().locator('.set-panel, .set-head-row').first().waitFor();
    await openAndType(opener);
    if (cmd === 'save_staff') await page().getByPlaceholder('••••').fill('1234');
    await clickAndWait(button('Anlegen'), '');
    expect(commandCalls(cmd).at(-1)?.args[key]).toBe(NAME);
  });

  it('a form opened while the previous save still reloads the lists stays open with all it got', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.seed('save_category', { id: null, name: 'Getränke' });
    await openSettings();
    await openAndType('+ Artikel', 'Tee');
    // The save's reload is held until the next form has been typed into.
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    h.override('customer_list', async (args) => {
      await held;
      return h.backend.invoke('customer_list', args);
    });
    await button('Anlegen').click();
    await page().locator('.settings > .msg', { hasText: 'Artikel angelegt.' }).waitFor();
    await openAndType('+ Artikel');
    release();
    await expect.poll(() => commandCalls('customer_list').length).toBeGreaterThan(1);
    await page().evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(await page().getByPlaceholder('z. B. Cola 0,33 l').inputValue()).toBe(NAME);
    await clickAndWait(button('Anlegen'), 'Artikel angelegt.');
    expect(commandCalls('save_item').map((c) => c.args.name)).toEqual(['Tee', NAME]);
  });

  it("the till's new customer keeps every character", async () => {
    await seedCafe();
    await openTill();
    await page().locator('.tile', { hasText: 'Espresso' }).click();
    await page().getByRole('button', { name: 'Kunde zuordnen (Treuepunkte)' }).click();
    await page().getByRole('button', { name: '+ Neuer Kunde' }).click();
    await page().keyboard.type(NAME);
    await page().getByRole('button', { name: 'Anlegen & zuordnen' }).click();
    await expect.poll(() => commandCalls('save_customer').length).toBe(1);
    expect(commandCalls('save_customer')[0].args.name).toBe(NAME);
  });
});
