// The ticket's room in the window: its head and foot (the pay buttons, "Kunde zuordnen",
// "Bon leeren") always fit, and its lines scroll inside it when there are more than the
// rest of the room holds. The room runs from where the ticket starts in the window (the
// till's top, or its sticky place once the page is scrolled past that) down to a small
// margin above the window's bottom: room freed by scrolling the page goes to the lines.
// A ticket taller than the window even with its least lines (a pad open in a small
// window) sticks higher, with its foot in the window and its head above it.

import { useLayoutEffect, useRef, type RefObject } from 'react';
import { scrollToShow } from './in_view';

// The ticket's sticky place and the margin kept under it, as in the style sheet.
const STICKY_TOP = 16;
const BELOW = 8;
// The lines keep room for two lines, however small the window.
const LINES_MIN = 80;

// The height the lines may take: `tillTop` is where the till starts in the window now,
// `around` the ticket's height without its lines.
export function linesRoom(tillTop: number, windowHeight: number, around: number): number {
  const top = Math.max(STICKY_TOP, tillTop);
  return Math.max(LINES_MIN, Math.floor(windowHeight - top - BELOW - around));
}

// Where the ticket sticks in a window of that height: its usual place, or higher so that
// a ticket taller than the window keeps its foot in it.
export function stickyTop(windowHeight: number, ticketHeight: number): number {
  return Math.min(STICKY_TOP, Math.floor(windowHeight - BELOW - ticketHeight));
}

function fit(bon: HTMLElement | null, lines: HTMLElement | null): void {
  if (!bon || !bon.parentElement) return;
  if (lines) {
    const tillTop = bon.parentElement.getBoundingClientRect().top;
    const around = bon.offsetHeight - lines.offsetHeight;
    const max = `${linesRoom(tillTop, window.innerHeight, around)}px`;
    if (lines.style.maxHeight !== max) lines.style.maxHeight = max;
  }
  const height = bon.offsetHeight;
  const top = stickyTop(window.innerHeight, height);
  const value = top === STICKY_TOP ? '' : `${top}px`;
  if (bon.style.top !== value) bon.style.top = value;
  // A ticket sticks only within the till: beside a short catalogue the till is kept as
  // tall as the ticket and its sticky place, so that the ticket stands there once the page
  // is scrolled to the till.
  const least = `${height + STICKY_TOP}px`;
  if (bon.parentElement.style.minHeight !== least) bon.parentElement.style.minHeight = least;
}

export function useTicketRoom(
  bon: RefObject<HTMLElement | null>,
  lines: RefObject<HTMLElement | null>,
): void {
  // Every render: lines added or a pad opened.
  useLayoutEffect(() => fit(bon.current, lines.current));
  // What changes without a render of the ticket: the window's size and scroll, boxes
  // and lines above the till, the header's rows.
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
    window.addEventListener('scroll', later, { passive: true });
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', later);
      window.removeEventListener('scroll', later);
      cancelAnimationFrame(frame);
    };
  }, [bon, lines]);
}

// The scroll (down positive) of a list that brings the row into its visible part, the
// least movement; 0 when it shows whole already.
export function rowScroll(
  row: { top: number; bottom: number },
  list: { top: number; bottom: number },
): number {
  return scrollToShow(
    { top: row.top - list.top, bottom: row.bottom - list.top },
    list.bottom - list.top,
  );
}

// The key of the line that was added or whose quantity changed since `before`; the last
// one in ticket order when several did, null when none did.
export function changedLine(
  before: ReadonlyMap<string, number>,
  lines: readonly { key: string; qty: number }[],
): string | null {
  let changed: string | null = null;
  for (const l of lines) if (before.get(l.key) !== l.qty) changed = l.key;
  return changed;
}

// The newest line in view: a line added or changed in quantity is scrolled into the
// lines' visible part (the lines only, never the page). Runs after the room is fitted.
export function useChangedLineInView(
  lines: RefObject<HTMLElement | null>,
  ticket: readonly { key: string; qty: number }[],
): void {
  const seen = useRef<Map<string, number>>(new Map());
  useLayoutEffect(() => {
    const key = changedLine(seen.current, ticket);
    seen.current = new Map(ticket.map((l) => [l.key, l.qty]));
    const list = lines.current;
    if (key === null || !list) return;
    const row = list.querySelector<HTMLElement>(`li[data-key="${CSS.escape(key)}"]`);
    if (!row) return;
    const delta = rowScroll(row.getBoundingClientRect(), list.getBoundingClientRect());
    if (delta !== 0) list.scrollTop += delta;
  }, [lines, ticket]);
}

// The pad that replaced the first view: opening it brings its pay buttons and the rest of
// the ticket under them into the window (the page scrolls; the ticket sticks as far as it
// can).
export function usePadInView(bon: RefObject<HTMLElement | null>, view: string | null): void {
  useLayoutEffect(() => {
    const ticket = bon.current;
    const spot = ticket?.lastElementChild?.querySelector<HTMLElement>('.pay');
    if (view === null || !ticket || !spot) return;
    const box = {
      top: spot.getBoundingClientRect().top,
      bottom: ticket.getBoundingClientRect().bottom,
    };
    const delta = scrollToShow(box, window.innerHeight - BELOW);
    if (delta !== 0) window.scrollBy(0, delta);
  }, [bon, view]);
}
