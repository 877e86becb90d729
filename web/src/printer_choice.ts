// The printer panel's edits of the printer value before it is saved.

import type { PrinterConfig } from './types';

// Names that usually mark a receipt printer among the system's printers.
const RECEIPT_PRINTER_HINTS = ['metapace', 'epson', 'star', 'pos', 'bon', 'receipt', 'tm-'];

// The system printer to preselect: the first that looks like a receipt printer,
// else the first of all, else none.
export function pickSystemPrinter(names: readonly string[]): string {
  const hinted = names.find((n) => {
    const lower = n.toLowerCase();
    return RECEIPT_PRINTER_HINTS.some((h) => lower.includes(h));
  });
  return hinted ?? names[0] ?? '';
}

// Switching to a system printer needs a printer name as target; every other
// switch keeps what was typed, so a typo survives a look at another kind.
export function withKind(
  printer: PrinterConfig,
  kind: string,
  names: readonly string[],
): PrinterConfig {
  if (kind === 'usb' && !names.includes(printer.target)) {
    return { ...printer, kind, target: pickSystemPrinter(names) };
  }
  return { ...printer, kind };
}
