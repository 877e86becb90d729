// Starts what all browser test files share: one Chromium and the loopback
// server with the built page. Files connect to both instead of launching their own.

import { chromium } from 'playwright-core';
import type { TestProject } from 'vitest/node';
import { DIST_DIR, serveDist } from './server';

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

declare module 'vitest' {
  export interface ProvidedContext {
    chromiumEndpoint: string;
    pageUrl: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const server = await serveDist(DIST_DIR);
  const browser = await chromium.launchServer({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  project.provide('chromiumEndpoint', browser.wsEndpoint());
  project.provide('pageUrl', server.url);
  return async () => {
    await browser.close();
    await server.close();
  };
}
