import type { Page } from 'playwright-core';

// How long a browser test waits for what the page shows next (a refresh, a print, an
// answer of the cloud). The bound only catches a page that never gets there, so it is wide
// enough for a loaded two-core machine; every wait of the browser tests uses it.
export const WAIT_MS = 30_000;

// Opens `url`, retrying while its server is still starting: the kitchen display binds on
// a thread of its own just after the setting that switches it on is saved.
export async function gotoWhenServing(page: Page, url: string): Promise<void> {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    try {
      await page.goto(url);
      return;
    } catch (e) {
      if (Date.now() > deadline) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
