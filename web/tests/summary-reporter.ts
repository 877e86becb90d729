import type { Reporter, TestModule } from 'vitest/node';

// Ends the run with one plain "label: N passed, N failed" line that scripts can read.
export default class SummaryReporter implements Reporter {
  constructor(private readonly options: { label?: string } = {}) {}

  async onTestRunEnd(
    modules: ReadonlyArray<TestModule>,
    errors: ReadonlyArray<unknown>,
  ): Promise<void> {
    let passed = 0;
    let failed = errors.length;
    let skipped = 0;
    for (const m of modules) {
      let count = 0;
      for (const t of m.children.allTests()) {
        count++;
        const state = t.result().state;
        if (state === 'passed') passed++;
        else if (state === 'failed') failed++;
        else skipped++;
      }
      // A file that could not even be loaded has no tests but must not look green.
      if (count === 0 && m.state() === 'failed') failed++;
    }
    const label = this.options.label ? `${this.options.label}: ` : '';
    const tail = skipped > 0 ? `, ${skipped} skipped` : '';
    // Let the default reporter print its summary first, so this line comes last.
    await new Promise((resolve) => setImmediate(resolve));
    process.stdout.write(`\n${label}${passed} passed, ${failed} failed${tail}\n`);
  }
}
