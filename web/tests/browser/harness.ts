// Drives the built page in headless Chromium with the window host's bridge
// injected: every message goes to a back end process (or the fake), shell
// dialogs get the answers a test scripts, and policy violations and page
// errors are collected so that a test can fail on them.

import { chromium, type Browser, type Page } from 'playwright-core';
import { inject } from 'vitest';
import {
  isNotFound,
  startBackend,
  type BackendOptions,
  type Reply,
  type WkInvokeBackend,
} from './backend';
import { WAIT_MS } from './limits';

// Runs before any page script: the host's message handler and a recorder of
// policy violations.
const INIT_SCRIPT = `
  window.__cspViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__cspViolations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
  window.webkit = { messageHandlers: { wk: { postMessage: (text) => window.__wkForward(text) } } };
`;

export type Call = { cmd: string; args: Record<string, unknown>; reply: Reply };

// How long the page must have left the back end alone before it counts as settled.
const QUIET_MS = 500;
type Override = Reply | ((args: Record<string, unknown>) => Reply | Promise<Reply>);

// One page per test file in the shared browser: opening a page costs about half
// a second, so tests share it and each starts from a blank document, a cleared
// local storage and its own back end.
export class Suite {
  private current: Harness | null = null;

  private constructor(
    readonly browser: Browser,
    readonly page: Page,
    readonly url: string,
  ) {}

  static async start(): Promise<Suite> {
    const browser = await chromium.connect(inject('chromiumEndpoint'));
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    // Fail with the locator in the message rather than at the test's time limit.
    page.setDefaultTimeout(WAIT_MS);
    const suite = new Suite(browser, page, inject('pageUrl'));
    await page.exposeBinding('__wkForward', (_source, text: string) => {
      if (!suite.current) throw new Error('bridge message outside a test');
      return suite.current.forward(text);
    });
    await page.addInitScript(INIT_SCRIPT);
    page.on('pageerror', (e) => suite.current?.problem(`page error: ${e.message}`));
    page.on('console', (m) => {
      if (/content security policy/i.test(m.text())) suite.current?.problem(`console: ${m.text()}`);
    });
    return suite;
  }

  async newHarness(options: BackendOptions = {}): Promise<Harness> {
    await this.page.goto(this.url + 'icon.svg'); // same origin, no app running
    await this.page.evaluate(() => localStorage.clear());
    await this.page.goto('about:blank');
    this.current = new Harness(this.page, startBackend(options), this.url);
    return this.current;
  }

  async endHarness(): Promise<void> {
    const h = this.current;
    if (!h) return;
    await this.page.goto('about:blank');
    this.current = null;
    await h.backend.close();
  }

  async stop(): Promise<void> {
    await this.browser.close(); // disconnects; the browser itself belongs to the global set-up
  }
}

export class Harness {
  readonly calls: Call[] = [];
  private readonly overrides = new Map<string, Override>();
  private readonly failures = new Map<string, string>();
  private readonly dialogAnswers = new Map<string, unknown[]>();
  private readonly problemList: string[] = [];
  private inFlight = 0;
  private lastCallAt = 0;

  constructor(
    readonly page: Page,
    readonly backend: WkInvokeBackend,
    private readonly url: string,
  ) {}

  // The page's message, answered by an override, a scripted dialog or the back end.
  async forward(text: string): Promise<string> {
    const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
    this.inFlight++;
    this.lastCallAt = Date.now();
    try {
      const reply = await this.answer(cmd, args);
      this.calls.push({ cmd, args, reply });
      return JSON.stringify(reply);
    } finally {
      this.inFlight--;
      this.lastCallAt = Date.now();
    }
  }

  problem(text: string): void {
    this.problemList.push(text);
  }

  private async answer(cmd: string, args: Record<string, unknown>): Promise<Reply> {
    const failure = this.failures.get(cmd);
    if (failure !== undefined) {
      this.failures.delete(cmd);
      return { err: failure };
    }
    const o = this.overrides.get(cmd);
    if (o !== undefined) return typeof o === 'function' ? o(args) : o;
    if (cmd.startsWith('plugin:')) {
      const queue = this.dialogAnswers.get(cmd);
      if (!queue?.length) {
        this.problemList.push(`unscripted shell call ${cmd}`);
        return { err: `unscripted shell call ${cmd}` };
      }
      return { ok: queue.shift() };
    }
    const reply = await this.backend.invoke(cmd, args);
    if (isNotFound(cmd, reply)) {
      this.problemList.push(`the page called ${cmd}, which the back end does not offer`);
    }
    return reply;
  }

  // Answers a command in place of the back end from now on.
  override(cmd: string, reply: Override): void {
    this.overrides.set(cmd, reply);
  }

  // Lets only the next call of a command fail with the text; later calls reach the back end again.
  failNext(cmd: string, text: string): void {
    this.failures.set(cmd, text);
  }

  // Queues the answer of the next native dialog of that kind.
  answerDialog(
    cmd: 'plugin:dialog|open' | 'plugin:dialog|save' | 'plugin:dialog|message',
    answer: unknown,
  ): void {
    const queue = this.dialogAnswers.get(cmd) ?? [];
    queue.push(answer);
    this.dialogAnswers.set(cmd, queue);
  }

  // Calls the back end directly, to seed data the way the screens would.
  async seed(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const reply = await this.backend.invoke(cmd, args);
    if ('err' in reply) throw new Error(`seeding ${cmd} failed: ${reply.err}`);
    return reply.ok;
  }

  // Opens the page and waits until its start-up calls are answered and drawn: on a
  // loaded machine a click sent earlier can land where a header button is only about
  // to appear, and the page never sees it.
  async open(): Promise<void> {
    await this.page.goto(this.url);
    await this.settled();
  }

  // Resolves once no call has been in flight for QUIET_MS.
  async settled(): Promise<void> {
    const deadline = Date.now() + WAIT_MS;
    while (this.inFlight > 0 || Date.now() - this.lastCallAt < QUIET_MS) {
      if (Date.now() > deadline) throw new Error('the page kept calling the back end');
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  names(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  // The reply the page got for the last call of a command.
  lastReply(cmd: string): Reply | undefined {
    return [...this.calls].reverse().find((c) => c.cmd === cmd)?.reply;
  }

  // Policy violations, page errors and unscripted shell calls so far; clears them.
  async takeProblems(): Promise<string[]> {
    let recorded: string[] = [];
    try {
      recorded = await this.page.evaluate(() => {
        const w = window as unknown as { __cspViolations?: string[] };
        const list = w.__cspViolations ?? [];
        w.__cspViolations = [];
        return list;
      });
    } catch {
      // page already gone
    }
    const all = [...this.problemList.splice(0), ...recorded.map((v) => `policy violation: ${v}`)];
    return all;
  }
}
