// Shared steps of the till's browser tests: a café's menu seeded through the
// back end, and readers of what the ticket and the figures show.

import { expect } from 'vitest';
import { formatMoney } from '../../src/format';
import { harness, page, seedStandalone, settingsRecord } from './setup';

export const eur = formatMoney;

export type Menu = { espresso: string; latte: string; milk: Record<string, string> };

// An item as the plain tests need it: 19 % tax, for sale; `more` adds or overrides fields.
export async function seedItem(
  categoryId: unknown,
  name: string,
  priceCents: number,
  more: Record<string, unknown> = {},
): Promise<string> {
  return (await harness().seed('save_item', {
    id: null,
    categoryId,
    name,
    priceCents,
    taxRate: 19,
    available: true,
    ...more,
  })) as string;
}

function item(categoryId: string, name: string, priceCents: number, available = true) {
  return seedItem(categoryId, name, priceCents, { takeawayTaxRate: 7, available, station: null });
}

async function group(
  itemId: string,
  name: string,
  kind: string,
  required: boolean,
  options: [string, number][],
) {
  const groupId = (await harness().seed('save_option_group', {
    id: null,
    itemId,
    name,
    kind,
    required,
  })) as string;
  const ids: Record<string, string> = {};
  for (const [optName, delta] of options) {
    ids[optName] = (await harness().seed('save_option', {
      id: null,
      groupId,
      name: optName,
      priceDeltaCents: delta,
    })) as string;
  }
  return ids;
}

// Drinks with a latte that needs a milk and takes extras; food with one item
// that is not for sale today.
export async function seedCafe(settings: Record<string, unknown> = {}): Promise<Menu> {
  const h = harness();
  await seedStandalone('Café Linde');
  await h.seed('save_settings', {
    settings: settingsRecord({ pay_card: true, loyalty_enabled: true, ...settings }),
  });
  const drinks = (await h.seed('save_category', { id: null, name: 'Getränke' })) as string;
  const food = (await h.seed('save_category', { id: null, name: 'Speisen' })) as string;
  const espresso = await item(drinks, 'Espresso', 250);
  const latte = await item(drinks, 'Latte', 350);
  const milk = await group(latte, 'Milch', 'single', true, [
    ['Vollmilch', 0],
    ['Hafermilch', 50],
  ]);
  await group(latte, 'Extras', 'multi', false, [
    ['Sirup', 30],
    ['Sahne', 40],
  ]);
  await item(food, 'Croissant', 220);
  await item(food, 'Kuchen vom Vortag', 150, false);
  return { espresso, latte, milk };
}

export async function openTill(): Promise<void> {
  await harness().open();
  await page().locator('.tile').first().waitFor();
}

export async function tap(name: string, times = 1): Promise<void> {
  for (let i = 0; i < times; i++) await page().locator('.tile', { hasText: name }).click();
}

export async function category(name: string): Promise<void> {
  await page().locator('.tabs .tab', { hasText: name }).click();
}

// Opens the option card of an item, taps the options in the order given and adds the line.
export async function tapWithOptions(name: string, options: string[]): Promise<void> {
  await tap(name);
  const card = page().locator('.opt-card');
  await card.waitFor();
  for (const o of options) await card.locator('.opt-pill', { hasText: o }).click();
  await card.getByRole('button', { name: 'Hinzufügen' }).click();
  await card.waitFor({ state: 'detached' });
}

// "2 × Espresso = 5,00 €" per line, as the ticket shows it; chosen options, shown under
// the name, in brackets after it: "1 × Latte (Hafermilch) = 4,30 €".
export async function ticketLines(): Promise<string[]> {
  return page()
    .locator('.bon .lines:not(.pick) li')
    .evaluateAll((lis) =>
      lis.map((li) => {
        const options = li.querySelector('.lopt')?.textContent;
        const name = `${li.querySelector('.ln')?.textContent}${options ? ` (${options})` : ''}`;
        return `${li.querySelector('.qty')?.textContent} × ${name} = ${li.querySelector('.lp')?.textContent}`;
      }),
    );
}

export async function due(): Promise<string> {
  return page().locator('.bon .total').innerText();
}

export async function button(name: string) {
  return page().getByRole('button', { name, exact: true });
}

export async function click(name: string): Promise<void> {
  await (await button(name)).click();
}

// The booked receipt box, once it shows.
export async function bookedReceipt(): Promise<{ no: string; total: string }> {
  await page().locator('.receipt-ok').waitFor();
  return {
    no: await page().locator('.receipt-ok .rno').innerText(),
    total: await page().locator('.receipt-ok .rtotal').innerText(),
  };
}

// The day figures as shown: revenue and receipt count.
export async function expectFigures(revenueCents: number, count: number): Promise<void> {
  await expect
    .poll(() => page().locator('.stat .v').allInnerTexts())
    .toEqual([eur(revenueCents), String(count)]);
}

export function bookings(): { args: Record<string, unknown>; reply: unknown }[] {
  return harness()
    .calls.filter((c) => c.cmd === 'book_order')
    .map((c) => ({ args: c.args, reply: c.reply }));
}

// The answer of the n-th booking (0-based), as the back end gave it.
export function booked(n: number): {
  client_uuid: string;
  receipt_no: string;
  total_cents: number;
} {
  const reply = bookings()[n]?.reply as {
    ok?: { client_uuid: string; receipt_no: string; total_cents: number };
  };
  if (!reply?.ok) throw new Error(`booking ${n} did not succeed: ${JSON.stringify(reply)}`);
  return reply.ok;
}

// Each row's parts joined by " | ", e.g. "Rabatt | −1,22 €".
export async function rows(selector: string): Promise<string[]> {
  return page()
    .locator(selector)
    .evaluateAll((els) =>
      els.map((el) =>
        Array.from(el.children)
          .map((c) => (c.textContent ?? '').trim())
          .join(' | '),
      ),
    );
}
