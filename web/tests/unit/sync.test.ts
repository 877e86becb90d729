import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  POLL_INTERVAL_MS,
  backgroundPush,
  guestFetch,
  pushSoon,
  runSync,
  startPoll,
  uploadBadge,
  type Frame,
} from '../../src/sync';
import { fakeCall, type Scripted } from './fake_call';

// A frame whose every effect lands in one ordered log.
function frame(script: Record<string, Scripted>, refreshFails = false) {
  const log: string[] = [];
  const call = fakeCall(script);
  const logged = (async (cmd: string, args?: Record<string, unknown>) => {
    log.push(cmd);
    return call(cmd, args);
  }) as Frame['call'];
  const f: Frame = {
    call: logged,
    refresh: async () => {
      log.push('refresh');
      if (refreshFails) throw 'refresh kaputt';
    },
    setBusy: (b) => log.push(`busy:${b}`),
    setInfo: (t) => log.push(`info:${t}`),
    setError: (t) => log.push(`error:${t}`),
  };
  return { f, log };
}

type SyncCase = { name: string; script: Record<string, Scripted>; visible: boolean; log: string[] };
type PushCase = { paired: boolean; script: Record<string, Scripted>; log: string[] };

describe('sync', () => {
  it.each<SyncCase>([
    {
      name: 'visible, records acknowledged',
      script: { sync_now: { ok: {} }, push_pending: { ok: 3 } },
      visible: true,
      log: [
        'busy:true',
        'error:null',
        'info:null',
        'sync_now',
        'push_pending',
        'info:3 Änderung(en) übertragen.',
        'refresh',
        'busy:false',
      ],
    },
    {
      name: 'visible, nothing to upload',
      script: { sync_now: { ok: {} }, push_pending: { ok: 0 } },
      visible: true,
      log: [
        'busy:true',
        'error:null',
        'info:null',
        'sync_now',
        'push_pending',
        'info:Alles aktuell.',
        'refresh',
        'busy:false',
      ],
    },
    {
      name: 'visible, failing pull: its text, no push, still a refresh',
      script: { sync_now: { err: 'Keine Verbindung zur Cloud: timeout' }, push_pending: { ok: 1 } },
      visible: true,
      log: [
        'busy:true',
        'error:null',
        'info:null',
        'sync_now',
        'error:Keine Verbindung zur Cloud: timeout',
        'refresh',
        'busy:false',
      ],
    },
    {
      name: 'visible, failing push',
      script: { sync_now: { ok: {} }, push_pending: { err: 'Upload fehlgeschlagen' } },
      visible: true,
      log: [
        'busy:true',
        'error:null',
        'info:null',
        'sync_now',
        'push_pending',
        'error:Upload fehlgeschlagen',
        'refresh',
        'busy:false',
      ],
    },
    {
      name: 'silent, failing pull: no line touched',
      script: { sync_now: { err: 'x' } },
      visible: false,
      log: ['busy:true', 'sync_now', 'refresh', 'busy:false'],
    },
    {
      name: 'silent, success: no line touched',
      script: { sync_now: { ok: {} }, push_pending: { ok: 5 } },
      visible: false,
      log: ['busy:true', 'sync_now', 'push_pending', 'refresh', 'busy:false'],
    },
  ])('$name', async ({ script, visible, log: expected }) => {
    const { f, log } = frame(script);
    await expect(runSync(f, visible)).resolves.toBeNull();
    expect(log).toEqual(expected);
  });

  it('clears busy and answers the refresh failure without showing it', async () => {
    const { f, log } = frame({ sync_now: { ok: {} }, push_pending: { ok: 0 } }, true);
    await expect(runSync(f, true)).resolves.toBe('refresh kaputt');
    expect(log.at(-1)).toBe('busy:false');
    expect(log).not.toContain('error:refresh kaputt');
  });
});

describe('background push', () => {
  it.each<PushCase>([
    { paired: false, script: { push_pending: { ok: 1 } }, log: [] },
    { paired: true, script: { push_pending: { ok: 1 } }, log: ['push_pending', 'refresh'] },
    { paired: true, script: { push_pending: { err: 'offline' } }, log: ['push_pending'] },
  ])('paired=$paired $script', async ({ paired, script, log: expected }) => {
    const { f, log } = frame(script);
    backgroundPush(f.call, f.refresh, paired);
    await vi.waitFor(() => expect(log).toEqual(expected));
    await new Promise((r) => setTimeout(r, 5));
    expect(log).toEqual(expected);
  });
});

describe('guest fetch', () => {
  it('fills the three lists from their answers', async () => {
    const got: Record<string, unknown> = {};
    await guestFetch(
      fakeCall({
        guest_orders_fetch: { ok: { orders: [{ id: 'o1' }], total: 1 } },
        guest_jobs: { ok: [{ id: 'j1' }] },
        reservations_fetch: { ok: { reservations: [{ id: 'r1', status: 'seated' }] } },
      }),
      {
        orders: (v) => (got.orders = v),
        jobs: (v) => (got.jobs = v),
        reservations: (v) => (got.reservations = v),
      },
    );
    expect(got).toEqual({
      orders: [{ id: 'o1' }],
      jobs: [{ id: 'j1' }],
      reservations: [{ id: 'r1', status: 'seated' }],
    });
  });

  it('takes absent lists as empty and keeps a list whose call failed', async () => {
    const got: Record<string, unknown> = {};
    const call = fakeCall({
      guest_orders_fetch: { ok: {} },
      guest_jobs: { err: 'Keine Verbindung' },
      reservations_fetch: { ok: { other: 1 } },
    });
    await guestFetch(call, {
      orders: (v) => (got.orders = v),
      jobs: (v) => (got.jobs = v),
      reservations: (v) => (got.reservations = v),
    });
    expect(got).toEqual({ orders: [], reservations: [] });
    expect(call.names()).toEqual(['guest_orders_fetch', 'guest_jobs', 'reservations_fetch']);
  });
});

describe('poll', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('fetches guests at once, then uploads and fetches every 30 s until stopped', async () => {
    vi.useFakeTimers();
    const log: string[] = [];
    let pushOk = true;
    const call = fakeCall({ push_pending: () => (pushOk ? 0 : Promise.reject('offline')) });
    const logged = (async (cmd: string) => {
      log.push(cmd);
      return call(cmd);
    }) as Frame['call'];
    const stop = startPoll(
      logged,
      async () => void log.push('refresh'),
      async () => void log.push('guests'),
    );
    expect(log).toEqual(['guests']);

    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    expect(log).toEqual(['guests']);
    await vi.advanceTimersByTimeAsync(1);
    expect(log).toEqual(['guests', 'push_pending', 'guests', 'refresh']);

    pushOk = false; // a failing upload brings no refresh and no error
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(log.slice(4)).toEqual(['push_pending', 'guests']);

    stop();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(log).toHaveLength(6);
  });
});

// A back end whose uploads answer only when the test says so, and which
// remembers how many were ever under way at the same time.
function heldUploads() {
  const log: string[] = [];
  const waiting: { settle(ok: boolean, n: number): void }[] = [];
  let inFlight = 0;
  let mostInFlight = 0;
  const call = (async (cmd: string) => {
    log.push(cmd);
    if (cmd !== 'push_pending') return undefined;
    inFlight++;
    mostInFlight = Math.max(mostInFlight, inFlight);
    return new Promise((resolve, reject) =>
      waiting.push({
        settle: (ok, n) => {
          inFlight--;
          if (ok) resolve(n);
          else reject('Keine Verbindung zur Cloud: Timeout was reached');
        },
      }),
    );
  }) as Frame['call'];
  return {
    call,
    log,
    pushes: () => log.filter((c) => c === 'push_pending').length,
    mostInFlight: () => mostInFlight,
    // Answers the oldest upload still waiting.
    async answer(n: number, ok = true) {
      const next = waiting.shift();
      if (!next) throw new Error('no upload is waiting');
      next.settle(ok, n);
      // Let the answer travel through its promise chains (works under fake timers too).
      for (let i = 0; i < 10; i++) await Promise.resolve();
    },
  };
}

describe('upload badge', () => {
  it.each([
    { paired: false, pending: 3, badge: null },
    { paired: true, pending: undefined, badge: null }, // the register state has not arrived yet
    { paired: true, pending: 0, badge: { className: 'badge ok', text: 'synchron' } },
    {
      paired: true,
      pending: 1,
      badge: { className: 'badge wait', text: '1 wartet', title: 'Bons warten auf Übertragung' },
    },
    {
      paired: true,
      pending: 12,
      badge: { className: 'badge wait', text: '12 wartet', title: 'Bons warten auf Übertragung' },
    },
  ])('paired=$paired pending=$pending', ({ paired, pending, badge }) => {
    expect(uploadBadge(paired, pending)).toEqual(badge);
  });
});

describe('one upload at a time', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('an upload asked for during one under way starts right after it ends, whatever its outcome', async () => {
    for (const ok of [true, false]) {
      const b = heldUploads();
      const first = pushSoon(b.call);
      first.catch(() => undefined);
      const second = pushSoon(b.call);
      expect(pushSoon(b.call)).toBe(second); // however many are asked, one follow-up
      expect(b.pushes()).toBe(1);
      await b.answer(4, ok);
      expect(b.pushes()).toBe(2);
      expect(b.mostInFlight()).toBe(1);
      // An ask once the follow-up runs queues the next one.
      const third = pushSoon(b.call);
      expect(third).not.toBe(second);
      await b.answer(5);
      await expect(second).resolves.toBe(5);
      expect(b.pushes()).toBe(3);
      await b.answer(0);
      await expect(third).resolves.toBe(0);
    }
  });

  it('keeps pushes of different bridges apart', () => {
    const a = heldUploads();
    const b = heldUploads();
    void pushSoon(a.call);
    void pushSoon(b.call);
    expect(a.pushes() + b.pushes()).toBe(2);
  });

  it('a sale booked during a running upload is uploaded when that one ends, not at the next tick', async () => {
    vi.useFakeTimers();
    const b = heldUploads();
    const refreshes: string[] = [];
    const refresh = async () => void refreshes.push('refresh');
    const stop = startPoll(b.call, refresh, async () => undefined);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(b.pushes()).toBe(1);
    backgroundPush(b.call, refresh, true); // the booking lands while the tick's upload runs
    await b.answer(0);
    expect(b.pushes()).toBe(2); // no timer has run since
    await b.answer(1);
    expect(refreshes).toEqual(['refresh', 'refresh']);
    stop();
  });

  it('a sync waits for the upload under way and answers the count of its own', async () => {
    const b = heldUploads();
    const background = pushSoon(b.call);
    const mine = pushSoon(b.call);
    await Promise.resolve();
    expect(b.pushes()).toBe(1);
    // A background upload arriving meanwhile shares the sync's, which covers it.
    expect(pushSoon(b.call)).toBe(mine);

    background.catch(() => undefined);
    await b.answer(0, false); // the earlier one failing does not stop the sync's
    expect(b.pushes()).toBe(2);
    await b.answer(7);
    await expect(mine).resolves.toBe(7);
    expect(b.mostInFlight()).toBe(1);
  });

  it('a stalled upload keeps the poll, the uploads after bookings and a visible sync from stacking up', async () => {
    vi.useFakeTimers();
    const b = heldUploads();
    const refreshes: string[] = [];
    const stop = startPoll(
      b.call,
      async () => void refreshes.push('refresh'),
      async () => void b.log.push('guests'),
    );
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(b.pushes()).toBe(1);

    // The cloud does not answer: ten more ticks and two bookings send nothing new
    // (they share one follow-up), while the guest fetch goes on every tick.
    backgroundPush(b.call, async () => void refreshes.push('refresh'), true);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 10);
    backgroundPush(b.call, async () => void refreshes.push('refresh'), true);
    expect(b.pushes()).toBe(1);
    expect(b.log.filter((c) => c === 'guests')).toHaveLength(12);

    const f: Frame = {
      call: b.call,
      refresh: async () => void refreshes.push('refresh'),
      setBusy: () => undefined,
      setInfo: (t) => void (t && b.log.push(`info:${t}`)),
      setError: (t) => void (t && b.log.push(`error:${t}`)),
    };
    const sync = runSync(f, true);
    await vi.advanceTimersByTimeAsync(0);
    expect(b.pushes()).toBe(1);

    await b.answer(3);
    expect(refreshes).toEqual(['refresh']); // the poll's upload went through
    expect(b.pushes()).toBe(2); // the one follow-up, which the sync shares
    await b.answer(2);
    await sync;
    expect(b.log).toContain('info:2 Änderung(en) übertragen.');
    expect(b.mostInFlight()).toBe(1);

    // With nothing under way the next tick uploads again.
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(b.pushes()).toBe(3);
    stop();
  });
});
