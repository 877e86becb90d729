import { describe, expect, it } from 'vitest';
import {
  formatDateTime,
  formatDayTime,
  formatMoney,
  formatQuantity,
  formatShortDate,
  formatTime,
  moneyInputText,
  parseMoney,
  parsePoints,
  refusedNumber,
  strictly,
  parseQuantity,
  parseSignedCents,
  signedCentsText,
  tableCountOf,
} from '../../src/format';

const NBSP = '\u00a0';

describe('money display', () => {
  it.each([
    [0, `0,00${NBSP}€`],
    [5, `0,05${NBSP}€`],
    [99, `0,99${NBSP}€`],
    [1234, `12,34${NBSP}€`],
    [100000, `1.000,00${NBSP}€`],
    [123456, `1.234,56${NBSP}€`],
    [123456789, `1.234.567,89${NBSP}€`],
    [-250, `-2,50${NBSP}€`],
    [-5, `-0,05${NBSP}€`],
    [-123456, `-1.234,56${NBSP}€`],
  ])('%i cents shows as %s', (cents, text) => {
    expect(formatMoney(cents)).toBe(text);
  });
});

describe('money input text', () => {
  it.each([
    [1250, '12,50'],
    [7, '0,07'],
    [0, '0,00'],
    [123456, '1234,56'],
    [-7, '-0,07'],
  ])('%i cents prefills %s', (cents, text) => {
    expect(moneyInputText(cents)).toBe(text);
  });

  it('reads back to the same cents', () => {
    for (const cents of [1, 7, 99, 100, 1250, 123456, 99999999]) {
      expect(parseMoney(moneyInputText(cents))).toBe(cents);
    }
  });
});

describe('money parse', () => {
  it.each([
    ['12,5', 1250],
    ['0,99', 99],
    ['12.5', 1250],
    [' 7 ', 700],
    ['0,125', 13], // an exact half goes up
    ['1,005', 100], // the float product 100.4999… is rounded as it is
    ['+4,20', 420],
    ['', 0],
    ['   ', 0],
    ['abc', 0],
    ['12,5 €', 0],
    ['-3', 0],
    ['-0', 0],
    ['1,2,3', 0],
    ['Infinity', 0],
    // German thousands points, which need the comma after them
    ['1.234,56', 123456],
    [' 1.234,5 ', 123450],
    ['12.345.678,00', 1234567800],
    ['1.000,005', 100001],
    ['1.234', 123], // without a comma the point is the decimal sign
    ['1.234.567', 0],
    ['1234.567,00', 0], // a first group of four digits is no grouping
    ['1.23,45', 0],
    ['1.2345,00', 0],
    ['0.500,00', 0],
    ['1.234,', 0],
    ['-1.234,56', 0],
  ])('%j gives %i cents', (text, cents) => {
    expect(parseMoney(text)).toBe(cents);
  });
});

describe('time formats (local time, Europe/Berlin in this run)', () => {
  it('runs in the expected zone', () => {
    expect(new Date('2026-01-05T08:05:03Z').getTimezoneOffset()).toBe(-60);
  });

  it.each([
    ['2026-01-05T08:05:03Z', '09:05', '5.1.2026, 09:05:03'],
    ['2026-01-05T09:05:03+01:00', '09:05', '5.1.2026, 09:05:03'],
    ['2026-07-15T21:30:00Z', '23:30', '15.7.2026, 23:30:00'], // summer time
    ['2025-12-31T23:59:59Z', '00:59', '1.1.2026, 00:59:59'], // next local day
    ['2026-11-20T10:00:00.123Z', '11:00', '20.11.2026, 11:00:00'],
  ])('%s', (instant, time, dateTime) => {
    expect(formatTime(instant)).toBe(time);
    expect(formatDateTime(instant)).toBe(dateTime);
  });

  it('shows an unreadable instant as it came', () => {
    expect(formatTime('gestern')).toBe('gestern');
    expect(formatDateTime('')).toBe('');
  });
});

const MINUS = '\u2212';

describe('signed money parse (option price differences)', () => {
  it.each([
    [`${MINUS}2,00`, -200],
    ['-2,00', -200],
    [` ${MINUS}2,5 `, -250],
    ['-0,5', -50],
    ['+0,50', 50],
    ['0,50', 50],
    ['3', 300],
    ['1,005', 100], // rounded as the float product is
    ['', 0],
    ['abc', 0],
    ['-abc', 0],
    ['-0,00', 0],
    ['1.234,56', 123456],
    [`${MINUS}1.234,50`, -123450],
    ['-12.345,00', -1234500],
    ['1.23,4', 0],
    ['Infinity', 0],
  ])('%j gives %i cents', (text, cents) => {
    expect(parseSignedCents(text)).toBe(cents);
  });

  it.each([
    [-200, `${MINUS}2,00 €`],
    [50, '+0,50 €'],
    [123456, '+1234,56 €'],
    [0, ''],
  ])('%i cents is shown on the chip as %j', (cents, text) => {
    expect(signedCentsText(cents)).toBe(text);
  });

  it('reads its own chip text back to the same cents', () => {
    for (const cents of [-123456, -200, -1, 1, 50, 99999]) {
      expect(parseSignedCents(signedCentsText(cents).replace(' €', ''))).toBe(cents);
    }
  });
});

describe('quantities', () => {
  it.each([
    ['0,25', 0.25],
    ['250', 250],
    ['1.5', 1.5],
    [' 2,75 ', 2.75],
    ['-5', -5], // the sign stays; the screens decide what they accept
    ['0', 0],
    ['', 0],
    ['abc', 0],
    ['1,2,3', 0],
    ['1.000,5', 1000.5],
    ['1.000', 1], // the decimal point of a quantity
  ])('%j reads as %d', (text, n) => {
    expect(parseQuantity(text)).toBe(n);
  });

  it.each([
    [0.25, '0,25'],
    [250, '250'],
    [1.5, '1,5'],
    [-0.125, '-0,125'],
  ])('%d shows as %s', (n, text) => {
    expect(formatQuantity(n)).toBe(text);
  });
});

describe('loyalty points typed by hand', () => {
  it.each([
    ['12', 12],
    ['12.6', 13],
    ['12.5', 13], // halves up
    [' 150 ', 150],
    ['', 0],
    ['12,6', 13], // a decimal comma as in every other field
    ['1.200,4', 1200],
    ['-5', 0],
    ['1e3', 0],
    ['abc', 0],
  ])('%j sends %i', (text, points) => {
    expect(parsePoints(text)).toBe(points);
  });
});

describe('table count field', () => {
  it.each([
    ['250', 200],
    ['', 0],
    ['1a2', 12],
    ['007', 7],
    ['-3', 3],
    ['99999999999999999999999', 200],
  ])('%j keeps %i', (text, n) => {
    expect(tableCountOf(text)).toBe(n);
  });
});

describe('short dates of the back office (Europe/Berlin)', () => {
  it.each([
    ['2026-12-14T18:49:00Z', '14.12.26', '14.12., 19:49'],
    ['2026-01-05T23:30:00Z', '06.01.26', '06.01., 00:30'], // next local day
    ['2009-07-01T08:05:00Z', '01.07.09', '01.07., 10:05'],
  ])('%s', (instant, date, dayTime) => {
    expect(formatShortDate(instant)).toBe(date);
    expect(formatDayTime(instant)).toBe(dayTime);
  });
});

describe('the one rule for typed numbers', () => {
  it.each([
    ['12', null],
    ['-2', null],
    ['+3,5', null],
    [' 0.25 ', null],
    ['007', null],
    ['', null],
    ['   ', null],
    ['2,5O', '2,5O'],
    ['abc', 'abc'],
    ['zehn', 'zehn'],
    ['1.234,56', null], // German thousands points before the comma
    ['-12.345.678,9', null],
    ['1.234', null], // a point without a comma: the decimal sign
    ['1.234.567', '1.234.567'],
    ['1.23,45', '1.23,45'],
    ['1234.567,00', '1234.567,00'],
    ['1.234,', '1.234,'],
    ['1,234.56', '1,234.56'], // the English order is no German number
    ['1,2,3', '1,2,3'],
    ['1e3', '1e3'],
    ['0x10', '0x10'],
    ['Infinity', 'Infinity'],
    ['NaN', 'NaN'],
    ['5,', '5,'],
    [',5', ',5'],
    ['-', '-'],
    ['+-1', '+-1'],
    ['1 000', '1 000'],
    ['  12 P ', '12 P'], // the refusal quotes the trimmed text
  ])('%j refused as %j', (text, shown) => {
    expect(refusedNumber(text)).toBe(shown === null ? null : `Keine gültige Zahl: „${shown}“.`);
  });

  it('names the first of several texts that breaks the rule, blanks passing', () => {
    expect(refusedNumber('', '5', 'x', 'y')).toBe('Keine gültige Zahl: „x“.');
    expect(refusedNumber('', ' ', '1,5')).toBeNull();
  });

  it('reads a field that waits for a readable value only when the text keeps the rule', () => {
    expect(strictly('1e3', parseMoney, 0)).toBe(0); // the plain reading would give 100000
    expect(strictly('12,50', parseMoney, 0)).toBe(1250);
    expect(strictly('0x10', parseQuantity, NaN)).toBeNaN();
    expect(strictly('0,5', parseQuantity, NaN)).toBe(0.5);
  });
});
