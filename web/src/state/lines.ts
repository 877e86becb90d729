// What every screen of the register shares: the info and error lines, the busy
// flag, the text window and which panels are open.

import { create } from 'zustand';

export type Panel = 'guests' | 'jobs' | 'voucher' | 'reservations' | 'tables' | 'cash' | 'printer';

const CLOSED_PANELS: Record<Panel, boolean> = {
  guests: false,
  jobs: false,
  voucher: false,
  reservations: false,
  tables: false,
  cash: false,
  printer: false,
};

export type LinesSlice = {
  error: string | null;
  info: string | null;
  busy: boolean;
  text: string | null;
  panels: Record<Panel, boolean>;
};

export const useLines = create<LinesSlice>()(() => ({
  error: null,
  info: null,
  busy: false,
  text: null,
  panels: CLOSED_PANELS,
}));

export const setError = (error: string | null) => useLines.setState({ error });
export const setInfo = (info: string | null) => useLines.setState({ info });
export const setBusy = (busy: boolean) => useLines.setState({ busy });
