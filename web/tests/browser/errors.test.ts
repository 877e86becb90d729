import { describe, expect, it } from 'vitest';
import { backendKind } from './backend';
import { errorOf, fakePaired, harness, page, seedStandalone, textOf, useBrowser } from './setup';

useBrowser();

describe('errors from the back end', () => {
  it('a failed pairing shows its text unchanged inside the card', async () => {
    const h = harness();
    await h.open();
    await page().getByPlaceholder('XXXX-XXXX').fill('ABCD-1234');
    await page().getByRole('button', { name: 'Kasse koppeln' }).click();
    await page().locator('.card .err').waitFor();
    expect(await textOf('.card .err')).toBe(errorOf('pair'));
    if (backendKind() === 'fake') expect(errorOf('pair')).toBe('Command pair not found');
    expect(await page().getByPlaceholder('XXXX-XXXX').inputValue()).toBe('ABCD-1234');
  });

  it('a failing register action shows its text unchanged in the error line', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.open();
    await page().getByRole('button', { name: 'Lade' }).click();
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe(errorOf('open_drawer'));
    if (backendKind() === 'fake') expect(errorOf('open_drawer')).toBe('Command open_drawer not found');
  });

  it('a visible sync shows its outcome in the message lines', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await fakePaired();
    await h.open();
    const sync = page().getByRole('button', { name: 'Synchronisieren' });
    await sync.waitFor();
    // Let the silent sync of the start finish first: its busy flag would swallow the click.
    await expect.poll(() => h.names().includes('push_pending'), { timeout: 10_000 }).toBe(true);
    await page().waitForFunction(() => !document.querySelector('.bar button[disabled]'));
    h.override('push_pending', { ok: 2 });
    await sync.click();
    await page().locator('.app .msg').waitFor();
    expect(await textOf('.app .msg')).toBe('2 Änderung(en) übertragen.');

    h.override('sync_now', { err: 'Keine Verbindung zur Cloud: connection refused' });
    await sync.click();
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe('Keine Verbindung zur Cloud: connection refused');
    expect(await page().locator('.app .msg').count()).toBe(0); // a visible sync clears both lines first
  });
});
