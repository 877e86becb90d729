// Layout in Chromium: the walk the window smoke test runs in the real window (every
// screen, panel and back-office tab, paired with the fake cloud too), at the window's size
// and at the smallest one, plus measurements of single places the walk's general rules do
// not cover.

import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { useFakeCloud } from './fake_cloud';
import { fakePaired, harness, page, seedStandalone, useBrowser } from './setup';
import { seedItem } from './till';

const cloud = useFakeCloud();
useBrowser(() => ({ cloudUrl: cloud().url }));

const WALK = readFileSync(new URL('../../../tests/window/layout_walk.js', import.meta.url), 'utf8');
// The guest orders and reservations the walk finds once it has paired.
const WALK_CLOUD = JSON.parse(
  readFileSync(new URL('../../../tests/window/layout_cloud.json', import.meta.url), 'utf8'),
);
const SIZES = [
  { width: 1280, height: 820 },
  { width: 900, height: 640 },
];

let said: string[] = [];
let installed = false;

// The window host's test handler, then the walk itself on every load of the page (once
// per file: the page is shared by its tests).
async function install() {
  if (installed) return;
  installed = true;
  // WK_LAYOUT_SHOTS names a folder for a picture of every view the walk checks.
  const shots = process.env.WK_LAYOUT_SHOTS;
  await page().exposeBinding('__wkTestSay', async (_s, text: string) => {
    said.push(text);
    if (shots && text.startsWith('layout view ')) {
      const size = page().viewportSize()!;
      const name = `${size.width}-${String(said.length).padStart(3, '0')}-${text.slice(12).replace(/[^\w]+/g, '_')}.png`;
      await page().screenshot({ path: `${shots}/${name}` });
    }
  });
  // The walk runs only where a test asked for it; each test starts with a cleared storage.
  await page().addInitScript(
    `if (location.protocol === 'http:' && localStorage.getItem('wk-layout-walk') === '1') {
       window.webkit.messageHandlers.wkTest = { postMessage: (t) => window.__wkTestSay(String(t)) };
       ${WALK}
     }`,
  );
}

async function walk(size: { width: number; height: number }): Promise<string[]> {
  said = [];
  await cloud().setState(WALK_CLOUD);
  await install();
  await page().setViewportSize(size);
  await harness().open();
  await page().evaluate(() => {
    sessionStorage.clear();
    localStorage.setItem('wk-layout-walk', '1');
  });
  await page().reload();
  await expect
    .poll(() => said.find((t) => t.startsWith('layout done')), { timeout: 170_000, interval: 500 })
    .toBeTruthy();
  return said;
}

describe.each(SIZES)('the layout walk at $width × $height', (size) => {
  it('finds every screen laid out inside its panels', async () => {
    const lines = await walk(size);
    const problems = lines.filter((t) => t.startsWith('layout problem'));
    expect(problems).toEqual([]);
    const done = lines.find((t) => t.startsWith('layout done'))!;
    // Onboarding, register steps, panels, all eight tabs with their forms, the paired
    // header with the guest panels, lock card.
    expect(Number(/views=(\d+)/.exec(done)![1])).toBeGreaterThan(50);
    for (const state of [
      'customer, points redeemed',
      'panel Kassensturz, refused amount',
      'panel Abholung',
      'paired, tables plan',
    ]) {
      expect(lines).toContain(`layout view ${state}`);
    }
  }, 200_000);
});

// The number of rows the elements lie in, by their vertical centres (a badge is lower
// than a button but centred on the same row).
async function rows(selector: string): Promise<number> {
  const centres = await page()
    .locator(selector)
    .evaluateAll((els) =>
      els.map((e) => e.getBoundingClientRect()).map((r) => r.top + r.height / 2),
    );
  centres.sort((a, b) => a - b);
  return centres.filter((c, i) => i === 0 || c - centres[i - 1] > 8).length;
}

describe('at 1280 × 820', () => {
  it('keeps the paired header and the settings tab row in one row each', async () => {
    await page().setViewportSize(SIZES[0]);
    await seedStandalone('Café Linde am Markt');
    await harness().seed('save_settings', {
      settings: { ...((await harness().seed('get_settings')) as object), table_count: 4 },
    });
    await fakePaired();
    await harness().open();
    await page().locator('.bar .actions .btn').first().waitFor();
    expect(await page().locator('.bar .actions .btn').count()).toBeGreaterThan(8);
    expect(await rows('.bar .actions > *')).toBe(1);
    await page().getByRole('button', { name: 'Einstellungen' }).click();
    await page().locator('.set-tabs').waitFor();
    expect(await rows('.set-tabs .tab')).toBe(1);
  });

  it('writes coin captions as given and gives the customer form room', async () => {
    await page().setViewportSize(SIZES[0]);
    await seedStandalone('Café Linde');
    await harness().seed('open_shift', { openingFloatCents: 10000 });
    await harness().open();
    await page().getByRole('button', { name: 'Kassensturz' }).click();
    // The panel opens after its load; reading its captions at once may find none.
    await page().locator('.denoms > label > span').first().waitFor();
    const captions = await page().locator('.denoms > label > span').allInnerTexts();
    expect(captions).toContain('50 ct');
    expect(captions.join(' ')).not.toMatch(/CT/);

    await page().getByRole('button', { name: 'Einstellungen' }).click();
    await page().locator('.set-tabs').getByRole('button', { name: 'Kunden' }).click();
    await page().getByRole('button', { name: '+ Kunde', exact: true }).click();
    const name = page().getByPlaceholder('z. B. Maria Muster');
    const note = page().getByPlaceholder('optional — z. B. Stammtisch dienstags');
    expect((await name.boundingBox())!.width).toBeGreaterThanOrEqual(240);
    // The placeholder's text fits the note field's inner width.
    const fits = await note.evaluate((el: HTMLInputElement) => {
      const s = getComputedStyle(el);
      const ctx = document.createElement('canvas').getContext('2d')!;
      ctx.font = `${s.fontSize} ${s.fontFamily}`;
      const inner = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      return ctx.measureText(el.placeholder).width <= inner;
    });
    expect(fits).toBe(true);
  });
});

// Whether the element lies wholly inside the window.
const inWindow = (selector: string) =>
  page()
    .locator(selector)
    .first()
    .evaluate((el) => {
      const r = el.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    });

// Where the catalogue and the ticket start on the page.
const tillTops = () =>
  page().evaluate(() =>
    ['.till .grid', '.bon'].map((sel) =>
      Math.round(document.querySelector(sel)!.getBoundingClientRect().top + window.scrollY),
    ),
  );

describe('the message lines have a slot of their own', () => {
  it.each(SIZES)(
    'so that a line coming or going moves neither catalogue nor ticket at $width × $height',
    async (size) => {
      await page().setViewportSize(size);
      await seedStandalone('Café Linde');
      const cat = await harness().seed('save_category', { id: null, name: 'Getränke' });
      await seedItem(cat, 'Espresso', 250);
      await harness().open();
      await page().locator('.tile.click').first().waitFor();
      expect(await page().locator('.app .notes .msg, .app .notes .err').count()).toBe(0);
      const without = await tillTops();

      await page().locator('.tile.click').first().click();
      await page().locator('.bon').getByRole('button', { name: 'Karte', exact: true }).click();
      await page().locator('.receipt-ok').waitFor();
      await page().getByRole('button', { name: 'stornieren' }).first().click();
      await page().locator('.app .notes .msg', { hasText: 'storniert' }).waitFor();
      await page().evaluate(() => window.scrollTo(0, 0));
      expect(await tillTops()).toEqual(without);

      // The lines live in the page's memory: after a reload the slot is empty again.
      await page().reload();
      await page().locator('.tile.click').first().waitFor();
      expect(await page().locator('.app .notes .msg').count()).toBe(0);
      expect(await tillTops()).toEqual(without);
    },
  );
});

describe('message lines come into view', () => {
  it('in the back office, when a save at the bottom of a long form answers', async () => {
    await page().setViewportSize(SIZES[1]);
    await seedStandalone('Café Linde');
    await harness().open();
    await page().getByRole('button', { name: 'Einstellungen' }).click();
    await page().locator('.set-tabs').getByRole('button', { name: 'Betrieb & Bon' }).click();
    const save = page()
      .locator('.set-panel')
      .getByRole('button', { name: 'Speichern', exact: true });
    await save.click(); // scrolls the page down to the button
    await page().locator('.settings > .msg', { hasText: 'Einstellungen gespeichert.' }).waitFor();
    expect(await inWindow('.settings > .msg')).toBe(true);

    for (const name of ['Barzahlung', 'Kartenzahlung']) {
      await page().locator('label.check', { hasText: name }).locator('input').uncheck();
    }
    await save.click();
    await page()
      .locator('.settings > .err', { hasText: 'Mindestens eine Zahlart muss aktiv bleiben.' })
      .waitFor();
    expect(await inWindow('.settings > .err')).toBe(true);
  });

  it('on the register, when an action far down answers above the visible area', async () => {
    await page().setViewportSize(SIZES[1]);
    await seedStandalone('Café Linde');
    const cat = await harness().seed('save_category', { id: null, name: 'Getränke' });
    await seedItem(cat, 'Espresso', 250);
    await harness().open();
    await page().locator('.tile.click').first().click();
    await page().locator('.bon').getByRole('button', { name: 'Karte', exact: true }).click();
    await page().locator('.receipt-ok').waitFor();
    // far down: the page scrolls
    await page().getByRole('button', { name: 'stornieren' }).first().click();
    await page().locator('.app .notes .msg', { hasText: 'storniert' }).waitFor();
    expect(await inWindow('.app .notes .msg')).toBe(true);
  });
});
