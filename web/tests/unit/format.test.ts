import { describe, expect, it } from 'vitest';
import { formatDateTime, formatMoney, formatTime, moneyInputText, parseMoney } from '../../src/format';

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
    ['1.234,56', 0], // a thousands point makes it no number
    ['1,2,3', 0],
    ['Infinity', 0],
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
