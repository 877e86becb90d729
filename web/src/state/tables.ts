// Tables and their places on the plan, the panel's view, and the table the
// ticket pane works on with its loaded tab and the positions picked to pay.

import { create } from 'zustand';
import { readTablePlanView } from '../storage';
import type { TabDetail, TableLayout, TablesState } from '../types';

export type Drag = { label: string; startX: number; startY: number; moved: boolean };

export type TablesSlice = {
  tables: TablesState | null;
  layout: TableLayout;
  planView: boolean;
  arranging: boolean;
  drag: Drag | null;
  selected: string | null;
  // The selected table's tab; null while it loads or after its load failed.
  tab: TabDetail | null;
  // Tab position id → how many of it are picked for a payment.
  paySelection: Record<number, number>;
};

export const useTables = create<TablesSlice>()(() => ({
  tables: null,
  layout: {},
  planView: readTablePlanView(),
  arranging: false,
  drag: null,
  selected: null,
  tab: null,
  paySelection: {},
}));

export const setTables = (patch: Partial<TablesSlice>) => useTables.setState(patch);

// The tab of the selected table, once it has loaded; none at another table or without one.
export function loadedTab(s: Pick<TablesSlice, 'selected' | 'tab'>): TabDetail | null {
  return s.selected !== null && s.tab !== null && s.tab.table_label === s.selected ? s.tab : null;
}

// Pay buttons stay inert at a table until its own tab has loaded: nothing can
// pay a tab shown under another table's label.
export function payReady(s: Pick<TablesSlice, 'selected' | 'tab'>): boolean {
  return s.selected === null || loadedTab(s) !== null;
}
