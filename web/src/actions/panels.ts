// What the buttons of the printer and cash-count panels do. Each takes the
// frame it works through, so the order of calls and messages can be checked
// against a scripted back end.

import { errorText } from '../bridge';
import { DENOMINATIONS, countLines, type Counts } from '../cash_count';
import { parseMoney, refusedNumber } from '../format';
import { backgroundPush, type Frame } from '../sync';
import type { PrinterConfig } from '../types';

export type PanelFrame = Frame & {
  // The action went through: an error that this panel left from an earlier
  // attempt is no longer true and goes.
  settled(): void;
  showText(text: string): void;
  // Whether the stored status says paired; read when an action starts.
  paired(): boolean;
};

// The busy flag disables the buttons only with the next render, so a quick
// second tap could book the same movement twice. This flag holds from the
// first tap on.
let writing = false;

async function exclusive(
  f: PanelFrame,
  work: () => Promise<void>,
  typed: string[] = [],
): Promise<void> {
  if (writing) return;
  // A typed mistake is refused before anything is sent; the fields keep their text.
  const refused = refusedNumber(...typed);
  if (refused !== null) {
    f.setError(refused);
    return;
  }
  writing = true;
  f.setBusy(true);
  try {
    await work();
  } finally {
    writing = false;
    f.setBusy(false);
  }
}

// A refresh after a booked change: its failure is shown like the action's own.
async function refreshShown(f: Frame): Promise<void> {
  try {
    await f.refresh();
  } catch (e) {
    f.setError(errorText(e));
  }
}

function printerArgs(p: PrinterConfig) {
  return { kind: p.kind, target: p.target, openDrawerOnCash: p.open_drawer_on_cash };
}

export async function savePrinter(f: PanelFrame, printer: PrinterConfig): Promise<void> {
  try {
    await f.call('set_printer', printerArgs(printer));
  } catch (e) {
    f.setError(errorText(e));
    return;
  }
  f.settled();
  try {
    await f.refresh();
  } catch {
    // Stored all the same; the next refresh shows it.
    return;
  }
  f.setInfo('Druckereinstellungen gespeichert.');
}

// Stores the panel's settings first, so the test page goes where the panel says.
export async function testPrint(f: Frame, printer: PrinterConfig): Promise<void> {
  f.setError(null);
  try {
    await f.call('set_printer', printerArgs(printer));
    f.setInfo(await f.call('test_print'));
  } catch (e) {
    f.setError(errorText(e));
  }
}

export function retryPrints(f: PanelFrame): Promise<void> {
  return exclusive(f, async () => {
    try {
      const text = await f.call('retry_prints');
      f.settled();
      f.setInfo(text);
    } catch (e) {
      f.setError(errorText(e));
      return;
    }
    await refreshShown(f);
  });
}

export function openShift(f: PanelFrame, floatText: string): Promise<void> {
  return exclusive(f, async () => {
    try {
      const text = await f.call('open_shift', { openingFloatCents: parseMoney(floatText) });
      f.settled();
      f.setInfo(text);
    } catch (e) {
      f.setError(errorText(e));
      return;
    }
    await refreshShown(f);
  }, [floatText]);
}

// The fields are emptied only once the movement is booked; after a failure they stay.
export function cashMovement(
  f: PanelFrame,
  kind: 'in' | 'out',
  amountText: string,
  reason: string,
  onBooked: () => void,
): Promise<void> {
  return exclusive(f, async () => {
    try {
      const text = await f.call('cash_movement', {
        kind,
        amountCents: parseMoney(amountText),
        reason,
      });
      f.settled();
      f.setInfo(text);
    } catch (e) {
      f.setError(errorText(e));
      return;
    }
    onBooked();
    await refreshShown(f);
  }, [amountText]);
}

export function xReport(f: PanelFrame, printer: PrinterConfig | null): Promise<void> {
  return exclusive(f, async () => {
    try {
      const text = await f.call('x_report', { print: (printer?.kind ?? 'none') !== 'none' });
      f.settled();
      f.showText(text);
    } catch (e) {
      f.setError(errorText(e));
    }
  });
}

// The counts are emptied only once the shift is closed; a failed close keeps them.
export function closeShift(f: PanelFrame, counts: Counts, onClosed: () => void): Promise<void> {
  return exclusive(
    f,
    async () => {
      const wasPaired = f.paired();
      try {
        const text = await f.call('close_shift', { counting: countLines(counts) });
        f.settled();
        f.showText(text);
      } catch (e) {
        f.setError(errorText(e));
        return;
      }
      onClosed();
      await refreshShown(f);
      backgroundPush(f.call, f.refresh, wasPaired);
    },
    DENOMINATIONS.map((d) => counts[d] ?? ''),
  );
}
