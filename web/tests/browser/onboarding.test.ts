import { describe, expect, it } from 'vitest';
import { harness, page, textOf, useBrowser } from './setup';

useBrowser();

const BACKGROUND_ONLY = [
  'push_pending',
  'sync_now',
  'guest_orders_fetch',
  'guest_jobs',
  'reservations_fetch',
];

describe('onboarding', () => {
  it('is shown on a fresh data folder, with nothing but status asked', async () => {
    const h = harness();
    await h.open();
    await page().getByRole('button', { name: 'Ohne Konto starten' }).waitFor();
    expect(await textOf('.card h1')).toBe('Wenu Kasse');
    expect(await textOf('.card p.muted')).toBe(
      'Die Kasse ist kostenlos und läuft komplett auf diesem Gerät — ohne Konto, ohne Internet.',
    );
    expect(await page().locator('.logo-mark .dot.accent').count()).toBe(2);
    expect(h.names()).toEqual(['status', 'status']);
  });

  it('takes the pairing code upper-cased and at most nine characters long', async () => {
    const h = harness();
    await h.open();
    const field = page().getByPlaceholder('XXXX-XXXX');
    const button = page().getByRole('button', { name: 'Kasse koppeln' });
    await field.pressSequentially('abcd-efg');
    expect(await field.inputValue()).toBe('ABCD-EFG');
    expect(await button.isDisabled()).toBe(true);
    await field.press('Enter');
    await field.pressSequentially('hi');
    expect(await field.inputValue()).toBe('ABCD-EFGH');
    expect(await button.isEnabled()).toBe(true);
    expect(h.names()).not.toContain('pair');
  });

  it.each([
    { typed: '  Café Linde ', heading: 'Café Linde' },
    { typed: '', heading: 'Mein Betrieb' },
  ])(
    'a start without an account with venue $typed reaches the register',
    async ({ typed, heading }) => {
      const h = harness();
      await h.open();
      await page().getByRole('button', { name: 'Ohne Konto starten' }).click();
      const venue = page().getByPlaceholder('Mein Betrieb');
      expect(await venue.evaluate((el) => el === document.activeElement)).toBe(true);
      await venue.fill(typed);
      await page().getByRole('button', { name: 'Kasse starten' }).click();

      // A new register opens in the menu editor first.
      const back = page().getByRole('button', { name: 'Zurück zur Kasse' });
      await back.waitFor();
      expect(await textOf('.set-tabs .tab.on')).toBe('Artikel & Kategorien');
      await back.click();

      await page().locator('.app .bar h1').waitFor();
      expect(await textOf('.bar h1')).toBe(heading);
      expect(await textOf('.bar .muted')).toBe('Kasse 1 · eigenständig (ohne Konto)');
      expect(await textOf('.foot span')).toBe(
        'Eigenständiger Betrieb — alle Daten bleiben auf diesem Gerät.',
      );
      const status = h.lastReply('status');
      expect(status && 'ok' in status && (status.ok as { db_path: string }).db_path).toBe(
        await textOf('.foot .path'),
      );

      expect(h.calls.find((c) => c.cmd === 'start_standalone')?.args).toEqual({ venueName: typed });
      for (const name of BACKGROUND_ONLY) expect(h.names()).not.toContain(name);
    },
  );
});
