import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { DIST_DIR as DIST } from './server';
import { fakePaired, harness, page, seedStandalone, textOf, useBrowser, waitFor } from './setup';

useBrowser();

describe('built page', () => {
  it('has fixed file names and no inline script', () => {
    const files = readdirSync(DIST, { recursive: true, withFileTypes: true })
      .filter((e) => e.isFile())
      .map((e) => path.relative(DIST, path.join(e.parentPath, e.name)))
      .sort();
    expect(files).toEqual(['assets/index.css', 'assets/index.js', 'icon.svg', 'index.html']);
    const html = readFileSync(path.join(DIST, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    expect(scripts[0][1]).toContain('src="./assets/index.js"');
    expect(scripts[0][2].trim()).toBe('');
    expect(html).toContain('href="./assets/index.css"');
    expect(html).not.toMatch(/\son[a-z]+=/i);
    const js = readFileSync(path.join(DIST, 'assets/index.js'), 'utf8');
    expect(js).not.toMatch(/\beval\(|new Function\(/);
  });

  it('runs under the policy, and the harness notices a violation', async () => {
    const h = harness();
    await h.open();
    await page().getByText('Ohne Konto starten').waitFor();
    expect(await h.takeProblems()).toEqual([]);
    // An inline script must be blocked and reported; otherwise a clean run proves nothing.
    await page().evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__ran = true';
      document.body.append(s);
    });
    await page().waitForFunction(
      () => (window as unknown as { __cspViolations: string[] }).__cspViolations.length > 0,
    );
    expect(
      await page().evaluate(() => (window as unknown as { __ran?: boolean }).__ran),
    ).toBeUndefined();
    expect((await h.takeProblems()).join('\n')).toMatch(/script-src/);
  });
});

describe('boot', () => {
  it('keeps the start message when the first status fails and says why under it', async () => {
    const h = harness();
    h.override('status', { err: 'DB nicht öffenbar: disk I/O error' });
    await h.open();
    await page().getByText('Kasse wird gestartet …').waitFor();
    await page().locator('.center .err').waitFor();
    expect(await page().locator('.center.muted p').innerText()).toBe('Kasse wird gestartet …');
    expect(await textOf('.center .err')).toBe('DB nicht öffenbar: disk I/O error');
    // Muted text, like every muted line: slate-500.
    expect(
      await page()
        .locator('.center.muted p')
        .evaluate((el) => getComputedStyle(el).color),
    ).toBe('rgb(100, 116, 139)');
    await page().waitForTimeout(300);
    expect(h.names()).toEqual(['status']); // nothing tries again
  });

  it('on a paired register runs a silent sync and fetches guest orders at once', async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await fakePaired({ guest_orders_fetch: { orders: [{ id: 'g1' }, { id: 'g2' }] } });
    h.override('sync_now', { err: 'Keine Verbindung zur Cloud: connection refused' });
    await h.open();
    await page().getByRole('button', { name: 'Bestellungen (2)' }).waitFor();
    // first refresh, the check before the sync, the sync's own refresh
    await waitFor(() => expect(h.names().filter((n) => n === 'status')).toHaveLength(3));
    const names = h.names();
    expect(names).toContain('sync_now');
    expect(names).not.toContain('push_pending'); // a failed pull stops the sync before the upload
    expect(names.filter((n) => n === 'guest_orders_fetch')).toHaveLength(1);
    expect(await page().locator('.err').count()).toBe(0); // background failures stay silent
    expect(await textOf('.badge')).toMatch(/synchron/i);
  });
});
