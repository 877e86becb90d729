// Work with the cloud that the page drives: the back end has no timers, so the
// page pulls, pushes and fetches guest orders itself. Only the visible sync
// ever writes the message lines; background work stays silent.

import { errorText, type CallFn } from './bridge';
import type { GuestJob, GuestOrder, Reservation } from './types';

export const POLL_INTERVAL_MS = 30_000;

// The header's upload badge: shown only while paired, and only once the
// register state has told how many records wait (none yet is not "synchron").
export type UploadBadge = { className: string; text: string; title?: string };

export function uploadBadge(paired: boolean, pending: number | undefined): UploadBadge | null {
  if (!paired || pending === undefined) return null;
  if (pending > 0)
    return {
      className: 'badge wait',
      text: `${pending} wartet`,
      title: 'Bons warten auf Übertragung',
    };
  return { className: 'badge ok', text: 'synchron' };
}

// One upload at a time per bridge. A cloud that accepts and answers late holds
// a push for up to a minute; overlapping runs would send the same records
// again and pile up behind it. An upload asked for while one runs is not
// dropped, or a sale would wait for the next poll: it starts right after the
// running one ends, and every ask made before it starts shares it, since it
// sends whatever is pending by then.
const running = new WeakMap<CallFn, Promise<number>>();
const waiting = new WeakMap<CallFn, Promise<number>>();

function startPush(call: CallFn, after?: Promise<unknown>): Promise<number> {
  const push = after ? after.then(() => call('push_pending')) : call('push_pending');
  running.set(call, push);
  const done = () => {
    if (running.get(call) === push) running.delete(call);
  };
  push.then(done, done);
  return push;
}

// An upload now, or the one follow-up after the upload under way; `shared`
// when an earlier ask already queued that follow-up.
function askPush(call: CallFn): { push: Promise<number>; shared: boolean } {
  const queued = waiting.get(call);
  if (queued) return { push: queued, shared: true };
  const current = running.get(call);
  if (!current) return { push: startPush(call), shared: false };
  const ended = current.then(
    () => void waiting.delete(call),
    () => void waiting.delete(call),
  );
  const next = startPush(call, ended);
  waiting.set(call, next);
  return { push: next, shared: false };
}

// Its answer counts the records that this upload sent itself.
export function pushSoon(call: CallFn): Promise<number> {
  return askPush(call).push;
}

// A silent upload with a refresh after it; an ask that shares a queued
// follow-up leaves the refresh to the ask that queued it.
function pushQuietly(call: CallFn, refresh: () => Promise<void>): void {
  const { push, shared } = askPush(call);
  if (!shared) push.then(() => refresh()).catch(() => undefined);
}

export type Frame = {
  call: CallFn;
  refresh(): Promise<void>;
  setBusy(busy: boolean): void;
  setInfo(text: string | null): void;
  setError(text: string | null): void;
};

// Pull, push, refresh. Answers the error text of the closing refresh (or null)
// so that a pairing can show it; the sync itself never shows that failure.
export async function runSync(f: Frame, visible: boolean): Promise<string | null> {
  f.setBusy(true);
  if (visible) {
    f.setError(null);
    f.setInfo(null);
  }
  try {
    await f.call('sync_now');
    const acknowledged = await pushSoon(f.call);
    if (visible)
      f.setInfo(acknowledged > 0 ? `${acknowledged} Änderung(en) übertragen.` : 'Alles aktuell.');
  } catch (e) {
    if (visible) f.setError(errorText(e));
  }
  let refreshError: string | null = null;
  try {
    await f.refresh();
  } catch (e) {
    refreshError = errorText(e);
  }
  f.setBusy(false);
  return refreshError;
}

// Upload after a booking-like action, without waiting and without a word on failure.
export function backgroundPush(
  call: CallFn,
  refresh: () => Promise<void>,
  wasPaired: boolean,
): void {
  if (!wasPaired) return;
  pushQuietly(call, refresh);
}

export type GuestSink = {
  orders(v: GuestOrder[]): void;
  jobs(v: GuestJob[]): void;
  reservations(v: Reservation[]): void;
};

// Three calls in a row; a failing one leaves its list as it was. Never rejects.
export async function guestFetch(call: CallFn, sink: GuestSink): Promise<void> {
  try {
    const answer = await call('guest_orders_fetch');
    sink.orders(Array.isArray(answer?.orders) ? answer.orders : []);
  } catch {
    // The poll retries on its next tick.
  }
  try {
    sink.jobs(await call('guest_jobs'));
  } catch {
    // as above
  }
  try {
    const answer = await call('reservations_fetch');
    sink.reservations(Array.isArray(answer?.reservations) ? answer.reservations : []);
  } catch {
    // as above
  }
}

// While paired: one guest fetch at once, then every 30 s an upload (a refresh
// after it when it went through) and a guest fetch. Ticks never wait for each
// other and ignore the busy flag; a tick during a stalled upload shares the
// one follow-up. Answers the function that stops it.
export function startPoll(
  call: CallFn,
  refresh: () => Promise<void>,
  fetchGuests: () => Promise<void>,
): () => void {
  void fetchGuests();
  const timer = setInterval(() => {
    pushQuietly(call, refresh);
    void fetchGuests();
  }, POLL_INTERVAL_MS);
  return () => clearInterval(timer);
}
