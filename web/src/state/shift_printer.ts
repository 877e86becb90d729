// The printer set-up, the printers the system knows, the print queue and the shift.

import { create } from 'zustand';
import type { PrinterConfig, ShiftState } from '../types';

export type ShiftPrinterSlice = {
  printer: PrinterConfig | null;
  printerNames: string[];
  printQueueCount: number;
  shift: ShiftState | null;
};

export const useShiftPrinter = create<ShiftPrinterSlice>()(() => ({
  printer: null,
  printerNames: [],
  printQueueCount: 0,
  shift: null,
}));
