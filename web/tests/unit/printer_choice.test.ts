import { describe, expect, it } from 'vitest';
import { pickSystemPrinter, withKind } from '../../src/printer_choice';
import type { PrinterConfig } from '../../src/types';

const printer = (kind: string, target: string): PrinterConfig => ({
  kind,
  target,
  open_drawer_on_cash: true,
});

describe('preselected system printer', () => {
  it.each<[string[], string]>([
    [['Office Laser', 'EPSON TM-T20'], 'EPSON TM-T20'],
    [['Office Laser'], 'Office Laser'],
    [[], ''],
    [['Laser', 'Star_TSP100', 'Bondrucker'], 'Star_TSP100'],
    [['HP', 'metapace-T3'], 'metapace-T3'],
    [['HP', 'Thermal-TM-88'], 'Thermal-TM-88'],
    [['HP', 'receipt'], 'receipt'],
    [['HP', 'POS80'], 'POS80'],
  ])('among %j picks %j', (names, picked) => {
    expect(pickSystemPrinter(names)).toBe(picked);
  });
});

describe('changing the kind', () => {
  const names = ['Office Laser', 'EPSON TM-T20'];
  it.each<{ name: string; from: PrinterConfig; kind: string; names: string[]; to: PrinterConfig }>([
    {
      name: 'to usb picks a receipt printer',
      from: printer('file', '/tmp/b.bin'),
      kind: 'usb',
      names,
      to: printer('usb', 'EPSON TM-T20'),
    },
    {
      name: 'to usb keeps an installed printer',
      from: printer('network', 'Office Laser'),
      kind: 'usb',
      names,
      to: printer('usb', 'Office Laser'),
    },
    {
      name: 'to usb without printers empties the target',
      from: printer('file', '/tmp/b.bin'),
      kind: 'usb',
      names: [],
      to: printer('usb', ''),
    },
    {
      name: 'from usb to network keeps the name',
      from: printer('usb', 'EPSON TM-T20'),
      kind: 'network',
      names,
      to: printer('network', 'EPSON TM-T20'),
    },
    {
      name: 'to none keeps the target',
      from: printer('file', '/tmp/b.bin'),
      kind: 'none',
      names,
      to: printer('none', '/tmp/b.bin'),
    },
  ])('$name', ({ from, kind, names: list, to }) => {
    expect(withKind(from, kind, list)).toEqual(to);
  });
});
