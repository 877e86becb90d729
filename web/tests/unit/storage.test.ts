import { describe, expect, it } from 'vitest';
import { TABLE_PLAN_KEY, readTablePlanView, writeTablePlanView } from '../../src/storage';

function memoryStore(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

const broken = {
  getItem: (): string | null => {
    throw new Error('SecurityError');
  },
  setItem: (): void => {
    throw new Error('QuotaExceededError');
  },
};

describe('table plan view in local storage', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['true', false],
    [' 1', false],
  ])('stored %j opens the plan view: %s', (stored, plan) => {
    expect(readTablePlanView(memoryStore({ [TABLE_PLAN_KEY]: stored }))).toBe(plan);
  });

  it('opens the list view when nothing is stored or storage is unusable', () => {
    expect(readTablePlanView(memoryStore())).toBe(false);
    expect(readTablePlanView(null)).toBe(false);
    expect(readTablePlanView(broken)).toBe(false);
  });

  it('writes "1" and "0" under its key and survives a broken storage', () => {
    const store = memoryStore();
    writeTablePlanView(true, store);
    expect(store.data.get('wenu_table_plan')).toBe('1');
    writeTablePlanView(false, store);
    expect(store.data.get('wenu_table_plan')).toBe('0');
    expect(() => writeTablePlanView(true, broken)).not.toThrow();
  });
});
