import { describe, expect, it } from 'vitest';
import { scrollToShow, showingBoth } from '../../src/screens/in_view';

const H = 640;

describe('the scroll that brings a message line into the window', () => {
  it.each<[string, { top: number; bottom: number }, number]>([
    ['inside', { top: 100, bottom: 145 }, 0],
    ['above', { top: -300, bottom: -255 }, -300],
    ['below', { top: 900, bottom: 945 }, 305],
    ['partly below', { top: 620, bottom: 665 }, 25],
    ['taller than the window, below', { top: 700, bottom: 1500 }, 700],
  ])('%s', (_what, line, delta) => {
    expect(scrollToShow(line, H)).toBe(delta);
  });
});

describe('a message line and the spot where the user works, both in the window', () => {
  it.each<[string, { top: number; bottom: number }, { top: number; bottom: number }, number]>([
    ['both inside: no scroll', { top: 30, bottom: 70 }, { top: 500, bottom: 546 }, 0],
    [
      'the line pushed the spot out below: back, the line still shows',
      { top: 30, bottom: 70 },
      { top: 610, bottom: 656 },
      16,
    ],
    [
      'the line above: up as far as both fit',
      { top: -200, bottom: -160 },
      { top: 300, bottom: 346 },
      -200,
    ],
    [
      'the line far above: the spot stays at the bottom edge',
      { top: -600, bottom: -560 },
      { top: 300, bottom: 346 },
      -294,
    ],
    [
      'the line below, the spot near the top',
      { top: 700, bottom: 740 },
      { top: 200, bottom: 246 },
      100,
    ],
    [
      'the line far below: the spot stays at the top edge',
      { top: 1200, bottom: 1240 },
      { top: 200, bottom: 246 },
      200,
    ],
  ])('%s', (_what, line, spot, delta) => {
    expect(showingBoth(line, spot, H)).toBe(delta);
  });
});
