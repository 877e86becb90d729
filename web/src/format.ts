// Money and time as the screens show them. Amounts are integer cents everywhere;
// formatting works on integers so that no float rounding can shift a cent.

const NBSP = '\u00a0';

// The one rule for every typed number: after trimming, an optional sign, digits,
// and at most one comma or point followed by digits; or the German form with
// thousands points, which needs the comma ("1.234,50", "12.345.678,00"). No
// exponent, no hex, no "Infinity". A point without a comma stays the decimal sign.
const NUMBER_TEXT = /^[+-]?\d+(?:[.,]\d+)?$/;
const GROUPED_TEXT = /^([+-]?[1-9]\d{0,2})((?:\.\d{3})+)(,\d+)$/;

// The text with the thousands points of the German form taken out; any other
// text comes back unchanged, so each reader keeps its own reading of it.
export function ungrouped(text: string): string {
  const m = GROUPED_TEXT.exec(text.trim());
  return m ? `${m[1]}${m[2].replaceAll('.', '')}${m[3]}` : text;
}

export function isNumberText(text: string): boolean {
  const trimmed = text.trim();
  return NUMBER_TEXT.test(trimmed) || GROUPED_TEXT.test(trimmed);
}

// The refusal of the first text that is neither blank nor a number, or null
// when every text may go through. Blank texts keep each field's own meaning.
export function refusedNumber(...texts: string[]): string | null {
  for (const text of texts) {
    const trimmed = text.trim();
    if (trimmed !== '' && !isNumberText(trimmed)) return `Keine gültige Zahl: „${trimmed}“.`;
  }
  return null;
}

// For fields whose button waits for a readable value: a text that breaks the
// rule reads as `otherwise` whatever the field's own reading would make of it.
export function strictly<T>(text: string, read: (t: string) => T, otherwise: T): T {
  return isNumberText(text) ? read(text) : otherwise;
}

function splitCents(cents: number): { sign: string; euros: number; rest: string } {
  const c = Math.trunc(cents);
  const abs = Math.abs(c);
  return {
    sign: c < 0 ? '-' : '',
    euros: Math.floor(abs / 100),
    rest: String(abs % 100).padStart(2, '0'),
  };
}

// Whole euros with the German thousands point: 1234567 → "1.234.567".
export function groupThousands(euros: number): string {
  return String(euros).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

// "1.234,56 €" with a no-break space before the sign.
export function formatMoney(cents: number): string {
  const { sign, euros, rest } = splitCents(cents);
  return `${sign}${groupThousands(euros)},${rest}${NBSP}€`;
}

// "12,50": prefills fields and placeholders, so no grouping and no currency sign.
export function moneyInputText(cents: number): string {
  const { sign, euros, rest } = splitCents(cents);
  return `${sign}${euros},${rest}`;
}

// Reads what a cashier typed. Thousands points go first ("1.234,56" is 1234,56),
// then the first comma is the decimal separator; anything negative gives 0. The
// float product is rounded as is: "1,005" gives 100.
export function parseMoney(text: string): number {
  const trimmed = ungrouped(text).replace(',', '.').trim();
  if (trimmed === '') return 0;
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return 0;
  const cents = Math.round(value * 100);
  if (!Number.isSafeInteger(cents) || cents <= 0) return 0;
  return cents;
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

function localDate(rfc3339: string): Date | null {
  const d = new Date(rfc3339);
  return Number.isNaN(d.getTime()) ? null : d;
}

// "09:05" in local time; an unreadable instant is shown as it came.
export function formatTime(rfc3339: string): string {
  const d = localDate(rfc3339);
  if (!d) return rfc3339;
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

// "5.1.2026, 09:05:03" in local time; an unreadable instant is shown as it came.
export function formatDateTime(rfc3339: string): string {
  const d = localDate(rfc3339);
  if (!d) return rfc3339;
  const date = `${d.getDate()}.${d.getMonth() + 1}.${d.getFullYear()}`;
  return `${date}, ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

const MINUS_SIGN = '\u2212';

function readNumber(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

// Price differences of options may be negative, typed with "-" or with the
// typographic minus. The sign is taken from the start and applied last.
export function parseSignedCents(text: string): number {
  const trimmed = text.trim();
  const negative = trimmed.startsWith('-') || trimmed.startsWith(MINUS_SIGN);
  const plain = ungrouped(text.replace(MINUS_SIGN, '-')).replace(',', '.').replace('-', '');
  const magnitude = Math.round(readNumber(plain) * 100);
  if (!Number.isSafeInteger(magnitude)) return 0;
  return negative && magnitude !== 0 ? -magnitude : magnitude;
}

// "+0,50 €", "−2,00 €" (typographic minus), "" for no difference.
export function signedCentsText(cents: number): string {
  if (cents === 0) return '';
  return `${cents > 0 ? '+' : MINUS_SIGN}${moneyInputText(Math.abs(cents))} €`;
}

// Amounts of goods: a decimal comma is fine, the sign stays, nothing is rounded.
export function parseQuantity(text: string): number {
  return readNumber(ungrouped(text).replace(',', '.'));
}

// The shortest decimal form with a decimal comma: 0.25 shows as 0,25.
export function formatQuantity(n: number): string {
  return String(n).replace('.', ',');
}

// Loyalty points typed by hand, read by the one number rule (a decimal comma
// included) and rounded to whole points; below zero or blank gives 0.
export function parsePoints(text: string): number {
  if (!isNumberText(text)) return 0;
  const points = Math.round(Number(ungrouped(text).trim().replace(',', '.')));
  return points > 0 && Number.isSafeInteger(points) ? points : 0;
}

// The table count field keeps digits only and stays within 0 to 200.
export function tableCountOf(text: string): number {
  const digits = text.replace(/[^0-9]/g, '');
  if (digits === '') return 0;
  return Math.min(200, Number(digits));
}

// "14.12.26" in local time; an unreadable instant is shown as it came.
export function formatShortDate(rfc3339: string): string {
  const d = localDate(rfc3339);
  if (!d) return rfc3339;
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${two(d.getFullYear() % 100)}`;
}

// "14.12., 19:49" in local time; an unreadable instant is shown as it came.
export function formatDayTime(rfc3339: string): string {
  const d = localDate(rfc3339);
  if (!d) return rfc3339;
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}., ${two(d.getHours())}:${two(d.getMinutes())}`;
}
