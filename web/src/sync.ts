// Work with the cloud that the page drives: the back end has no timers, so the
// page pulls, pushes and fetches guest orders itself. Only the visible sync
// ever writes the message lines; background work stays silent.

import { errorText, type CallFn } from './bridge';
import type { GuestJob, GuestOrder, Reservation } from './types';

export const POLL_INTERVAL_MS = 30_000;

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
    const acknowledged = await f.call('push_pending');
    if (visible) f.setInfo(acknowledged > 0 ? `${acknowledged} Änderung(en) übertragen.` : 'Alles aktuell.');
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
export function backgroundPush(call: CallFn, refresh: () => Promise<void>, wasPaired: boolean): void {
  if (!wasPaired) return;
  call('push_pending')
    .then(() => refresh())
    .catch(() => undefined);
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
// other and ignore the busy flag. Answers the function that stops it.
export function startPoll(call: CallFn, refresh: () => Promise<void>, fetchGuests: () => Promise<void>): () => void {
  void fetchGuests();
  const timer = setInterval(() => {
    call('push_pending')
      .then(() => refresh())
      .catch(() => undefined);
    void fetchGuests();
  }, POLL_INTERVAL_MS);
  return () => clearInterval(timer);
}
