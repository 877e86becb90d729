// Bringing things into the window without pulling the page away from where the
// user works. A message line comes into view when its text is written; while a
// work spot is registered (the split's pay buttons), that spot stays in the
// window: the page scrolls toward the line only as far as the spot allows.

import { useLayoutEffect, type RefObject } from 'react';

let workSpot: HTMLElement | null = null;

// Registers the element as the work spot while it is mounted.
export function useWorkSpot(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const el = ref.current;
    workSpot = el;
    return () => {
      if (workSpot === el) workSpot = null;
    };
  }, [ref]);
}

// The scroll (in pixels, down positive) that brings `r` into a window of the given
// height with the least movement; 0 when it is inside already. A box taller than
// the window shows its top.
export function scrollToShow(r: { top: number; bottom: number }, height: number): number {
  if (r.top < 0) return r.top;
  if (r.bottom > height) return Math.min(r.bottom - height, r.top);
  return 0;
}

// Cuts a scroll so that a spot that is in the window stays in it.
export function keepingSpot(delta: number, spot: { top: number; bottom: number } | null, height: number): number {
  if (!spot || spot.bottom <= 0 || spot.top >= height) return delta;
  if (delta < 0) return Math.min(0, Math.max(delta, spot.bottom - height));
  return Math.max(0, Math.min(delta, spot.top));
}

// Brings a message line into the window (the whole window, wherever the line sits).
export function revealLine(el: HTMLElement): void {
  const height = window.innerHeight;
  const delta = scrollToShow(el.getBoundingClientRect(), height);
  if (delta === 0) return;
  const spot = workSpot?.isConnected ? workSpot.getBoundingClientRect() : null;
  if (spot === null) {
    // Also reaches a line inside a scrolling box of its own.
    el.scrollIntoView({ block: 'nearest' });
    return;
  }
  window.scrollBy(0, keepingSpot(delta, spot, height));
}

// Brings the element wholly into the window with the least movement.
export function revealWhole(el: HTMLElement): void {
  const delta = scrollToShow(el.getBoundingClientRect(), window.innerHeight);
  if (delta !== 0) window.scrollBy(0, delta);
}
