import { describe, expect, it } from 'vitest';
import {
  cashMovement,
  closeShift,
  openShift,
  retryPrints,
  savePrinter,
  testPrint,
  xReport,
  type PanelFrame,
} from '../../src/actions/panels';
import type { PrinterConfig } from '../../src/types';
import { fakeCall, type Scripted } from './fake_call';

const FILE_PRINTER: PrinterConfig = {
  kind: 'file',
  target: '/tmp/bon.bin',
  open_drawer_on_cash: false,
};
const NO_PRINTER: PrinterConfig = { kind: 'none', target: '', open_drawer_on_cash: true };

// A frame whose every effect lands in one ordered log; calls are logged with their arguments.
function panelFrame(
  script: Record<string, Scripted>,
  opts: { refreshFails?: boolean; paired?: boolean } = {},
) {
  const log: string[] = [];
  const call = fakeCall(script);
  const f: PanelFrame = {
    call: (async (cmd: string, args?: Record<string, unknown>) => {
      log.push(args && Object.keys(args).length ? `${cmd} ${JSON.stringify(args)}` : cmd);
      return call(cmd, args);
    }) as PanelFrame['call'],
    refresh: async () => {
      log.push('refresh');
      if (opts.refreshFails) throw 'Datenbank gesperrt';
    },
    setBusy: (b) => log.push(`busy:${b}`),
    setInfo: (t) => log.push(`info:${t}`),
    setError: (t) => log.push(`error:${t}`),
    settled: () => log.push('settled'),
    showText: (t) => log.push(`text:${t}`),
    paired: () => opts.paired ?? false,
  };
  return { f, log };
}

describe('printer panel', () => {
  it.each<{
    name: string;
    script: Record<string, Scripted>;
    refreshFails?: boolean;
    log: string[];
  }>([
    {
      name: 'saving stores, reloads, then confirms',
      script: { set_printer: { ok: null } },
      log: [
        'set_printer {"kind":"file","target":"/tmp/bon.bin","openDrawerOnCash":false}',
        'settled',
        'refresh',
        'info:Druckereinstellungen gespeichert.',
      ],
    },
    {
      name: 'a refused save shows the reason and reloads nothing',
      script: { set_printer: { err: 'Dieser Pfad ist die Datenbank der Kasse.' } },
      log: [
        'set_printer {"kind":"file","target":"/tmp/bon.bin","openDrawerOnCash":false}',
        'error:Dieser Pfad ist die Datenbank der Kasse.',
      ],
    },
    {
      name: 'a failed reload after saving ends quietly',
      script: { set_printer: { ok: null } },
      refreshFails: true,
      log: [
        'set_printer {"kind":"file","target":"/tmp/bon.bin","openDrawerOnCash":false}',
        'settled',
        'refresh',
      ],
    },
  ])('$name', async ({ script, refreshFails, log }) => {
    const { f, log: got } = panelFrame(script, { refreshFails });
    await savePrinter(f, FILE_PRINTER);
    expect(got).toEqual(log);
  });

  it.each<{ name: string; script: Record<string, Scripted>; log: string[] }>([
    {
      name: 'the test page goes where the panel says',
      script: {
        set_printer: { ok: null },
        test_print: { ok: 'In Datei geschrieben: /tmp/bon.bin (534 Bytes).' },
      },
      log: [
        'error:null',
        'set_printer {"kind":"file","target":"/tmp/bon.bin","openDrawerOnCash":false}',
        'test_print',
        'info:In Datei geschrieben: /tmp/bon.bin (534 Bytes).',
      ],
    },
    {
      name: 'a refused setting prints nothing',
      script: {
        set_printer: { err: 'Bitte zuerst einen Drucker auswählen und speichern.' },
        test_print: { ok: 'x' },
      },
      log: [
        'error:null',
        'set_printer {"kind":"file","target":"/tmp/bon.bin","openDrawerOnCash":false}',
        'error:Bitte zuerst einen Drucker auswählen und speichern.',
      ],
    },
  ])('$name', async ({ script, log }) => {
    const { f, log: got } = panelFrame(script);
    await testPrint(f, FILE_PRINTER);
    expect(got).toEqual(log);
  });

  it.each<{
    name: string;
    script: Record<string, Scripted>;
    refreshFails?: boolean;
    log: string[];
  }>([
    {
      name: 'reprint',
      script: { retry_prints: { ok: '1 Bon(s) nachgedruckt.' } },
      log: [
        'busy:true',
        'retry_prints',
        'settled',
        'info:1 Bon(s) nachgedruckt.',
        'refresh',
        'busy:false',
      ],
    },
    {
      name: 'failed reprint',
      script: { retry_prints: { err: 'Druckfehler: No such file or directory (os error 2)' } },
      log: [
        'busy:true',
        'retry_prints',
        'error:Druckfehler: No such file or directory (os error 2)',
        'busy:false',
      ],
    },
    {
      name: 'failed reload after a reprint',
      script: { retry_prints: { ok: 'ok' } },
      refreshFails: true,
      log: [
        'busy:true',
        'retry_prints',
        'settled',
        'info:ok',
        'refresh',
        'error:Datenbank gesperrt',
        'busy:false',
      ],
    },
  ])('$name', async ({ script, refreshFails, log }) => {
    const { f, log: got } = panelFrame(script, { refreshFails });
    await retryPrints(f);
    expect(got).toEqual(log);
  });
});

describe('cash count', () => {
  it.each<[string, string, number]>([
    ['100,00', 'with its float', 10000],
    ['', 'with an empty float', 0],
    ['12,5', 'with one decimal', 1250],
    [' 1.000,00 ', 'with a thousands point', 100000],
  ])('opens a shift from %j (%s)', async (text, _what, cents) => {
    const { f, log } = panelFrame({ open_shift: { ok: 'Schicht geöffnet.' } });
    await openShift(f, text);
    expect(log).toEqual([
      'busy:true',
      `open_shift {"openingFloatCents":${cents}}`,
      'settled',
      'info:Schicht geöffnet.',
      'refresh',
      'busy:false',
    ]);
  });

  it('a refused opening shows the reason and reloads nothing', async () => {
    const { f, log } = panelFrame({ open_shift: { err: 'Es läuft bereits eine Schicht.' } });
    await openShift(f, '50');
    expect(log).toEqual([
      'busy:true',
      'open_shift {"openingFloatCents":5000}',
      'error:Es läuft bereits eine Schicht.',
      'busy:false',
    ]);
  });

  it.each<{
    name: string;
    kind: 'in' | 'out';
    amount: string;
    script: Record<string, Scripted>;
    emptied: boolean;
    log: string[];
  }>([
    {
      name: 'a movement out empties the fields before the reload',
      kind: 'out',
      amount: '12,50',
      script: { cash_movement: { ok: 'Entnahme gebucht.' } },
      emptied: true,
      log: [
        'busy:true',
        'cash_movement {"kind":"out","amountCents":1250,"reason":"Lieferant"}',
        'settled',
        'info:Entnahme gebucht.',
        'emptied',
        'refresh',
        'busy:false',
      ],
    },
    {
      name: 'an empty amount is sent as 0 and the refusal keeps the fields',
      kind: 'in',
      amount: '',
      script: { cash_movement: { err: 'Betrag muss größer als 0 sein.' } },
      emptied: false,
      log: [
        'busy:true',
        'cash_movement {"kind":"in","amountCents":0,"reason":"Lieferant"}',
        'error:Betrag muss größer als 0 sein.',
        'busy:false',
      ],
    },
  ])('$name', async ({ kind, amount, script, emptied, log }) => {
    const { f, log: got } = panelFrame(script);
    let wasEmptied = false;
    await cashMovement(f, kind, amount, 'Lieferant', () => {
      wasEmptied = true;
      got.push('emptied');
    });
    expect(wasEmptied).toBe(emptied);
    expect(got).toEqual(log);
  });

  it.each<[PrinterConfig | null, boolean]>([
    [FILE_PRINTER, true],
    [NO_PRINTER, false],
    [null, false],
  ])('the X report with printer %j prints: %s', async (printer, print) => {
    const { f, log } = panelFrame({ x_report: { ok: 'X-BERICHT' } });
    await xReport(f, printer);
    expect(log).toEqual([
      'busy:true',
      `x_report {"print":${print}}`,
      'settled',
      'text:X-BERICHT',
      'busy:false',
    ]);
  });

  it('the Z report sends the counts above 0, shows the report and uploads when paired', async () => {
    const { f, log } = panelFrame(
      { close_shift: { ok: 'Z-BON Nr. 1' }, push_pending: { ok: 1 } },
      { paired: true },
    );
    await closeShift(f, { 50000: '2', 100: '3', 50: ' ', 20: '-1' }, () => log.push('emptied'));
    await new Promise((r) => setTimeout(r, 0)); // the upload is not awaited
    expect(log).toEqual([
      'busy:true',
      'close_shift {"counting":[{"denom_cents":50000,"count":2},{"denom_cents":100,"count":3}]}',
      'settled',
      'text:Z-BON Nr. 1',
      'emptied',
      'refresh',
      'push_pending',
      'busy:false',
      'refresh',
    ]);
  });

  // A typed mistake is refused before anything is sent, and the fields keep their text.
  it.each<[string, (f: PanelFrame, done: () => void) => Promise<void>, string]>([
    ['the float', (f) => openShift(f, 'zehn'), 'zehn'],
    ['the float with a malformed thousands point', (f) => openShift(f, ' 10.00,00 '), '10.00,00'],
    ['a cash movement', (f, done) => cashMovement(f, 'in', '2,5O', 'Wechselgeld', done), '2,5O'],
    [
      'a denomination count',
      (f, done) => closeShift(f, { 50000: '2', 100: '3', 50: 'abc' }, done),
      'abc',
    ],
    ['a count with an exponent', (f, done) => closeShift(f, { 200: '1e2' }, done), '1e2'],
  ])('refuses %s that is no number', async (_what, act, shown) => {
    const { f, log } = panelFrame({}, { paired: true });
    await act(f, () => log.push('emptied'));
    expect(log).toEqual([`error:Keine gültige Zahl: „${shown}“.`]);
  });

  it('a failed Z report keeps the counts and uploads nothing', async () => {
    const { f, log } = panelFrame(
      { close_shift: { err: 'Keine Schicht geöffnet.' } },
      { paired: true },
    );
    await closeShift(f, {}, () => log.push('emptied'));
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual([
      'busy:true',
      'close_shift {"counting":[]}',
      'error:Keine Schicht geöffnet.',
      'busy:false',
    ]);
  });

  it('a Z report of an unpaired register uploads nothing', async () => {
    const { f, log } = panelFrame({ close_shift: { ok: 'Z' }, push_pending: { ok: 0 } });
    await closeShift(f, {}, () => undefined);
    await new Promise((r) => setTimeout(r, 0));
    expect(log).not.toContain('push_pending');
  });
});

describe('a second tap while a booking runs', () => {
  // Both taps land before the first answer, as a double tap does before the next render.
  it.each<{ name: string; tap(f: PanelFrame): Promise<void>; cmd: string }>([
    { name: 'opening a shift', tap: (f) => openShift(f, '100,00'), cmd: 'open_shift' },
    {
      name: 'a movement in',
      tap: (f) => cashMovement(f, 'in', '5', '', () => undefined),
      cmd: 'cash_movement',
    },
    {
      name: 'a movement out',
      tap: (f) => cashMovement(f, 'out', '5', '', () => undefined),
      cmd: 'cash_movement',
    },
    { name: 'the X report', tap: (f) => xReport(f, FILE_PRINTER), cmd: 'x_report' },
    { name: 'the Z report', tap: (f) => closeShift(f, {}, () => undefined), cmd: 'close_shift' },
    { name: 'the reprint', tap: (f) => retryPrints(f), cmd: 'retry_prints' },
  ])('$name is sent once', async ({ tap, cmd }) => {
    const { f, log } = panelFrame({ [cmd]: { ok: 'ok' } });
    await Promise.all([tap(f), tap(f)]);
    expect(log.filter((l) => l.startsWith(cmd))).toHaveLength(1);
    // and the next tap after the answer goes through again
    await tap(f);
    expect(log.filter((l) => l.startsWith(cmd))).toHaveLength(2);
  });

  it('holds across the panel: a movement tapped during the Z report is not booked', async () => {
    const { f, log } = panelFrame({ close_shift: { ok: 'Z' }, cash_movement: { ok: 'ok' } });
    await Promise.all([
      closeShift(f, {}, () => undefined),
      cashMovement(f, 'in', '5', '', () => undefined),
    ]);
    expect(log.some((l) => l.startsWith('cash_movement'))).toBe(false);
  });
});
