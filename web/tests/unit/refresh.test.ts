import { describe, expect, it } from 'vitest';
import { refresh, type RefreshSink } from '../../src/refresh';
import { fakeCall, type Scripted } from './fake_call';
import { STAFF, appStatus, settings } from './records';

// A sink that records every store in order.
function recordingSink() {
  const stored: [keyof RefreshSink, unknown][] = [];
  const sink = new Proxy({} as RefreshSink, {
    get: (_t, key) => (v: unknown) => stored.push([key as keyof RefreshSink, v]),
  });
  const last = (key: keyof RefreshSink) => [...stored].reverse().find(([k]) => k === key)?.[1];
  return { sink, stored, last };
}

function backend(over: Record<string, Scripted> = {}): Record<string, Scripted> {
  return {
    status: { ok: appStatus() },
    menu: { ok: [{ id: 'c1', name: 'Getränke', items: [] }] },
    pos_state: { ok: { pending: 2, today_count: 0, today_revenue_cents: 0, recent: [] } },
    get_printer: { ok: { kind: 'none', target: '', open_drawer_on_cash: false } },
    shift_state: { ok: { open: false } },
    list_printers: { ok: ['Bon'] },
    get_settings: { ok: settings() },
    tables_state: { ok: { count: 2, open_count: 1, tables: [] } },
    table_layout_get: { ok: [{ label: 'Tisch 1', x: 10, y: 20, shape: 'round' }] },
    print_queue_count: { ok: 3 },
    staff_list: { ok: STAFF },
    ...over,
  };
}

const CORE = [
  'status',
  'menu',
  'pos_state',
  'get_printer',
  'shift_state',
  'list_printers',
  'get_settings',
];

describe('refresh order', () => {
  it.each([
    {
      name: 'neither paired nor standalone: status only',
      script: backend({ status: { ok: appStatus({ standalone: false }) } }),
      calls: ['status'],
    },
    {
      name: 'standalone without tables or lock',
      script: backend(),
      calls: [...CORE, 'print_queue_count'],
    },
    {
      name: 'paired with tables and PIN lock',
      script: backend({
        status: { ok: appStatus({ paired: true, standalone: false, pin_lock: true }) },
        get_settings: { ok: settings({ table_count: 4 }) },
      }),
      // The lock's staff come right after the status.
      calls: [
        'status',
        'staff_list',
        ...CORE.slice(1),
        'tables_state',
        'table_layout_get',
        'print_queue_count',
      ],
    },
    {
      name: 'a failing table layout does not stop it',
      script: backend({
        get_settings: { ok: settings({ table_count: 4 }) },
        table_layout_get: { err: 'kaputt' },
      }),
      calls: [...CORE, 'tables_state', 'table_layout_get', 'print_queue_count'],
    },
  ])('$name', async ({ script, calls }) => {
    const call = fakeCall(script);
    await refresh(call, recordingSink().sink);
    expect(call.names()).toEqual(calls);
    expect(call.calls.every((c) => JSON.stringify(c.args) === '{}')).toBe(true);
  });
});

describe('refresh values', () => {
  it('keeps the settings flags and only the active staff', async () => {
    const rec = recordingSink();
    await refresh(fakeCall(backend({ status: { ok: appStatus({ pin_lock: true }) } })), rec.sink);
    expect(rec.last('settingsFlags')).toEqual({
      pay_cash: true,
      pay_card: false,
      table_count: 0,
      loyalty_enabled: true,
      receipt_width: 80,
    });
    expect(rec.last('activeStaff')).toEqual([STAFF[0], STAFF[2]]);
    expect(rec.last('printQueueCount')).toBe(3);
  });

  it('without tables sets tables to none and leaves the layout alone', async () => {
    const rec = recordingSink();
    await refresh(fakeCall(backend()), rec.sink);
    expect(rec.stored.find(([k]) => k === 'tables')).toEqual(['tables', null]);
    expect(rec.stored.some(([k]) => k === 'tableLayout')).toBe(false);
  });

  it('maps the layout by label, and a failing layout gives an empty map', async () => {
    const withTables = { get_settings: { ok: settings({ table_count: 2 }) } };
    const ok = recordingSink();
    await refresh(fakeCall(backend(withTables)), ok.sink);
    expect(ok.last('tableLayout')).toEqual({ 'Tisch 1': { x: 10, y: 20, shape: 'round' } });
    expect(ok.last('tables')).toEqual({ count: 2, open_count: 1, tables: [] });

    const failing = recordingSink();
    await refresh(
      fakeCall(backend({ ...withTables, table_layout_get: { err: 'x' } })),
      failing.sink,
    );
    expect(failing.last('tableLayout')).toEqual({});
    expect(failing.last('tables')).toEqual({ count: 2, open_count: 1, tables: [] });
  });

  it.each([
    ['status', [] as string[]],
    ['pos_state', ['status', 'menu']],
    ['get_settings', ['status', 'menu', 'posState', 'printer', 'shift', 'printerNames']],
    [
      'print_queue_count',
      ['status', 'menu', 'posState', 'printer', 'shift', 'printerNames', 'settingsFlags', 'tables'],
    ],
  ])(
    'a failing %s stops there with its text; earlier values stay stored',
    async (failing, storedBefore) => {
      const rec = recordingSink();
      const call = fakeCall(backend({ [failing]: { err: `${failing} kaputt` } }));
      await expect(refresh(call, rec.sink)).rejects.toBe(`${failing} kaputt`);
      expect(rec.stored.map(([k]) => k)).toEqual(storedBefore);
      expect(call.names().at(-1)).toBe(failing);
    },
  );

  it('with the PIN lock, a failing staff read stops it and leaves the staff unread, never empty', async () => {
    const rec = recordingSink();
    const locked = { status: { ok: appStatus({ pin_lock: true }) } };
    const call = fakeCall(backend({ ...locked, staff_list: { err: 'Kasse beschäftigt' } }));
    await expect(refresh(call, rec.sink)).rejects.toBe('Kasse beschäftigt');
    expect(rec.stored.map(([k]) => k)).toEqual(['status', 'staffUnread']);
    expect(rec.last('staffUnread')).toBe('Kasse beschäftigt');

    // A later step that fails finds the staff read already stored.
    const later = recordingSink();
    await expect(
      refresh(fakeCall(backend({ ...locked, menu: { err: 'menu kaputt' } })), later.sink),
    ).rejects.toBe('menu kaputt');
    expect(later.stored.map(([k]) => k)).toEqual(['status', 'activeStaff']);
    expect(later.last('activeStaff')).toEqual([STAFF[0], STAFF[2]]);
  });

  it('stores the status before anything else can fail', async () => {
    const rec = recordingSink();
    const status = appStatus({ venue_name: 'Zur Post' });
    await expect(
      refresh(fakeCall(backend({ status: { ok: status }, menu: { err: 'x' } })), rec.sink),
    ).rejects.toBe('x');
    expect(rec.stored).toEqual([['status', status]]);
  });
});
