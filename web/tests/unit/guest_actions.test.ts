// The guest panels' actions where they meet the table the ticket pane works on:
// a job is never cashed onto a table, and a guest order laid on the chosen
// table's tab shows there at once.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { acceptOrder, cashJob } from '../../src/actions/guests';
import { payPick, payWhole } from '../../src/actions/till/payment';
import { useLines } from '../../src/state/lines';
import { useRegister } from '../../src/state/register';
import { useTables } from '../../src/state/tables';
import { INITIAL_PAYMENT, useTill } from '../../src/state/till';
import type { TabDetail } from '../../src/types';
import { guestJob } from './records';

type G = { webkit?: unknown };
type Answer = { ok: unknown } | { err: string };

// A window host that answers each command from the script (unscripted ones are
// refused) and records the calls with their arguments.
function installHost(script: Record<string, Answer>): string[] {
  const calls: string[] = [];
  (globalThis as G).webkit = {
    messageHandlers: {
      wk: {
        postMessage: async (text: string) => {
          const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
          calls.push(Object.keys(args).length > 0 ? `${cmd} ${JSON.stringify(args)}` : cmd);
          return JSON.stringify(script[cmd] ?? { err: `Command ${cmd} not found` });
        },
      },
    },
  };
  return calls;
}

const tab = (label: string, rounds: number): TabDetail => ({
  tab_uuid: `tab-${label}`,
  table_label: label,
  items: [],
  total_cents: 0,
  rounds,
});

const ticketLine = {
  key: 'p1|',
  itemId: 'p1',
  optionIds: [],
  label: 'Pizza',
  unitCents: 900,
  qty: 1,
  course: 1,
};

beforeEach(() => {
  useLines.setState({
    error: null,
    info: null,
    busy: false,
    panels: { ...useLines.getState().panels, jobs: true },
  });
  useTables.setState({ selected: null, tab: null, tables: null, layout: {} });
  useTill.setState({ ...INITIAL_PAYMENT, lines: [], dineIn: true });
});

afterEach(() => {
  delete (globalThis as G).webkit;
});

describe('cashing a job', () => {
  const job = guestJob({ contact_name: 'Anna', items: [{ item_id: 'p1', name: 'Pizza', qty: 2 }] });
  const REFUSAL = 'Erst den offenen Bon abschließen oder leeren — dann kassieren.';

  it.each([
    { name: 'an empty ticket without a table', lines: [], selected: null, refused: false },
    { name: 'a ticket with lines', lines: [ticketLine], selected: null, refused: true },
    { name: 'a chosen table with an empty ticket', lines: [], selected: 'Tisch 2', refused: true },
    { name: 'a chosen table and lines', lines: [ticketLine], selected: 'Tisch 2', refused: true },
  ])('with $name', ({ lines, selected, refused }) => {
    useRegister.setState({
      menu: [
        {
          id: 'c1',
          name: 'Speisen',
          items: [
            {
              id: 'p1',
              name: 'Pizza',
              price_cents: 900,
              tax_rate: 19,
              available: true,
              has_options: false,
            },
          ],
        },
      ],
    });
    useTables.setState({ selected });
    useTill.setState({ lines });
    cashJob(job);
    const till = useTill.getState();
    const screen = useLines.getState();
    if (refused) {
      expect(screen.error).toBe(REFUSAL);
      expect(till.lines).toEqual(lines);
      expect(till.cashingJob).toBeNull();
      expect(till.dineIn).toBe(true);
      expect(screen.panels.jobs).toBe(true);
      expect(screen.info).toBeNull();
    } else {
      expect(screen.error).toBeNull();
      expect(till.lines.map((l) => `${l.qty} × ${l.label}`)).toEqual(['2 × Pizza']);
      expect(till.cashingJob).toBe('j1');
      expect(till.dineIn).toBe(false);
      expect(screen.panels.jobs).toBe(false);
    }
  });
});

describe('bookings while a job is cashed', () => {
  const booking = (calls: string[]) => {
    const line = calls.find((c) => c.startsWith('book_order '));
    return line ? (JSON.parse(line.slice('book_order '.length)) as Record<string, unknown>) : null;
  };
  const SUMMARY = { client_uuid: 'u1', receipt_no: 'KASSE1-000001', total_cents: 900 };

  it.each([
    { name: 'the whole ticket', job: 'j1', pay: () => payWhole('card'), sent: 'j1' },
    { name: 'the split by positions', job: 'j1', pay: () => payPick('card'), sent: 'j1' },
    { name: 'a sale without a job', job: null, pay: () => payWhole('card'), sent: undefined },
  ])('$name passes the job id: $sent', async ({ job, pay, sent }) => {
    const calls = installHost({ book_order: { ok: SUMMARY }, guest_job_done: { ok: null } });
    useTill.setState({ lines: [ticketLine], cashingJob: job, ticketPick: { [ticketLine.key]: 1 } });
    await pay();
    const args = booking(calls);
    expect(args).not.toBeNull();
    expect(args?.guestJobId).toBe(sent);
    expect('guestJobId' in (args ?? {})).toBe(sent !== undefined);
  });
});

describe('a job paid by picks of the split by positions', () => {
  const cola = { ...ticketLine, key: 'c1|', itemId: 'c1', label: 'Cola', unitCents: 250 };
  const SUMMARY = { client_uuid: 'u1', receipt_no: 'KASSE1-000001', total_cents: 900 };

  it('stays being cashed until the last pick, which finishes it once and goes back to dine-in', async () => {
    const calls = installHost({ book_order: { ok: SUMMARY }, guest_job_done: { ok: null } });
    useTill.setState({
      lines: [ticketLine, cola],
      cashingJob: 'j1',
      dineIn: false,
      ticketPick: { 'p1|': 1 },
    });
    await payPick('cash');
    let till = useTill.getState();
    expect(till.lines.map((l) => l.label)).toEqual(['Cola']);
    expect(till.cashingJob).toBe('j1');
    expect(till.dineIn).toBe(false);
    expect(calls.filter((c) => c.startsWith('guest_job_done'))).toEqual([]);

    useTill.setState({ ticketPick: { 'c1|': 1 } });
    await payPick('card');
    till = useTill.getState();
    expect(till.lines).toEqual([]);
    expect(till.cashingJob).toBeNull();
    expect(till.dineIn).toBe(true);
    expect(calls.filter((c) => c.startsWith('guest_job_done'))).toEqual([
      'guest_job_done {"id":"j1"}',
    ]);
    // Both picks told the back end which job they cash.
    const jobs = calls
      .filter((c) => c.startsWith('book_order '))
      .map((c) => JSON.parse(c.slice(11)).guestJobId);
    expect(jobs).toEqual(['j1', 'j1']);
  });

  it('without a job finishes nothing', async () => {
    const calls = installHost({ book_order: { ok: SUMMARY } });
    useTill.setState({ lines: [ticketLine], cashingJob: null, ticketPick: { 'p1|': 1 } });
    await payPick('cash');
    expect(useTill.getState().lines).toEqual([]);
    expect(calls.filter((c) => c.startsWith('guest_job_done'))).toEqual([]);
  });
});

describe('a table order taken over', () => {
  const order = {
    id: 'q1',
    orderType: 'table',
    tableLabel: 'Tisch 2',
    items: [{ itemId: 'p1', name: 'Pizza', qty: 2 }],
  };
  const tablesState = { open_count: 1, tables: [] };
  const ACCEPT =
    'guest_order_accept {"orderId":"q1","tableLabel":"Tisch 2","lines":[{"item_id":"p1","qty":2,"option_ids":[]}]}';
  const GUEST_FETCH = ['guest_orders_fetch', 'guest_jobs', 'reservations_fetch'];
  const script = (over: Record<string, Answer> = {}): Record<string, Answer> => ({
    guest_order_accept: { ok: null },
    tables_state: { ok: tablesState },
    table_layout_get: { ok: [] },
    tab_detail: { ok: tab('Tisch 2', 2) },
    guest_orders_fetch: { ok: { orders: [] } },
    guest_jobs: { ok: [] },
    reservations_fetch: { ok: { reservations: [] } },
    ...over,
  });

  type Case = {
    name: string;
    selected: string | null;
    over: Record<string, Answer>;
    loads: string[];
    tabAfter: TabDetail | null;
    error: string | null;
    tablesFail?: boolean;
  };
  it.each<Case>([
    {
      name: 'onto the chosen table reloads its tab',
      selected: 'Tisch 2',
      over: {},
      loads: ['tab_detail {"tableLabel":"Tisch 2"}'],
      tabAfter: tab('Tisch 2', 2),
      error: null,
    },
    {
      name: 'onto another table leaves the chosen tab alone',
      selected: 'Tisch 5',
      over: {},
      loads: [],
      tabAfter: tab('Tisch 5', 1),
      error: null,
    },
    {
      name: 'without a chosen table loads no tab',
      selected: null,
      over: {},
      loads: [],
      tabAfter: null,
      error: null,
    },
    {
      name: 'whose table reload fails still shows the new round and says so',
      selected: 'Tisch 2',
      over: { tables_state: { err: 'Datenbank gesperrt' } },
      loads: ['tab_detail {"tableLabel":"Tisch 2"}'],
      tabAfter: tab('Tisch 2', 2),
      error: 'Datenbank gesperrt',
      tablesFail: true,
    },
    {
      name: 'whose tab load fails says so and still fetches the lists',
      selected: 'Tisch 2',
      over: { tab_detail: { err: 'Unbekannter Tisch.' } },
      loads: ['tab_detail {"tableLabel":"Tisch 2"}'],
      tabAfter: tab('Tisch 2', 1),
      error: 'Unbekannter Tisch.',
    },
  ])('$name', async ({ selected, over, loads, tabAfter, error, tablesFail }) => {
    const calls = installHost(script(over));
    useTables.setState({ selected, tab: selected === null ? null : tab(selected, 1) });
    await acceptOrder(order);
    const reload = tablesFail ? ['tables_state'] : ['tables_state', 'table_layout_get'];
    expect(calls).toEqual([ACCEPT, ...reload, ...loads, ...GUEST_FETCH]);
    expect(useTables.getState().tab).toEqual(tabAfter);
    expect(useTables.getState().tables).toEqual(tablesFail ? null : tablesState);
    expect(useLines.getState()).toMatchObject({
      info: 'Bestellung auf Tisch 2 übernommen — Küche hat das Ticket.',
      error,
      busy: false,
    });
  });

  it('a refused claim reloads nothing and loads no tab', async () => {
    const calls = installHost(
      script({
        guest_order_accept: { err: 'Diese Bestellung wurde inzwischen anderweitig bearbeitet.' },
      }),
    );
    useTables.setState({ selected: 'Tisch 2', tab: tab('Tisch 2', 1) });
    await acceptOrder(order);
    expect(calls).toEqual([ACCEPT]);
    expect(useTables.getState().tab).toEqual(tab('Tisch 2', 1));
    expect(useLines.getState()).toMatchObject({
      info: null,
      error: 'Diese Bestellung wurde inzwischen anderweitig bearbeitet.',
      busy: false,
    });
  });
});
