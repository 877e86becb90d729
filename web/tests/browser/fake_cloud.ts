// The fake cloud of the C++ tests (tests/fake_cloud/fake_cloud.py) for browser tests:
// started on loopback, given guest orders and reservations, and read back through its log.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SCRIPT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../tests/fake_cloud/fake_cloud.py');

export type CloudRequest = { method: string; target: string; headers: [string, string][]; body: string };

export class FakeCloud {
  private constructor(
    private readonly child: ChildProcessWithoutNullStreams,
    readonly url: string,
  ) {}

  static start(): Promise<FakeCloud> {
    const child = spawn('python3', [SCRIPT], { stdio: ['pipe', 'pipe', 'pipe'] });
    return new Promise((resolve, reject) => {
      const lines = createInterface({ input: child.stdout });
      lines.once('line', (line) => {
        const port = /^PORT (\d+)$/.exec(line.trim());
        if (!port) reject(new Error(`fake cloud: ${line}`));
        else resolve(new FakeCloud(child, `http://127.0.0.1:${port[1]}`));
      });
      child.once('exit', (code) => reject(new Error(`fake cloud ended (${code})`)));
    });
  }

  // Merges settings into the stateful cloud (guest_orders, reservations, token, ...).
  async state(settings: Record<string, unknown>): Promise<void> {
    await fetch(`${this.url}/_fake/state`, { method: 'POST', body: JSON.stringify(settings) });
  }

  async log(): Promise<CloudRequest[]> {
    return (await (await fetch(`${this.url}/_fake/log`)).json()) as CloudRequest[];
  }

  async reset(): Promise<void> {
    await fetch(`${this.url}/_fake/reset`, { method: 'POST' });
  }

  stop(): Promise<void> {
    const gone = new Promise<void>((r) => this.child.once('exit', () => r()));
    this.child.stdin.end();
    return gone;
  }
}
