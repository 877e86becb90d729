import { defineConfig } from 'vitest/config';

// Browser tests drive the built page in headless Chromium; they need `npm run build` first.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 20_000,
    hookTimeout: 30_000,
    fileParallelism: false,
    reporters: ['default', ['./tests/summary-reporter.ts', { label: 'browser' }]],
  },
});
