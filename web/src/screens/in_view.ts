// Bringing things into the window without pulling the page away from where the
// user works. A message line comes into view when its text is written. While the
// user works in a registered work area (the cash, voucher or split pad, whose pay
// buttons are its spot), the spot stays in the window as well: the page shows both when they fit,
// else the spot and as much toward the line as the spot allows.

import { useLayoutEffect, type RefObject } from 'react';

type Box = { top: number; bottom: number };

let workArea: HTMLElement | null = null;
let lastTouched: EventTarget | null = null;

// Where the user last tapped or typed: the work area counts only while that lies in it.
if (typeof document !== 'undefined') {
  const touched = (e: Event) => (lastTouched = e.target);
  document.addEventListener('pointerdown', touched, true);
  document.addEventListener('keydown', touched, true);
}

// Registers the element as the work area while it is mounted; its `.pay` row is the spot.
export function useWorkArea(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const el = ref.current;
    workArea = el;
    return () => {
      if (workArea === el) workArea = null;
    };
  }, [ref]);
}

function activeSpot(): HTMLElement | null {
  if (!workArea?.isConnected || !(lastTouched instanceof Node) || !workArea.contains(lastTouched))
    return null;
  return workArea.querySelector<HTMLElement>('.pay');
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

// The scroll (in pixels, down positive) that brings a box into a window of the given
// height with the least movement; 0 when it is inside already. A box taller than
// the window shows its top.
export function scrollToShow(r: Box, height: number): number {
  if (r.top < 0) return r.top;
  if (r.bottom > height) return Math.min(r.bottom - height, r.top);
  return 0;
}

// The least scroll that shows both the line and the spot; when they do not fit
// together, the spot stays in the window and the page moves toward the line as
// far as the spot allows.
export function showingBoth(line: Box, spot: Box, height: number): number {
  const lo = Math.max(line.bottom, spot.bottom) - height;
  const hi = Math.min(line.top, spot.top);
  if (lo <= hi) return clamp(0, lo, hi);
  const spotLo = Math.min(spot.bottom - height, spot.top);
  return clamp(scrollToShow(line, height), spotLo, Math.max(spotLo, spot.top));
}

// Brings a message line into the window (the whole window, wherever the line sits).
export function revealLine(el: HTMLElement): void {
  const height = window.innerHeight;
  const line = el.getBoundingClientRect();
  const spot = activeSpot();
  if (spot === null) {
    // scrollIntoView also reaches a line inside a scrolling box of its own.
    if (scrollToShow(line, height) !== 0) el.scrollIntoView({ block: 'nearest' });
    return;
  }
  const delta = showingBoth(line, spot.getBoundingClientRect(), height);
  if (delta !== 0) window.scrollBy(0, delta);
}
