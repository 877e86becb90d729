// Tables and their places on the plan.

import { create } from 'zustand';
import type { TableLayout, TablesState } from '../types';

export type TablesSlice = {
  tables: TablesState | null;
  layout: TableLayout;
};

export const useTables = create<TablesSlice>()(() => ({ tables: null, layout: {} }));
