// What the cashier typed into the cash-count panel. Kept outside the panel so
// that closing and reopening it loses nothing; a page reload starts afresh.

import { create } from 'zustand';

export type CashInputsSlice = {
  floatText: string;
  movementAmount: string;
  movementReason: string;
  // denomination in cents → the text of its field
  counts: Record<number, string>;
};

export const useCashInputs = create<CashInputsSlice>()(() => ({
  floatText: '100,00',
  movementAmount: '',
  movementReason: '',
  counts: {},
}));
