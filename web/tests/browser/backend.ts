// The back end behind the page's bridge in browser tests: the real headless host
// (wk-invoke), one process per test.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export type Reply = { ok: unknown } | { err: string };

const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// WK_INVOKE names the executable; by default the one the C++ build leaves in build/.
export function wkInvokePath(): string {
  return path.resolve(WEB_DIR, process.env.WK_INVOKE ?? '../build/wk-invoke');
}

// The dispatcher's answer to a name it does not know.
export function isNotFound(cmd: string, reply: Reply): boolean {
  return 'err' in reply && reply.err === `Command ${cmd} not found`;
}

// Where the back end's cloud requests go. By default a loopback port where
// nothing listens; tests against the fake cloud name its address.
// `prepare` writes into the data folder before the back end starts.
export type BackendOptions = { cloudUrl?: string; prepare?: (dataHome: string) => void };
const NO_CLOUD_URL = 'http://127.0.0.1:9';
const SLOW_ANSWER_MS = 5_000;

// Set only by the test run that starts a private D-Bus session with its own
// unlocked keyring (tests/CMakeLists.txt); without it no session bus is passed on.
export function privateKeyring(): boolean {
  return process.env.WK_PRIVATE_KEYRING === '1' && !!process.env.DBUS_SESSION_BUS_ADDRESS;
}

// Every test gets its own data folder, as on a fresh machine.
export function startBackend(options: BackendOptions = {}): WkInvokeBackend {
  const dataHome = mkdtempSync(path.join(tmpdir(), 'wk-web-data-'));
  options.prepare?.(dataHome);
  return new WkInvokeBackend(wkInvokePath(), dataHome, options);
}

export class WkInvokeBackend {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting = new Map<number, (r: Reply) => void>();
  private nextId = 1;
  private stderr = '';
  private exited = false;

  constructor(
    exe: string,
    readonly dataHome: string,
    options: BackendOptions = {},
  ) {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      // Keep every cloud call on loopback.
      WENU_CLOUD_URL: options.cloudUrl ?? NO_CLOUD_URL,
    };
    // Never reach a real user's keyring or display from a test.
    if (!privateKeyring()) delete env.DBUS_SESSION_BUS_ADDRESS;
    delete env.DISPLAY;
    this.child = spawn(exe, [], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', (d: Buffer) => (this.stderr += d.toString()));
    createInterface({ input: this.child.stdout }).on('line', (line) => this.onLine(line));
    this.child.on('exit', (code) => {
      this.exited = true;
      const err = `wk-invoke beendet (Code ${code}): ${this.stderr.trim()}`;
      for (const resolve of this.waiting.values()) resolve({ err });
      this.waiting.clear();
    });
  }

  private onLine(line: string): void {
    let msg: { id?: number; ok?: unknown; err?: unknown };
    try {
      msg = JSON.parse(line);
    } catch {
      return; // not an answer line
    }
    // Answers come in order; the echoed id confirms which call it belongs to.
    const id = typeof msg.id === 'number' ? msg.id : this.waiting.keys().next().value;
    if (id === undefined) return;
    const resolve = this.waiting.get(id);
    if (!resolve) return;
    this.waiting.delete(id);
    resolve('err' in msg ? { err: String(msg.err) } : { ok: msg.ok ?? null });
  }

  invoke(cmd: string, args: unknown): Promise<Reply> {
    if (this.exited) return Promise.resolve({ err: `wk-invoke beendet: ${this.stderr.trim()}` });
    const id = this.nextId++;
    const started = Date.now();
    return new Promise((resolve) => {
      this.waiting.set(id, (reply) => {
        // A wait that runs out says only what the page did not show; this names the call
        // that held the back end up.
        const ms = Date.now() - started;
        if (ms > SLOW_ANSWER_MS) console.error(`wk-invoke: ${cmd} answered after ${ms} ms`);
        resolve(reply);
      });
      this.child.stdin.write(`${JSON.stringify({ cmd, args, id })}\n`);
    });
  }

  async close(): Promise<void> {
    if (!this.exited) {
      const gone = new Promise((r) => this.child.once('exit', r));
      this.child.stdin.end();
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
      await gone;
      clearTimeout(timer);
    }
    rmSync(this.dataHome, { recursive: true, force: true });
  }
}
