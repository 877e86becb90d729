// The fake cloud service of the back-end tests (tests/fake_cloud/fake_cloud.py),
// started on 127.0.0.1 for one browser test file and emptied before each test.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach } from 'vitest';

const SCRIPT = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../../../tests/fake_cloud/fake_cloud.py',
);

export type PushedRecord = { record: Record<string, unknown>; count: number };
export type LoggedRequest = {
  method: string;
  target: string;
  headers: [string, string][];
  body: string;
};

export class FakeCloud {
  private constructor(
    private readonly child: ChildProcessWithoutNullStreams,
    readonly url: string,
  ) {}

  static async start(): Promise<FakeCloud> {
    const child = spawn(process.env.PYTHON ?? 'python3', [SCRIPT], {
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
    const port = await new Promise<number>((resolve, reject) => {
      const lines = createInterface({ input: child.stdout });
      lines.once('line', (line) => {
        const m = /^PORT (\d+)$/.exec(line);
        if (m) resolve(Number(m[1]));
        else reject(new Error(`fake cloud said: ${line}`));
      });
      child.once('exit', (code) => reject(new Error(`fake cloud ended (${code}): ${stderr}`)));
    });
    return new FakeCloud(child, `http://127.0.0.1:${port}`);
  }

  private async control(method: 'GET' | 'POST', what: string, body?: unknown): Promise<unknown> {
    const res = await fetch(`${this.url}/_fake/${what}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return res.json();
  }

  reset(): Promise<unknown> {
    return this.control('POST', 'reset');
  }

  // Merges settings of the stateful cloud (pairing code, token, venue, pulls).
  setState(state: Record<string, unknown>): Promise<unknown> {
    return this.control('POST', 'state', state);
  }

  // Queues replies played before the stateful cloud answers again.
  script(replies: Record<string, unknown>[]): Promise<unknown> {
    return this.control('POST', 'script', replies);
  }

  async records(): Promise<Record<string, PushedRecord>> {
    return (await this.control('GET', 'records')) as Record<string, PushedRecord>;
  }

  async log(): Promise<LoggedRequest[]> {
    return (await this.control('GET', 'log')) as LoggedRequest[];
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    const gone = new Promise((r) => this.child.once('exit', r));
    this.child.stdin.end(); // the fake stops when its input closes
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
    await gone;
    clearTimeout(timer);
  }
}

// One fake cloud for the calling test file, empty at the start of each test.
// Call before useBrowser, so that it is reset before the test's back end starts.
export function useFakeCloud(): () => FakeCloud {
  let cloud: FakeCloud | undefined;
  beforeAll(async () => {
    cloud = await FakeCloud.start();
  });
  beforeEach(async () => {
    await cloud?.reset();
  });
  afterAll(async () => {
    await cloud?.stop();
  });
  return () => {
    if (!cloud) throw new Error('the fake cloud did not start');
    return cloud;
  };
}
