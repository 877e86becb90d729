// The till's working values: the ticket, the payment inputs, the split, the
// voucher panel's fields. They live only in the page and survive every refresh.

import { create } from 'zustand';
import type { TicketLine } from '../amounts';
import type { Customer, MenuItem, OptionGroup, OrderSummary, Voucher } from '../types';

export type SplitMode = 'persons' | 'items';

export type Part = {
  method: string;
  amount_cents: number;
  given_cents: number;
  voucher_code: string | null;
};

export type OptionsDialog = {
  item: MenuItem;
  groups: OptionGroup[];
  choice: Record<string, string[]>;
};

export type NewCustomerForm = { name: string; phone: string };

// What "reset the payment inputs" sets back.
export type PaymentInputs = {
  discountPercent: string;
  discountEuro: string;
  tip: string;
  cashPadOpen: boolean;
  given: string;
  splitMode: SplitMode | null;
  persons: number;
  parts: Part[];
  ticketPick: Record<string, number>;
  voucherPadOpen: boolean;
  voucherCode: string;
  lookedUp: Voucher | null;
  // When the look-up answered (performance.now()), for the guard against a double tap.
  lookedUpAt: number;
  pickerOpen: boolean;
  search: string;
  newCustomer: NewCustomerForm | null;
  customer: Customer | null;
  pointSteps: number;
  // The guest job whose items are in the ticket; every reset forgets it, and the job
  // then stays open.
  cashingJob: string | null;
};

export const INITIAL_PAYMENT: PaymentInputs = {
  discountPercent: '',
  discountEuro: '',
  tip: '',
  cashPadOpen: false,
  given: '',
  splitMode: null,
  persons: 2,
  parts: [],
  ticketPick: {},
  voucherPadOpen: false,
  voucherCode: '',
  lookedUp: null,
  lookedUpAt: 0,
  pickerOpen: false,
  search: '',
  newCustomer: null,
  customer: null,
  pointSteps: 0,
  cashingJob: null,
};

export type TillSlice = PaymentInputs & {
  lines: TicketLine[];
  category: number;
  dineIn: boolean;
  dialog: OptionsDialog | null;
  lastReceipt: OrderSummary | null;
  customers: Customer[];
  // The voucher panel's fields.
  saleAmount: string;
  checkCode: string;
  checkResult: Voucher | null;
};

export const useTill = create<TillSlice>()(() => ({
  ...INITIAL_PAYMENT,
  lines: [],
  category: 0,
  dineIn: true,
  dialog: null,
  lastReceipt: null,
  customers: [],
  saleAmount: '',
  checkCode: '',
  checkResult: null,
}));

export const setTill = (patch: Partial<TillSlice>) => useTill.setState(patch);
export const resetPayment = () => useTill.setState({ ...INITIAL_PAYMENT });
