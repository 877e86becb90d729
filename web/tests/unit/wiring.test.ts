import { describe, expect, it } from 'vitest';
import { refresh } from '../../src/refresh';
import { useRegister } from '../../src/state/register';
import { useShiftPrinter } from '../../src/state/shift_printer';
import { useTables } from '../../src/state/tables';
import { refreshSink } from '../../src/state/wiring';
import { fakeCall } from './fake_call';
import { STAFF, appStatus, settings } from './records';

describe('stores written by the refresh', () => {
  it('puts every answer into its own slice', async () => {
    const status = appStatus({ pin_lock: true });
    const menu = [{ id: 'c1', name: 'Getränke', items: [] }];
    const posState = { pending: 2, today_count: 1, today_revenue_cents: 350, recent: [] };
    const printer = { kind: 'network', target: '10.0.0.9', open_drawer_on_cash: true };
    const shift = { open: true, uuid: 's1', opened_at: null, opening_float_cents: 5000 };
    const tables = { count: 2, open_count: 1, tables: [] };
    // A chosen table and its tab are the ticket pane's: the refresh leaves them.
    const tab = { tab_uuid: 't1', table_label: 'Tisch 1', items: [], total_cents: 0, rounds: 1 };
    useTables.setState({ selected: 'Tisch 1', tab, paySelection: { 4: 1 } });
    const before = useTables.getState();
    await refresh(
      fakeCall({
        status: { ok: status },
        menu: { ok: menu },
        pos_state: { ok: posState },
        get_printer: { ok: printer },
        shift_state: { ok: shift },
        list_printers: { ok: ['Bon'] },
        get_settings: { ok: settings({ table_count: 2 }) },
        tables_state: { ok: tables },
        table_layout_get: { ok: [{ label: 'Tisch 2', x: 40, y: 60, shape: 'square' }] },
        print_queue_count: { ok: 4 },
        staff_list: { ok: STAFF },
      }),
      refreshSink,
    );
    expect(useRegister.getState()).toEqual({
      status,
      menu,
      posState,
      flags: {
        pay_cash: true,
        pay_card: false,
        table_count: 2,
        loyalty_enabled: true,
        receipt_width: 80,
      },
      activeStaff: [STAFF[0], STAFF[2]],
      staffError: null,
    });
    expect(useShiftPrinter.getState()).toEqual({
      printer,
      printerNames: ['Bon'],
      printQueueCount: 4,
      shift,
    });
    expect(useTables.getState()).toEqual({
      ...before,
      tables,
      layout: { 'Tisch 2': { x: 40, y: 60, shape: 'square' } },
    });
  });
});
