// Pairing, uploads and unpairing from the window against the real back end and
// the fake cloud on loopback.

import { describe, expect, it } from 'vitest';
import { privateKeyring } from './backend';
import { useFakeCloud } from './fake_cloud';
import { harness, page, seedStandalone, textOf, useBrowser } from './setup';
import { booked, bookedReceipt, seedItem, tap } from './till';

const cloud = useFakeCloud();
useBrowser(() => ({ cloudUrl: cloud().url }));

// The device token lives in the Secret Service: pairing needs the real back end
// inside the test run's private keyring session.
const canPair = privateKeyring();

const CODE = 'ABCD-1234'; // the fake cloud's pairing code
const UNSENT =
  '1 Buchung(en) sind noch nicht übertragen. Bitte zuerst synchronisieren — sonst gehen diese Umsätze verloren.';

const button = (name: string) => page().getByRole('button', { name, exact: true });
const badge = () => page().locator('.bar .badge');

async function seedMenu(): Promise<void> {
  const h = harness();
  await seedStandalone('Café Linde');
  const drinks = await h.seed('save_category', { id: null, name: 'Getränke' });
  await seedItem(drinks, 'Espresso', 250);
}

// A register with a local menu, paired through the back end and opened, once
// the start's silent sync has ended (its busy flag would swallow a click).
async function openPairedTill(): Promise<void> {
  await seedMenu();
  await harness().seed('pair', { code: CODE });
  await harness().open();
  await expect.poll(() => harness().names().includes('push_pending')).toBe(true);
  await expect.poll(() => button('Synchronisieren').isEnabled()).toBe(true);
  expect(await badge().textContent()).toBe('synchron');
}

// Sells one espresso by card while the cloud takes the upload after it but acknowledges nothing.
async function sellUnacknowledged(): Promise<string> {
  await cloud().script([{ kind: 'state', ack: 'none' }]);
  await tap('Espresso');
  await button('Karte').click();
  await bookedReceipt();
  await expect.poll(() => badge().textContent()).toBe('1 wartet');
  return booked(0).client_uuid;
}

async function openDataTab(): Promise<void> {
  await button('Einstellungen').click();
  await page().locator('.set-tabs').getByRole('button', { name: 'Daten & Cloud' }).click();
}

describe.skipIf(!canPair)('the cloud from the window', () => {
  it('pairs from the onboarding card and shows the venue the cloud named', async () => {
    const h = harness();
    await h.open();
    await page().getByPlaceholder('XXXX-XXXX').pressSequentially(CODE.toLowerCase());
    await button('Kasse koppeln').click();

    await page().locator('.app .bar h1').waitFor();
    expect(await textOf('.bar h1')).toBe('Café Morgenrot');
    expect(await textOf('.bar .muted')).toBe('Hauptstraße · Kasse 1');
    await expect.poll(() => badge().textContent()).toBe('synchron');
    expect(await textOf('.foot span')).toMatch(
      /^Letzter Sync: \d{1,2}\.\d{1,2}\.\d{4}, \d\d:\d\d:\d\d$/,
    );
    expect(await page().locator('.err').count()).toBe(0);

    // The pairing, then the silent sync: a pull, and an upload with nothing to send.
    expect(h.calls.find((c) => c.cmd === 'pair')?.args).toEqual({ code: CODE });
    const names = h.names();
    expect(names.slice(names.indexOf('pair'), names.indexOf('pair') + 3)).toEqual([
      'pair',
      'sync_now',
      'push_pending',
    ]);
    // Guest orders have requests of their own; only pairing and sync count here.
    const log = (await cloud().log()).filter((r) => /^\/api\/pos\/(pair|sync\/)/.test(r.target));
    expect(log.map((r) => `${r.method} ${r.target.split('?')[0]}`)).toEqual([
      'POST /api/pos/pair',
      'GET /api/pos/sync/pull',
    ]);
    expect(JSON.parse(log[0].body)).toEqual({
      pairingCode: CODE,
      deviceInfo: 'Wenu Kasse Desktop · linux',
    });
  });

  it.each([
    {
      name: 'an unknown code',
      code: 'WXYZ-9999',
      replies: [],
      error: 'Kopplungscode ungültig. Bitte im Web-Interface unter „Standorte & Kassen“ prüfen.',
    },
    {
      name: 'a failing cloud',
      code: CODE,
      replies: [{ status: 500, body: '' }],
      error: 'Kopplung fehlgeschlagen (HTTP 500 Internal Server Error)',
    },
    {
      name: 'a cloud that hangs up',
      code: CODE,
      replies: [{ kind: 'close' }],
      error: /^Keine Verbindung zur Cloud: .+/,
    },
  ])(
    'a pairing refused by $name shows why inside the card and keeps the code',
    async ({ code, replies, error }) => {
      const h = harness();
      await cloud().script(replies);
      await h.open();
      await page().getByPlaceholder('XXXX-XXXX').fill(code);
      await button('Kasse koppeln').click();
      await page().locator('.card .err').waitFor();
      expect(await textOf('.card .err')).toMatch(error);
      expect(await page().getByPlaceholder('XXXX-XXXX').inputValue()).toBe(code);
      expect(await button('Kasse koppeln').isEnabled()).toBe(true);
      expect(h.names()).not.toContain('sync_now');
      expect(((await h.seed('status')) as { paired: boolean }).paired).toBe(false);
    },
  );

  it('counts a sale as waiting until an upload is acknowledged, and "Synchronisieren" sends it', async () => {
    const h = harness();
    await openPairedTill();
    const order = await sellUnacknowledged();
    expect(await badge().getAttribute('title')).toBe('Bons warten auf Übertragung');
    expect(await badge().getAttribute('class')).toBe('badge wait');

    await button('Synchronisieren').click();
    await page().locator('.app .msg').waitFor();
    expect(await textOf('.app .msg')).toBe('1 Änderung(en) übertragen.');
    await expect.poll(() => badge().textContent()).toBe('synchron');
    expect(await badge().getAttribute('class')).toBe('badge ok');
    // Sent after the sale and again by the sync, under the same id.
    expect((await cloud().records())[order]?.count).toBe(2);

    // Nothing left: the next sync says so.
    await button('Synchronisieren').click();
    await expect.poll(() => textOf('.app .msg')).toBe('Alles aktuell.');
    expect(h.names().filter((n) => n === 'push_pending').length).toBeGreaterThanOrEqual(4);
  });

  it('an upload after a sale that the cloud takes brings the badge back to "synchron"', async () => {
    await openPairedTill();
    await tap('Espresso');
    await button('Karte').click();
    await bookedReceipt();
    await expect.poll(async () => (await cloud().records())[booked(0).client_uuid]?.count).toBe(1);
    await expect.poll(() => badge().textContent()).toBe('synchron');
  });

  it('refuses to unpair while a sale is unsent, and unpairs once it is uploaded', async () => {
    const h = harness();
    await openPairedTill();
    await sellUnacknowledged();

    await openDataTab();
    h.answerDialog('plugin:dialog|message', 'Ok');
    await button('Kopplung lösen').click();
    await page().locator('.settings .err').waitFor();
    expect(await textOf('.settings .err')).toBe(UNSENT);
    expect(((await h.seed('status')) as { paired: boolean }).paired).toBe(true);

    await button('Zurück zur Kasse').click();
    await button('Synchronisieren').click();
    await expect.poll(() => badge().textContent()).toBe('synchron');

    await openDataTab();
    h.answerDialog('plugin:dialog|message', 'Ok');
    await button('Kopplung lösen').click();
    // The page reloads; the menu was made here, so it stays although it was uploaded, and
    // the register goes on alone instead of starting over.
    await expect
      .poll(async () => (await h.seed('status')) as { paired: boolean; standalone: boolean })
      .toMatchObject({ paired: false, standalone: true });
    await page().locator('.tile', { hasText: 'Espresso' }).first().waitFor();
    expect(await button('Ohne Konto starten').count()).toBe(0);
  });

  it('pairs a standalone register from the data tab', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.open();
    await openDataTab();
    const field = page().getByPlaceholder('XXXX-XXXX');
    await field.pressSequentially(CODE.toLowerCase());
    expect(await field.inputValue()).toBe(CODE);
    await button('Mit Wenu Cloud verbinden').click();
    await page().locator('.settings .msg').waitFor();
    expect(await textOf('.settings .msg')).toBe('Kasse gekoppelt — Cloud-Daten geladen.');
    await expect.poll(() => field.inputValue()).toBe('');
    // The data tab's lists may load in between; the pairing's own sync follows it.
    const names = h.names();
    const paired = names.indexOf('pair');
    expect(paired).toBeGreaterThanOrEqual(0);
    expect(names.indexOf('sync_now', paired)).toBeGreaterThan(paired);

    await button('Zurück zur Kasse').click();
    await button('Synchronisieren').waitFor();
    expect(await textOf('.bar h1')).toBe('Café Morgenrot');
  });
});
