import { describe, expect, it } from 'vitest';
import { isNotFound } from './backend';
import { errorOf, fakePaired, harness, page, seedStandalone, textOf, useBrowser } from './setup';

useBrowser();

// What the page's bridge does with one message, sent from inside the page.
function postFromPage(cmd: string): Promise<string> {
  return page().evaluate(
    (text) =>
      (
        window as unknown as {
          webkit: { messageHandlers: { wk: { postMessage(t: string): Promise<string> } } };
        }
      ).webkit.messageHandlers.wk.postMessage(text),
    JSON.stringify({ cmd, args: {} }),
  );
}

describe('commands the back end lacks', () => {
  it('a page calling a command that the back end does not offer fails its test', async () => {
    const h = harness();
    await h.open();
    await page().getByText('Ohne Konto starten').waitFor();
    const reply = JSON.parse(await postFromPage('no_such_command'));
    expect(isNotFound('no_such_command', reply)).toBe(true);
    // Taken here so that this test stays green; left alone it fails in the shared afterEach.
    expect(await h.takeProblems()).toEqual([
      'the page called no_such_command, which the back end does not offer',
    ]);
  });
});

describe('errors from the back end', () => {
  it('a failed pairing shows its text unchanged inside the card', async () => {
    const h = harness();
    await h.open();
    await page().getByPlaceholder('XXXX-XXXX').fill('ABCD-1234');
    await page().getByRole('button', { name: 'Kasse koppeln' }).click();
    await page().locator('.card .err').waitFor();
    expect(await textOf('.card .err')).toBe(errorOf('pair'));
    // Nothing listens at the test's cloud address.
    expect(errorOf('pair')).toMatch(/^Keine Verbindung zur Cloud: /);
    expect(await page().getByPlaceholder('XXXX-XXXX').inputValue()).toBe('ABCD-1234');
  });

  it('a failing register action shows its text unchanged in the error line', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.open();
    await page().getByRole('button', { name: 'Lade' }).click();
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe(errorOf('open_drawer'));
    expect(errorOf('open_drawer')).toBe(
      'Kein Drucker eingerichtet — die Lade hängt am Bondrucker.',
    );
  });

  it('a visible sync shows its outcome in the message lines', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await fakePaired();
    await h.open();
    const sync = page().getByRole('button', { name: 'Synchronisieren' });
    await sync.waitFor();
    // Let the silent sync of the start finish first: its busy flag would swallow the click.
    await expect.poll(() => h.names().includes('push_pending')).toBe(true);
    await page().waitForFunction(() => !document.querySelector('.bar button[disabled]'));
    h.override('push_pending', { ok: 2 });
    await sync.click();
    await page().locator('.app .msg').waitFor();
    expect(await textOf('.app .msg')).toBe('2 Änderung(en) übertragen.');

    h.override('sync_now', { err: 'Keine Verbindung zur Cloud: connection refused' });
    await sync.click();
    await page().locator('.app .err').waitFor();
    expect(await textOf('.app .err')).toBe('Keine Verbindung zur Cloud: connection refused');
    // a visible sync clears both lines first
    expect(await page().locator('.app .msg').count()).toBe(0);
  });
});
