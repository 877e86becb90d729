import { defineConfig } from 'vitest/config';
import { WAIT_MS } from './tests/browser/limits';

// Browser tests drive the built page in headless Chromium; they need `npm run build` first.
// One shared Chromium; files run one after the other, as rendering is what costs.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['./tests/browser/global_setup.ts'],
    fileParallelism: false,
    // One worker for all files: loading the browser driver once saves seconds.
    pool: 'forks',
    poolOptions: { forks: { singleFork: true } },
    isolate: false,
    // Time limits only catch a hang: each wait inside a test has its own bound (WAIT_MS),
    // and a test makes several on a loaded machine.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // expect.poll waits as long as every other wait.
    expect: { poll: { timeout: WAIT_MS } },
    reporters: ['default', ['./tests/summary-reporter.ts', { label: 'browser' }]],
  },
});
