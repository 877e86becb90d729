// The kitchen display page in Chromium, served by the real register on loopback port 8420.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, inject } from 'vitest';
import { WkInvokeBackend, wkInvokePath } from './backend';
import { gotoWhenServing, WAIT_MS } from './limits';

const ORIGIN = 'http://127.0.0.1:8420';

describe('kitchen display page', () => {
  let browser: Browser;
  let host: WkInvokeBackend;
  let dataHome: string;
  let page: Page;
  let food = '';
  let drink = '';

  async function ask(cmd: string, args: unknown): Promise<unknown> {
    const reply = await host.invoke(cmd, args);
    if ('err' in reply) throw new Error(`${cmd}: ${reply.err}`);
    return reply.ok;
  }

  async function sell(item: string, cents: number): Promise<void> {
    await ask('book_order', {
      lines: [{ item_id: item, qty: 2 }],
      payments: [{ method: 'cash', amount_cents: cents * 2 }],
      dineIn: true,
    });
  }

  beforeAll(async () => {
    browser = await chromium.connect(inject('chromiumEndpoint'));
  });
  afterAll(async () => {
    await browser?.close();
  });

  beforeEach(async () => {
    dataHome = mkdtempSync(path.join(tmpdir(), 'wk-kds-'));
    host = new WkInvokeBackend(wkInvokePath(), dataHome);
    await ask('start_standalone', { venueName: 'Wirtshaus' });
    const category = (await ask('save_category', { name: 'Alles' })) as string;
    const item = (name: string, station: string) =>
      ask('save_item', {
        categoryId: category,
        name,
        priceCents: 500,
        taxRate: 19,
        available: true,
        station,
      }) as Promise<string>;
    food = await item('Suppe <i>heiß</i>', 'kueche');
    drink = await item('Radler', 'bar');
    // Switching the display on starts the server of this register.
    await ask('save_settings', {
      settings: {
        venue_name: 'Wirtshaus',
        biz_address: '',
        biz_tax_id: '',
        receipt_header: '',
        receipt_footer: '',
        receipt_width: 80,
        pay_cash: true,
        pay_card: true,
        table_count: 4,
        kds_enabled: true,
        training_mode: false,
        pin_lock: false,
      },
    });
    page = await browser.newPage();
    page.setDefaultTimeout(WAIT_MS);
  });

  afterEach(async () => {
    await page?.close();
    await host?.close();
    rmSync(dataHome, { recursive: true, force: true });
  });

  async function open(query: string): Promise<void> {
    await gotoWhenServing(page, `${ORIGIN}/${query}`);
  }

  it('shows a booked sale at once and moves a ticket on with a tap', async () => {
    // The page and the list come gzip-compressed, as the browser accepts it.
    const pageAnswer = page.waitForResponse((r) => r.url() === `${ORIGIN}/`);
    const listAnswer = page.waitForResponse((r) => r.url() === `${ORIGIN}/api/tickets`);
    await open('');
    for (const answer of [await pageAnswer, await listAnswer]) {
      expect(answer.headers()['content-encoding'], answer.url()).toBe('gzip');
      expect(answer.headers()['vary'], answer.url()).toBe('Accept-Encoding');
    }
    await expect.poll(() => page.getByText('Keine offenen Bestellungen.').isVisible()).toBe(true);
    await sell(food, 500);
    const card = page.locator('.card');
    await expect.poll(() => card.count()).toBe(1);
    // Names are shown as text, never as markup.
    expect(await card.innerText()).toContain('2× Suppe <i>heiß</i>');
    expect(await card.locator('.source').innerText()).toBe('Bon KASSE1-000001');
    expect(await card.locator('.status').innerText()).toBe('NEU');
    await card.click();
    await expect.poll(() => card.locator('.status').innerText()).toBe('IN ARBEIT');
    await card.click();
    await expect.poll(() => card.locator('.status').innerText()).toBe('FERTIG');
    expect(await card.getAttribute('class')).toContain('done');
  });

  it('takes the station filter from the address', async () => {
    await sell(food, 500);
    await sell(drink, 500);
    await open('?station=bar');
    await expect.poll(() => page.locator('.card').count()).toBe(1);
    expect(await page.locator('.card .source').innerText()).toBe('Bon KASSE1-000002');
    expect(await page.locator('.filters button.on').innerText()).toBe('Bar');
    await page.getByRole('button', { name: 'Küche' }).click();
    expect(await page.locator('.card .source').innerText()).toBe('Bon KASSE1-000001');
    await open('?station=Bar');
    await expect.poll(() => page.locator('.card').count()).toBe(2);
    expect(await page.locator('.filters button.on').innerText()).toBe('Alle');
  });

  it('breaks card headings only between their parts in 240-pixel columns', async () => {
    const long = 'Stammtischrundenecke-am-Fenster-hinten';
    await sell(food, 500);
    await ask('kds_call_course', { tableLabel: 'Tisch 3 · Runde 1', course: 2 });
    await ask('kds_call_course', { tableLabel: long, course: 3 });
    // One column of 240 pixels: the page's 16-pixel margin on either side.
    await page.setViewportSize({ width: 272, height: 900 });
    await open('');
    await expect.poll(() => page.locator('.card').count(), { timeout: 3000 }).toBe(3);
    const parts = ['Bon', 'KASSE1-000001', 'Tisch 3', 'Runde 1', 'GANG 2', 'GANG 3', 'RUFEN', long];
    const seen = await page.evaluate((wanted) => {
      const lines: Record<string, number> = {};
      let overflow = 0;
      document.querySelectorAll('.card').forEach((card) => {
        const src = card.querySelector('.source')!;
        const box = card.getBoundingClientRect();
        overflow = Math.max(overflow, src.getBoundingClientRect().right - (box.right - 16));
        const nodes: { node: Text; start: number }[] = [];
        let text = '';
        const walker = document.createTreeWalker(src, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          nodes.push({ node: n as Text, start: text.length });
          text += n.textContent ?? '';
        }
        const at = (offset: number): [Text, number] => {
          const hit = [...nodes].reverse().find((x) => x.start <= offset)!;
          return [hit.node, offset - hit.start];
        };
        for (const part of wanted) {
          const i = text.indexOf(part);
          if (i < 0) continue;
          const range = document.createRange();
          range.setStart(...at(i));
          const [endNode, endOffset] = at(i + part.length - 1);
          range.setEnd(endNode, endOffset + 1);
          const tops = new Set(
            Array.from(range.getClientRects())
              .filter((r) => r.width > 0)
              .map((r) => Math.round(r.top)),
          );
          lines[part] = Math.max(lines[part] ?? 0, tops.size);
        }
      });
      return { lines, overflow };
    }, parts);
    for (const part of parts.slice(0, -1)) expect(seen.lines[part], part).toBe(1);
    // Wider than the card itself: it breaks inside rather than overflow the card.
    expect(seen.lines[long]).toBeGreaterThan(1);
    expect(seen.overflow).toBeLessThanOrEqual(0.5);
  });
});
