// What every screen of the register shares: the info and error lines, the busy
// flag, the text window and which panels are open.

import { create } from 'zustand';
import type { Lines } from '../actions/run';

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

// Who wrote a line: a panel of the register, or one of the till's own corners. A
// later success of the same one takes back the error its earlier attempt left.
export type LineSource = Panel | 'drawer' | 'receipts' | 'split';

export type LinesSlice = {
  error: string | null;
  info: string | null;
  errorFrom: LineSource | null;
  infoFrom: LineSource | null;
  // Counts every write, so that the same text written again comes into view again.
  errorSeq: number;
  infoSeq: number;
  busy: boolean;
  text: string | null;
  panels: Record<Panel, boolean>;
};

export const useLines = create<LinesSlice>()(() => ({
  error: null,
  info: null,
  errorFrom: null,
  infoFrom: null,
  errorSeq: 0,
  infoSeq: 0,
  busy: false,
  text: null,
  panels: CLOSED_PANELS,
}));

export const setError = (error: string | null, from: LineSource | null = null) =>
  useLines.setState((s) => ({
    error,
    errorFrom: error === null ? null : from,
    errorSeq: s.errorSeq + 1,
  }));
export const setInfo = (info: string | null, from: LineSource | null = null) =>
  useLines.setState((s) => ({
    info,
    infoFrom: info === null ? null : from,
    infoSeq: s.infoSeq + 1,
  }));

// A success takes back what the same source left: an error of an earlier
// failed attempt, or a message the finished work no longer holds true.
export function takeBackError(from: LineSource): void {
  if (useLines.getState().errorFrom === from) setError(null);
}
export function takeBackInfo(from: LineSource): void {
  if (useLines.getState().infoFrom === from) setInfo(null);
}
export const setBusy = (busy: boolean) => useLines.setState({ busy });

// Where the register's actions run: its busy flag and its two lines.
export const registerLines: Lines = {
  setBusy,
  setError: (text) => setError(text),
  setInfo: (text) => setInfo(text),
};

// The lines of one corner of the till: its error is signed, and its own next
// success takes that error back.
export function signedLines(from: LineSource): Lines {
  return {
    ...registerLines,
    setError: (text) => setError(text, from),
    settled: () => takeBackError(from),
  };
}

// A register action starts nothing while another holds busy; the flag is set
// before the first await, so a second tap before the next render finds it.
export const isBusy = (): boolean => useLines.getState().busy;

// A write of the register: one at a time, busy while it runs, the error line
// cleared when it starts.
export const WRITE = { held: isBusy, busy: true, clears: 'error' } as const;
