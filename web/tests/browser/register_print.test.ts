// Receipts on paper: a booking prints to a file printer, the recent list previews
// and reprints, a failed print leaves the booking standing and the receipt waiting
// in the print queue, and a failing refresh never keeps a booked receipt from print.

import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { harness, page, seedStandalone, settingsRecord, textOf, useBrowser } from './setup';
import {
  booked,
  bookedReceipt,
  click,
  openTill,
  seedCafe,
  seedItem,
  tap,
  tapWithOptions,
} from './till';

useBrowser();

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'wk-web-print-'));
});
afterEach(() => {
  rmSync(dir, { recursive: true, force: true });
});

async function filePrinter(target: string): Promise<void> {
  await harness().seed('set_printer', { kind: 'file', target, openDrawerOnCash: false });
}

// The printer's output as text (the receipt's own characters survive the framing).
function printed(file: string): string {
  return existsSync(file) ? readFileSync(file).toString('latin1') : '';
}

describe('receipt printing', () => {
  it('a booking prints its receipt to the file printer; the list previews and reprints it', async () => {
    const file = path.join(dir, 'bon.bin');
    await seedCafe();
    await filePrinter(file);
    await openTill();
    await tap('Espresso', 2);
    await click('Karte');
    const receipt = await bookedReceipt();
    await expect.poll(() => printed(file)).toContain(receipt.no);
    expect(
      harness()
        .calls.filter((c) => c.cmd === 'print_receipt')
        .map((c) => c.args),
    ).toEqual([{ orderUuid: booked(0).client_uuid }]);
    expect(await page().locator('.app .err').count()).toBe(0);

    const row = page().locator('.recent li', { hasText: receipt.no });
    await row.getByRole('button', { name: 'Bon' }).click();
    await page().locator('.paper pre').waitFor();
    expect(await textOf('.paper pre')).toContain(receipt.no);
    await page().locator('.paper').getByRole('button', { name: 'Schließen' }).click();

    rmSync(file);
    await row.getByRole('button', { name: 'drucken' }).click();
    await page().locator('.app .msg').waitFor();
    expect(await textOf('.app .msg')).toBe(
      (harness().lastReply('print_receipt') as { ok: string }).ok,
    );
    await expect.poll(() => printed(file)).toContain(receipt.no);
  });

  it('a failed print keeps the booking and leaves the receipt waiting in the queue', async () => {
    const h = harness();
    await seedCafe();
    await filePrinter(path.join(dir, 'no-such-folder', 'bon.bin'));
    await openTill();
    await tap('Espresso');
    await click('Karte');
    const receipt = await bookedReceipt();
    await page().locator('.app .err').waitFor();
    const failure = (h.lastReply('print_receipt') as { err: string }).err;
    expect(failure).toContain('Druck-Warteschlange');
    expect(await textOf('.app .err')).toBe(`Bon gebucht, aber Druck fehlgeschlagen: ${failure}`);
    // The print's failure can show before the booking's refresh has brought the receipt list.
    await expect.poll(() => page().locator('.recent li', { hasText: receipt.no }).count()).toBe(1);
    expect(await h.seed('print_queue_count')).toBe(1);
    // The printer panel's queue row offers it for reprinting.
    await click('Drucker');
    const queue = page().locator('.printer-box .queue');
    await queue.waitFor();
    expect(await queue.locator('.chip').textContent()).toBe('1 Bon(s) warten auf Nachdruck');
    expect(await queue.getByRole('button', { name: 'Jetzt nachdrucken' }).isEnabled()).toBe(true);
  });

  it('a booking whose refresh fails still prints, once', async () => {
    const h = harness();
    const file = path.join(dir, 'bon.bin');
    await seedCafe();
    await filePrinter(file);
    await openTill();
    await tap('Espresso');
    h.failNext('pos_state', 'DB nicht öffenbar: database is locked');
    await click('Karte');
    const receipt = await bookedReceipt();
    await expect.poll(() => printed(file)).toContain(receipt.no);
    expect(await textOf('.app .err')).toBe('DB nicht öffenbar: database is locked');
    expect(h.names().filter((n) => n === 'print_receipt')).toHaveLength(1);
  });

  it('a voucher sale whose refresh fails still prints its receipt', async () => {
    const h = harness();
    const file = path.join(dir, 'bon.bin');
    await seedCafe();
    await filePrinter(file);
    await openTill();
    await click('Gutschein');
    await page().getByPlaceholder('25,00').fill('15');
    h.failNext('pos_state', 'DB nicht öffenbar: database is locked');
    await click('Bar verkaufen');
    const receipt = await bookedReceipt();
    await expect.poll(() => printed(file)).toContain(receipt.no);
    const sale = h.lastReply('sell_voucher') as { ok: { code: string } };
    expect(printed(file)).toContain(sale.ok.code);
    expect(await textOf('.app .err')).toBe('DB nicht öffenbar: database is locked');
  });
});

// A sale line with options longer than the paper: the back end lays it out as one line
// (the printer breaks it at its width); the preview breaks it where the paper does.
const LONG_LINE =
  '2 x Großer Milchkaffee mit Hafermilch (XL-Becher zum Mitnehmen, Karamell-Sirup extra, Haselnuss-Sirup)';

describe.each([
  { width: 80, columns: 42 },
  { width: 58, columns: 32 },
])('the preview on $width mm paper', ({ width, columns }) => {
  it(`breaks every line after ${columns} characters, as the printer does`, async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.seed('save_settings', { settings: settingsRecord({ receipt_width: width }) });
    const drinks = await h.seed('save_category', { id: null, name: 'Getränke' });
    const coffee = await seedItem(drinks, 'Großer Milchkaffee mit Hafermilch', 420);
    const groupId = await h.seed('save_option_group', {
      id: null,
      itemId: coffee,
      name: 'Extras',
      kind: 'multi',
      required: false,
    });
    for (const name of ['XL-Becher zum Mitnehmen', 'Karamell-Sirup extra', 'Haselnuss-Sirup']) {
      await h.seed('save_option', { id: null, groupId, name, priceDeltaCents: 0 });
    }
    await openTill();
    await tapWithOptions('Großer Milchkaffee', [
      'XL-Becher zum Mitnehmen',
      'Karamell-Sirup extra',
      'Haselnuss-Sirup',
    ]);
    await page().locator('.bon .q[aria-label="mehr"]').click();
    await click('Karte');
    const receipt = await bookedReceipt();
    await page()
      .locator('.recent li', { hasText: receipt.no })
      .getByRole('button', { name: 'Bon' })
      .click();
    await page().locator('.paper pre').waitFor();

    // The laid-out text keeps the line whole, as it goes to the printer.
    const laidOut = (h.lastReply('receipt_preview') as { ok: string }).ok.split('\n');
    const line = laidOut.find((l) => l.includes('Großer Milchkaffee'))!;
    expect(line).toContain(LONG_LINE);

    const shown = (await page().locator('.paper pre').textContent())!.split('\n');
    expect(shown.every((l) => Array.from(l).length <= columns)).toBe(true);
    const chars = Array.from(line);
    const pieces: string[] = [];
    for (let at = 0; at < chars.length; at += columns) {
      pieces.push(chars.slice(at, at + columns).join(''));
    }
    expect(pieces.length).toBeGreaterThanOrEqual(3);
    const at = shown.indexOf(pieces[0]);
    expect(shown.slice(at, at + pieces.length)).toEqual(pieces);
    // Nothing else lost or added: the same characters in the same order.
    expect(shown.join('')).toBe(laidOut.join(''));
  });
});
