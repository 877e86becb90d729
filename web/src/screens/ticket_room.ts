// The ticket's room in the window: its head and foot (the pay buttons, "Kunde zuordnen",
// "Bon leeren") always fit, and its lines scroll inside it when there are more than the
// rest of the room holds. The till starting in the window's upper half (no box open
// above it), the whole ticket fits below the till's top without scrolling the page;
// with boxes pushing the till further down it fits the window once the page is scrolled
// to the till, where the ticket stays (sticky) as the page scrolls on.

import { useLayoutEffect, type RefObject } from 'react';

// The ticket's sticky place and the margin kept under it, as in the style sheet.
const STICKY_TOP = 16;
const BELOW = 16;
// The lines keep room for two lines, however small the window.
const LINES_MIN = 80;

// The height the lines may take: `tillTop` is where the till starts on the page,
// `around` the ticket's height without its lines.
export function linesRoom(tillTop: number, windowHeight: number, around: number): number {
  const top = tillTop <= windowHeight / 2 ? tillTop : STICKY_TOP;
  return Math.max(LINES_MIN, Math.floor(windowHeight - top - BELOW - around));
}

function fit(bon: HTMLElement | null, lines: HTMLElement | null): void {
  if (!bon || !lines || !bon.parentElement) return;
  const tillTop = bon.parentElement.getBoundingClientRect().top + window.scrollY;
  const around = bon.offsetHeight - lines.offsetHeight;
  const max = `${linesRoom(tillTop, window.innerHeight, around)}px`;
  if (lines.style.maxHeight !== max) lines.style.maxHeight = max;
}

export function useTicketRoom(
  bon: RefObject<HTMLElement | null>,
  lines: RefObject<HTMLElement | null>,
): void {
  // Every render: lines added or a pad opened.
  useLayoutEffect(() => fit(bon.current, lines.current));
  // What changes without a render of the ticket: the window's size, boxes and lines
  // above the till, the header's rows.
  useLayoutEffect(() => {
    let frame = 0;
    const later = () => {
      if (frame === 0)
        frame = requestAnimationFrame(() => {
          frame = 0;
          fit(bon.current, lines.current);
        });
    };
    const observer = new ResizeObserver(later);
    observer.observe(document.body);
    if (bon.current) observer.observe(bon.current);
    window.addEventListener('resize', later);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', later);
      cancelAnimationFrame(frame);
    };
  }, [bon, lines]);
}
