import { describe, expect, it } from 'vitest';
import { paperColumns, paperText } from '../../src/screens/TextWindow';

const LONG =
  '2 x Großer Milchkaffee mit Hafermilch (XL-Becher zum Mitnehmen, Karamell-Sirup extra, Haselnuss-Sirup)';

describe('the text window breaks lines as the printer does', () => {
  it('gives the paper widths their columns', () => {
    expect([paperColumns(80), paperColumns(58)]).toEqual([42, 32]);
  });

  it.each([
    // columns, text, lines shown
    [42, LONG, [LONG.slice(0, 42), LONG.slice(42, 84), LONG.slice(84)]],
    [32, LONG, [LONG.slice(0, 32), LONG.slice(32, 64), LONG.slice(64, 96), LONG.slice(96)]],
    // Exactly full lines stay whole; blank lines and leading spaces stay.
    [4, 'abcd\n\n  ef', ['abcd', '', '  ef']],
    [4, 'abcdefgh', ['abcd', 'efgh']],
    // Counted in code points: an emoji or an umlaut is one character.
    [3, 'ä😀ößü', ['ä😀ö', 'ßü']],
  ])('at %i columns', (columns, text, lines) => {
    const shown = paperText(text, columns).split('\n');
    expect(shown).toEqual(lines);
    expect(shown.every((l) => Array.from(l).length <= columns)).toBe(true);
  });
});
