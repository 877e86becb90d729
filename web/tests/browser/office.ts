// Shared steps of the back office's browser tests: opening it on a tab, its
// message lines, and waiting for an action's list reload.

import type { Locator } from 'playwright-core';
import { expect } from 'vitest';
import { harness, page, seedStandalone, textOf } from './setup';

export async function openSettings(tab?: string) {
  await seedStandalone('Café Linde');
  await harness().open();
  await page().getByRole('button', { name: 'Einstellungen' }).click();
  await page().locator('.settings').waitFor();
  if (tab) await page().locator('.set-tabs').getByRole('button', { name: tab }).click();
}

export const button = (name: string) => page().getByRole('button', { name, exact: true });
export const error = () => textOf('.settings > .err');
export const infoIs = (text: string) =>
  page().locator('.settings > .msg', { hasText: text }).waitFor();

export function commandCalls(cmd: string) {
  return harness().calls.filter((c) => c.cmd === cmd);
}

// Clicks, waits for the success text and then for the list reload that
// follows it (customers come last), so the next step sees the stored state.
export async function clickAndWait(target: Locator, text: string) {
  const before = commandCalls('customer_list').length;
  await target.click();
  await infoIs(text);
  await expect.poll(() => commandCalls('customer_list').length).toBeGreaterThan(before);
}

// Clicks and waits for the refusal in the error line.
export async function clickAndRefuse(target: Locator, text: string) {
  await target.click();
  await page().locator('.settings > .err', { hasText: text }).waitFor();
}
