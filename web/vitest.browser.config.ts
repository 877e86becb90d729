import { defineConfig } from 'vitest/config';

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
    testTimeout: 20_000,
    hookTimeout: 30_000,
    reporters: ['default', ['./tests/summary-reporter.ts', { label: 'browser' }]],
  },
});
