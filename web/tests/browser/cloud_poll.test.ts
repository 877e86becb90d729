// The 30-second poll of a paired register, with the page's clock under the
// test's hand (a file of its own: the clock stays installed in its browser context).

import { describe, expect, it } from 'vitest';
import { privateKeyring } from './backend';
import { useFakeCloud } from './fake_cloud';
import { harness, page, seedStandalone, useBrowser } from './setup';

const cloud = useFakeCloud();
useBrowser(() => ({ cloudUrl: cloud().url }));

const canPair = privateKeyring();
const BACKGROUND = ['push_pending', 'guest_orders_fetch', 'guest_jobs', 'reservations_fetch'];

const count = (cmd: string) =>
  harness()
    .names()
    .filter((n) => n === cmd).length;
const counts = () => BACKGROUND.map(count);

describe.skipIf(!canPair)('the poll', () => {
  it('starts with the pairing: a guest fetch at once, then an upload and a guest fetch every 30 s', async () => {
    const h = harness();
    await page().clock.install();
    await h.open();
    // Time stands still until the test moves it: the poll's 30 s then count from
    // its start, however long a loaded machine takes to show the first round.
    await page().clock.pauseAt(await page().evaluate(() => Date.now() + 1_000));
    await page().getByPlaceholder('XXXX-XXXX').fill('ABCD-1234');
    await page().getByRole('button', { name: 'Kasse koppeln' }).click();
    const sync = page().getByRole('button', { name: 'Synchronisieren', exact: true });
    await sync.waitFor();
    await expect.poll(() => sync.isEnabled()).toBe(true);
    // The silent sync's upload and the poll's first guest fetch.
    await expect.poll(counts).toEqual([1, 1, 1, 1]);

    await page().clock.runFor(29_000);
    expect(counts()).toEqual([1, 1, 1, 1]);
    await page().clock.runFor(1_000);
    await expect.poll(counts).toEqual([2, 2, 2, 2]);
    await page().clock.runFor(30_000);
    await expect.poll(counts).toEqual([3, 3, 3, 3]);
    expect(await page().locator('.err').count()).toBe(0);
  });

  it('never runs on a register that is not paired', async () => {
    await seedStandalone('Café Linde');
    await page().clock.install();
    await harness().open();
    await page().locator('.app .bar h1').waitFor();
    await page().clock.runFor(95_000);
    expect(counts()).toEqual([0, 0, 0, 0]);
  });
});
