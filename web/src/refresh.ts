// Reloads the register's root state from the back end. Nothing is cached in the
// page: after almost every action the whole state is fetched again, in a fixed
// order, one call after the other, each value stored as soon as it arrives.

import { errorText, type CallFn } from './bridge';
import type {
  AppStatus,
  MenuCategory,
  PosState,
  PrinterConfig,
  SettingsFlags,
  ShiftState,
  StaffMember,
  TableLayout,
  TableLayoutEntry,
  TablesState,
} from './types';

// Where the refresh stores each value; the page wires it to its stores (state/wiring.ts).
export type RefreshSink = {
  status(v: AppStatus): void;
  menu(v: MenuCategory[]): void;
  posState(v: PosState): void;
  printer(v: PrinterConfig): void;
  shift(v: ShiftState): void;
  printerNames(v: string[]): void;
  settingsFlags(v: SettingsFlags): void;
  tables(v: TablesState | null): void;
  tableLayout(v: TableLayout): void;
  printQueueCount(v: number): void;
  activeStaff(v: StaffMember[]): void;
  staffUnread(error: string): void;
};

export function layoutMap(entries: TableLayoutEntry[]): TableLayout {
  const map: TableLayout = {};
  for (const e of entries) map[e.label] = { x: e.x, y: e.y, shape: e.shape };
  return map;
}

// The tables, then their places on the plan. A failing overview rejects; a
// missing layout only means the tables sit at their default places.
export async function reloadTables(
  call: CallFn,
  sink: Pick<RefreshSink, 'tables' | 'tableLayout'>,
): Promise<void> {
  sink.tables(await call('tables_state'));
  let entries: TableLayoutEntry[] = [];
  try {
    entries = await call('table_layout_get');
  } catch {
    entries = [];
  }
  sink.tableLayout(layoutMap(entries));
}

// Runs the reload. A failing step (other than the table layout) stops it and
// rejects with that step's error text; values stored before it stay.
export async function refresh(call: CallFn, sink: RefreshSink): Promise<void> {
  const status = await call('status');
  sink.status(status);
  if (!status.paired && !status.standalone) return;

  // The lock's staff come first: a later step that fails must not leave the lock with a
  // list it never read, and a list that could not be read is no empty one.
  if (status.pin_lock) {
    let staff;
    try {
      staff = await call('staff_list');
    } catch (e) {
      sink.staffUnread(errorText(e));
      throw e;
    }
    sink.activeStaff(staff.filter((m) => m.active));
  }

  sink.menu(await call('menu'));
  sink.posState(await call('pos_state'));
  sink.printer(await call('get_printer'));
  sink.shift(await call('shift_state'));
  sink.printerNames(await call('list_printers'));

  const s = await call('get_settings');
  sink.settingsFlags({
    pay_cash: s.pay_cash,
    pay_card: s.pay_card,
    table_count: s.table_count,
    loyalty_enabled: s.loyalty_enabled,
    receipt_width: s.receipt_width,
  });

  if (s.table_count > 0) await reloadTables(call, sink);
  else sink.tables(null);

  sink.printQueueCount(await call('print_queue_count'));
}
