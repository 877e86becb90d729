import { describe, expect, it } from 'vitest';
import { changedLine, linesRoom, rowScroll, stickyTop } from '../../src/screens/ticket_room';

describe("the ticket's lines get the room the window leaves them", () => {
  it.each([
    // till top in the window, window height, ticket without lines, room for the lines
    // at the page's top: the whole ticket below the till's top, 8 kept under it
    [99, 640, 365, 168, 'small window, with a customer'],
    [99, 640, 410, 123, 'small window, with a customer and a discount'],
    [99, 820, 410, 303, 'large window'],
    // never less than two lines: the ticket then grows past its room
    [99, 640, 520, 80, 'small window, a pad open'],
    // the page scrolled: the till's top came up, the room with it, down to the ticket's
    // sticky place; further scrolling frees nothing more
    [40, 640, 410, 182, 'scrolled part of the way'],
    [16, 640, 410, 206, 'scrolled to the till'],
    [-900, 640, 410, 206, 'scrolled far past the till'],
    // a box above pushes the till down: little room until the page is scrolled to it
    [400, 640, 300, 80, 'box open, at the page top'],
  ])('till at %i in %i, %i around the lines: %i (%s)', (top, height, around, room) => {
    expect(linesRoom(top, height, around)).toBe(room);
  });
});

describe('where the ticket sticks', () => {
  it.each([
    [640, 500, 16, 'fits: its usual place'],
    [640, 616, 16, 'fits exactly'],
    [640, 700, -68, 'taller than the window: the foot stays in it'],
    [820, 900, -88, 'large window, taller still'],
  ])('window %i, ticket %i: %i (%s)', (height, ticket, top) => {
    expect(stickyTop(height, ticket)).toBe(top);
  });
});

describe('the line that changed comes into view inside the lines', () => {
  const box = { top: 100, bottom: 300 };
  it.each([
    ['shows whole: no scroll', { top: 140, bottom: 176 }, 0],
    ['below the visible part', { top: 320, bottom: 356 }, 56],
    ['partly below', { top: 280, bottom: 316 }, 16],
    ['above it', { top: 40, bottom: 76 }, -60],
  ])('%s', (_what, row, delta) => {
    expect(rowScroll(row, box)).toBe(delta);
  });
});

describe('the line that changed since the last render', () => {
  const before = new Map([
    ['espresso|', 1],
    ['tee|', 2],
  ]);
  const line = (key: string, qty: number) => ({ key, qty });
  it.each([
    ['nothing changed', before, [line('espresso|', 1), line('tee|', 2)], null],
    [
      'a line added',
      before,
      [line('espresso|', 1), line('tee|', 2), line('wasser|', 1)],
      'wasser|',
    ],
    ['a quantity up', before, [line('espresso|', 2), line('tee|', 2)], 'espresso|'],
    ['a quantity down', before, [line('espresso|', 1), line('tee|', 1)], 'tee|'],
    ['a line taken off', before, [line('tee|', 2)], null],
    ['the first render: the last line', new Map(), [line('espresso|', 1), line('tee|', 2)], 'tee|'],
  ])('%s', (_what, seen, lines, key) => {
    expect(changedLine(seen, lines)).toBe(key);
  });
});
