// Shared set-up of the browser test files: one Chromium per file, a blank page
// and a fresh back end (its own data folder) per test, and a failure for any
// policy violation, page error or unscripted shell call.

import { afterAll, afterEach, beforeAll, beforeEach, expect, vi } from 'vitest';
import { wkInvokePath, type BackendOptions } from './backend';
import { Suite, type Harness } from './harness';
import { WAIT_MS } from './limits';
import { settings } from '../unit/records';

let suite: Suite;
let current: Harness;

// Retries `check` until it passes, for as long as any wait of the browser tests.
export function waitFor<T>(check: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(check, { timeout: WAIT_MS, interval: 50 });
}

// `backend` gives the options of each test's back end (read when the test starts).
export function useBrowser(backend: () => BackendOptions = () => ({})): void {
  beforeAll(async () => {
    console.log(`back end: ${wkInvokePath()}`);
    suite = await Suite.start();
  });
  afterAll(async () => {
    await suite?.stop();
  });
  beforeEach(async () => {
    current = await suite.newHarness(backend());
  });
  afterEach(async (ctx) => {
    // A wait that ran out says only what the page did not show; the calls say why.
    if (ctx.task.result?.state === 'fail') {
      for (const c of current.calls)
        console.error(`call ${c.cmd}: ${JSON.stringify(c.reply).slice(0, 300)}`);
    }
    const problems = await current.takeProblems();
    await suite.endHarness();
    expect(problems).toEqual([]);
  });
}

export const harness = (): Harness => current;
export const page = () => current.page;
export const textOf = (selector: string) => current.page.locator(selector).first().innerText();

// The error text the page received for the last call of a command.
export function errorOf(cmd: string): string {
  const reply = current.lastReply(cmd);
  if (!reply || !('err' in reply)) throw new Error(`${cmd} did not fail: ${JSON.stringify(reply)}`);
  return reply.err;
}

export async function seedStandalone(venue: string): Promise<void> {
  await current.seed('start_standalone', { venueName: venue });
}

// Makes the register look paired, whatever the back end stores: the cloud
// commands answer what the test says.
export async function fakePaired(cloud: Record<string, unknown> = {}): Promise<void> {
  const status = (await current.seed('status')) as object;
  current.override('status', { ok: { ...status, paired: true, standalone: false } });
  const answers: Record<string, unknown> = {
    sync_now: {},
    push_pending: 0,
    guest_orders_fetch: {},
    guest_jobs: [],
    reservations_fetch: {},
    ...cloud,
  };
  for (const [cmd, ok] of Object.entries(answers)) current.override(cmd, { ok });
}

// The full settings record, as the back office sends it.
export function settingsRecord(over: Record<string, unknown>) {
  return { ...settings({ pay_card: true, loyalty_enabled: false }), ...over };
}
