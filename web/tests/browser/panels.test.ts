import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { harness, page, seedStandalone, textOf, useBrowser, waitFor } from './setup';

useBrowser();

const NBSP = '\u00a0';
const euro = (text: string) => `${text}${NBSP}€`;

let folder = '';
beforeEach(() => {
  folder = mkdtempSync(path.join(tmpdir(), 'wk-web-print-'));
});
afterEach(() => {
  rmSync(folder, { recursive: true, force: true });
});

async function openRegister(): Promise<void> {
  await seedStandalone('Café Linde');
  await harness().open();
  await page().locator('.app .bar h1').waitFor();
}

const button = (name: string) => page().getByRole('button', { name, exact: true });
const panel = (heading: string) =>
  page().locator('.printer-box', { has: page().getByRole('heading', { name: heading }) });

// Two clicks in one task: both land before the page renders the busy flag.
async function doubleTap(name: string): Promise<void> {
  // The refresh after the previous action keeps the buttons disabled until it ends.
  await waitFor(async () => expect(await button(name).isEnabled()).toBe(true));
  await page().evaluate((label) => {
    const b = Array.from(document.querySelectorAll('button')).find((x) => x.textContent === label);
    if (!b) throw new Error(`no button ${label}`);
    b.click();
    b.click();
  }, name);
}

// One receipt booked through the back end, its print failed into the queue.
async function queuedReceipt(target: string): Promise<void> {
  const h = harness();
  const categoryId = (await h.seed('save_category', { name: 'Getränke' })) as string;
  const itemId = (await h.seed('save_item', {
    categoryId,
    name: 'Cola',
    priceCents: 350,
    taxRate: 19,
    available: true,
  })) as string;
  await h.seed('set_printer', { kind: 'file', target, openDrawerOnCash: false });
  const order = (await h.seed('book_order', {
    lines: [{ item_id: itemId, qty: 1 }],
    payments: [{ method: 'cash', amount_cents: 350, given_cents: 500 }],
    dineIn: true,
  })) as { client_uuid: string };
  const reply = await h.backend.invoke('print_receipt', { orderUuid: order.client_uuid });
  expect(reply).toEqual({ err: expect.stringContaining('Druck-Warteschlange') });
}

describe('printer panel', () => {
  it('saves its settings, which a reload of the page shows again', async () => {
    await openRegister();
    await button('Drucker').click();
    const box = panel('Bondrucker');
    await box.waitFor();
    // A fresh register has no printer: the path field is disabled.
    expect(await box.locator('input:not([type=checkbox])').isDisabled()).toBe(true);
    expect(await box.locator('input[type=checkbox]').isChecked()).toBe(true);

    await box.locator('select').first().selectOption({ label: 'Datei (zum Prüfen)' });
    const target = path.join(folder, 'bon.bin');
    await box.getByPlaceholder('/home/kasse/bon.bin').fill(target);
    await box.getByLabel('Lade bei Barzahlung öffnen').uncheck();
    await button('Speichern').click();
    await page().locator('.msg').getByText('Druckereinstellungen gespeichert.').waitFor();
    expect(harness().lastReply('set_printer')).toEqual({ ok: null });

    await harness().open();
    await button('Drucker').click();
    await box.waitFor();
    expect(await box.locator('select').first().inputValue()).toBe('file');
    expect(await box.getByLabel('Dateipfad').inputValue()).toBe(target);
    expect(await box.getByLabel('Lade bei Barzahlung öffnen').isChecked()).toBe(false);
  });

  it('shows a failed save in the error line', async () => {
    await openRegister();
    // The back end stores any choice; only its database can fail here.
    harness().override('set_printer', { err: 'Datenbank gesperrt: database is locked' });
    await button('Drucker').click();
    await panel('Bondrucker').locator('select').first().selectOption('network');
    await button('Speichern').click();
    expect(await page().locator('.err').innerText()).toBe('Datenbank gesperrt: database is locked');
    expect(await page().locator('.msg').count()).toBe(0);
    // Nothing was stored, so no refresh follows.
    expect(
      harness()
        .names()
        .filter((n) => n === 'get_printer'),
    ).toHaveLength(1);
  });

  it('a test page aimed at the live database is refused in the error line', async () => {
    await openRegister();
    const { db_path } = (await harness().seed('status')) as { db_path: string };
    const before = readFileSync(db_path);
    await button('Drucker').click();
    const box = panel('Bondrucker');
    await box.locator('select').first().selectOption('file');
    await box.getByLabel('Dateipfad').fill(db_path);
    await button('Testdruck').click();
    await page().locator('.err').waitFor();
    expect(await page().locator('.err').innerText()).toMatch(/^Datei nicht schreibbar: /);
    expect(await page().locator('.msg').count()).toBe(0);
    expect(readFileSync(db_path).subarray(0, 16)).toEqual(before.subarray(0, 16));
  });

  it('prints a test page to a file printer and shows the answer', async () => {
    await openRegister();
    await button('Drucker').click();
    const box = panel('Bondrucker');
    await box.locator('select').first().selectOption('file');
    const target = path.join(folder, 'test.bin');
    await box.getByLabel('Dateipfad').fill(target);
    await button('Testdruck').click();
    const info = page().locator('.msg');
    await info.waitFor();
    const bytes = readFileSync(target);
    expect(bytes.length).toBeGreaterThan(0);
    expect(await info.innerText()).toBe(`In Datei geschrieben: ${target} (${bytes.length} Bytes).`);
    // The settings were stored before printing, without a refresh.
    expect(
      harness()
        .names()
        .filter((n) => n === 'set_printer'),
    ).toHaveLength(1);
    expect(await harness().seed('get_printer')).toEqual({
      kind: 'file',
      target,
      open_drawer_on_cash: true,
    });
  });

  it('reprints a receipt that waited in the queue once the target is fixed', async () => {
    const missing = path.join(folder, 'fehlt', 'bon.bin');
    await seedStandalone('Café Linde');
    await queuedReceipt(missing);
    await harness().open();
    await page().locator('.app .bar h1').waitFor();
    await button('Drucker').click();
    const box = panel('Bondrucker');
    await box.locator('.chip').getByText('1 Bon(s) warten auf Nachdruck').waitFor();

    const fixed = path.join(folder, 'bon.bin');
    await box.getByLabel('Dateipfad').fill(fixed);
    await button('Speichern').click();
    await page().locator('.msg').getByText('Druckereinstellungen gespeichert.').waitFor();
    await button('Jetzt nachdrucken').click();
    await page().locator('.msg').getByText('1 Bon(s) nachgedruckt.').waitFor();
    await box.locator('.chip').waitFor({ state: 'detached' });
    expect(readFileSync(fixed).length).toBeGreaterThan(0);
    expect(existsSync(missing)).toBe(false);
    expect(await harness().seed('print_queue_count')).toBe(0);
  });

  it('a double tap on the reprint asks once', async () => {
    await seedStandalone('Café Linde');
    await queuedReceipt(path.join(folder, 'fehlt', 'bon.bin'));
    await harness().open();
    await button('Drucker').click();
    await page().getByText('1 Bon(s) warten auf Nachdruck').waitFor();
    await doubleTap('Jetzt nachdrucken');
    await page().locator('.msg, .err').waitFor();
    await page().waitForTimeout(200);
    expect(
      harness()
        .names()
        .filter((n) => n === 'retry_prints'),
    ).toHaveLength(1);
  });
});

describe('drawer', () => {
  it('without a printer says where the drawer hangs', async () => {
    await openRegister();
    await button('Lade').click();
    expect(await page().locator('.err').innerText()).toBe(
      'Kein Drucker eingerichtet — die Lade hängt am Bondrucker.',
    );
  });
});

describe('cash-count panel', () => {
  it('opens a shift, books cash in and out, counts, prints the X report and closes with the Z report', async () => {
    await openRegister();
    expect(await button('Kassensturz').getAttribute('class')).toBe('btn ghost');
    await button('Kassensturz').click();
    const box = panel('Kassensturz');
    await box.getByText('Keine Schicht geöffnet.', { exact: false }).waitFor();
    await box.getByLabel('Anfangsbestand (Wechselgeld)').fill('150,00');
    await button('Schicht öffnen').click();
    await page().locator('.msg').getByText('Schicht geöffnet.').waitFor();
    await box.locator('.stat').first().waitFor();
    expect(await button('Kassensturz').getAttribute('class')).toBe('btn');
    const stat = (label: string) => box.locator('.stat', { hasText: label }).locator('.v');
    expect(await stat('Soll-Bargeld').innerText()).toBe(euro('150,00'));

    await box.getByLabel('Betrag').fill('20,00');
    await box.getByLabel('Grund').fill('Wechselgeld nachgelegt');
    await button('Einlage').click();
    await page().locator('.msg').getByText('Einlage gebucht.').waitFor();
    await waitFor(async () => expect(await stat('Soll-Bargeld').innerText()).toBe(euro('170,00')));
    expect(await box.getByLabel('Betrag').inputValue()).toBe('');
    expect(await box.getByLabel('Grund').inputValue()).toBe('');

    await box.getByLabel('Betrag').fill('5,50');
    await box.getByLabel('Grund').fill('Lieferant bar bezahlt');
    await button('Entnahme').click();
    await waitFor(async () => expect(await stat('Soll-Bargeld').innerText()).toBe(euro('164,50')));

    await box.getByLabel('50 €', { exact: true }).fill('3');
    await box.getByLabel('10 €', { exact: true }).fill('1');
    await box.getByLabel('2 €', { exact: true }).fill('2');
    await box.getByLabel('50 ct', { exact: true }).fill('1');
    expect(await box.locator('.counted b').innerText()).toBe(euro('164,50'));

    await button('X-Bericht').click();
    await page().locator('.paper pre').waitFor();
    const xText = await page().locator('.paper pre').innerText();
    expect(xText).toContain('X-BERICHT');
    expect(xText).toMatch(/SOLL-BARBESTAND\s+164,50/);
    expect(harness().calls.find((c) => c.cmd === 'x_report')?.args).toEqual({ print: false });
    await page().locator('.paper').getByRole('button', { name: 'Schließen' }).click();
    await page().locator('.modal').waitFor({ state: 'detached' });

    await button('Z-Bon (Abschluss)').click();
    await page().locator('.paper pre').waitFor();
    const zText = await page().locator('.paper pre').innerText();
    expect(zText).toContain('Z-BON Nr. 1');
    expect(zText).toMatch(/GEZAEHLT\s+164,50/);
    expect(harness().calls.find((c) => c.cmd === 'close_shift')?.args).toEqual({
      counting: [
        { denom_cents: 5000, count: 3 },
        { denom_cents: 1000, count: 1 },
        { denom_cents: 200, count: 2 },
        { denom_cents: 50, count: 1 },
      ],
    });
    await page().locator('.paper').getByRole('button', { name: 'Schließen' }).click();
    // The shift is closed: the panel asks for a new float, and the counts are gone.
    await box.getByRole('button', { name: 'Schicht öffnen' }).waitFor();
    expect(await box.getByLabel('Anfangsbestand (Wechselgeld)').inputValue()).toBe('150,00');
    expect(await button('Kassensturz').getAttribute('class')).toBe('btn ghost');
    expect(await page().locator('.err').count()).toBe(0);
  });

  it('a double tap books once: opening, a movement and the Z report', async () => {
    await openRegister();
    await button('Kassensturz').click();
    const box = panel('Kassensturz');
    await doubleTap('Schicht öffnen');
    await box.locator('.stat').first().waitFor();
    await box.getByLabel('Betrag').fill('10');
    await doubleTap('Einlage');
    await page().locator('.msg').getByText('Einlage gebucht.').waitFor();
    await waitFor(async () =>
      expect(
        await box.locator('.stat', { hasText: 'Soll-Bargeld' }).locator('.v').innerText(),
      ).toBe(euro('110,00')),
    );
    const shift = (await harness().seed('shift_state')) as { movements_cents: number };
    expect(shift.movements_cents).toBe(1000);
    await doubleTap('Z-Bon (Abschluss)');
    await page().locator('.paper pre').waitFor();
    await page().waitForTimeout(200);
    const names = harness().names();
    expect(names.filter((n) => n === 'open_shift')).toHaveLength(1);
    expect(names.filter((n) => n === 'cash_movement')).toHaveLength(1);
    expect(names.filter((n) => n === 'close_shift')).toHaveLength(1);
    expect(await page().locator('.err').count()).toBe(0);
    expect(await textOf('.paper pre')).toContain('Z-BON Nr. 1');
  });

  it('shows the back end refusing an empty movement and keeps the reason', async () => {
    await openRegister();
    await harness().seed('open_shift', { openingFloatCents: 0 });
    await harness().open();
    await button('Kassensturz').click();
    const box = panel('Kassensturz');
    await box.getByLabel('Grund').fill('Trinkgeld');
    await button('Entnahme').click();
    expect(await page().locator('.err').innerText()).toBe('Betrag muss größer als 0 sein.');
    expect(harness().calls.find((c) => c.cmd === 'cash_movement')?.args).toEqual({
      kind: 'out',
      amountCents: 0,
      reason: 'Trinkgeld',
    });
    expect(await box.getByLabel('Grund').inputValue()).toBe('Trinkgeld');
  });
});
