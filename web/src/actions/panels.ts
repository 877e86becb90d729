// What the buttons of the printer and cash-count panels do. Each takes the
// frame it works through, so the order of calls and messages can be checked
// against a scripted back end.

import { DENOMINATIONS, countLines, type Counts } from '../cash_count';
import { parseMoney } from '../format';
import { backgroundPush, type Frame } from '../sync';
import type { PrinterConfig } from '../types';
import { run, type Lines, type Ran, type Rules } from './run';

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
// first tap on, across both panels.
let writing = false;

// A write of the panels: one at a time, busy on, typed numbers read first; a
// success takes back the panel's own earlier error, and a failed reload after
// it is shown like the write's own failure.
function write<T>(
  f: PanelFrame,
  rules: Omit<Rules<T>, 'held' | 'busy'>,
  work: () => Promise<T>,
): Promise<Ran<T>> {
  const lines: Lines = {
    ...f,
    setBusy: (busy) => {
      writing = busy;
      f.setBusy(busy);
    },
  };
  return run(lines, { ...rules, held: () => writing, busy: true }, work);
}

function printerArgs(p: PrinterConfig) {
  return { kind: p.kind, target: p.target, openDrawerOnCash: p.open_drawer_on_cash };
}

export async function savePrinter(f: PanelFrame, printer: PrinterConfig): Promise<void> {
  // Stored all the same when the reload fails; the next refresh shows it.
  await run(
    f,
    {
      says: () => 'Druckereinstellungen gespeichert.',
      reload: f.refresh,
      reloadFailure: 'quiet',
    },
    () => f.call('set_printer', printerArgs(printer)),
  );
}

// Stores the panel's settings first, so the test page goes where the panel says.
export async function testPrint(f: Frame, printer: PrinterConfig): Promise<void> {
  // It clears the error line itself, so it has nothing of its own to take back.
  const lines: Lines = { setBusy: f.setBusy, setError: f.setError, setInfo: f.setInfo };
  await run(lines, { clears: 'error', says: (text) => text }, async () => {
    await f.call('set_printer', printerArgs(printer));
    return f.call('test_print');
  });
}

export async function retryPrints(f: PanelFrame): Promise<void> {
  await write(f, { says: (text) => text, reload: f.refresh }, () => f.call('retry_prints'));
}

export async function openShift(f: PanelFrame, floatText: string): Promise<void> {
  await write(f, { typed: [floatText], says: (text) => text, reload: f.refresh }, () =>
    f.call('open_shift', { openingFloatCents: parseMoney(floatText) }),
  );
}

// The fields are emptied only once the movement is booked; after a failure they stay.
export async function cashMovement(
  f: PanelFrame,
  kind: 'in' | 'out',
  amountText: string,
  reason: string,
  onBooked: () => void,
): Promise<void> {
  await write(
    f,
    { typed: [amountText], says: (text) => text, then: onBooked, reload: f.refresh },
    () => f.call('cash_movement', { kind, amountCents: parseMoney(amountText), reason }),
  );
}

export async function xReport(f: PanelFrame, printer: PrinterConfig | null): Promise<void> {
  await write(f, { then: f.showText }, () =>
    f.call('x_report', { print: (printer?.kind ?? 'none') !== 'none' }),
  );
}

// The counts are emptied only once the shift is closed; a failed close keeps them.
export async function closeShift(
  f: PanelFrame,
  counts: Counts,
  onClosed: () => void,
): Promise<void> {
  let wasPaired = false;
  await write(
    f,
    {
      typed: DENOMINATIONS.map((d) => counts[d] ?? ''),
      then: (text) => {
        f.showText(text);
        onClosed();
      },
      reload: f.refresh,
      after: () => backgroundPush(f.call, f.refresh, wasPaired),
    },
    () => {
      wasPaired = f.paired();
      return f.call('close_shift', { counting: countLines(counts) });
    },
  );
}
