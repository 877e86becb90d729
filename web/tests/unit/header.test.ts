import { describe, expect, it } from 'vitest';
import { statusLine } from '../../src/screens/Register';
import { appStatus } from './records';

describe('header status line', () => {
  it.each([
    [{}, 'Kasse 1 · eigenständig (ohne Konto)'],
    [
      { paired: true, standalone: false, location_name: 'Mitte', register_name: 'Theke' },
      'Mitte · Theke',
    ],
    [{ paired: true, location_name: null, register_name: null }, ''],
    [{ register_name: null }, 'eigenständig (ohne Konto)'],
    [{ pin_lock: true, staff_name: 'Anna' }, 'Kasse 1 · eigenständig (ohne Konto) · Anna'],
    // name only under the lock
    [{ pin_lock: false, staff_name: 'Anna' }, 'Kasse 1 · eigenständig (ohne Konto)'],
    [{ pin_lock: true, staff_name: null }, 'Kasse 1 · eigenständig (ohne Konto)'],
  ])('%j', (over, line) => {
    expect(statusLine(appStatus(over))).toBe(line);
  });
});
