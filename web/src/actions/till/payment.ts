// Paying: the bill's sums, the one booking of every sale without a table,
// paying a table's tab, the split by persons or positions. Screens read the
// stores and call these; nothing here renders.

import {
  POINTS_PER_BLOCK,
  bill,
  discountCents,
  goodsSum,
  linesIn,
  openRest,
  splitShare,
  type Bill,
  type TicketLine,
} from '../../amounts';
import { call, errorText } from '../../bridge';
import { formatMoney, parseMoney, refusedNumber } from '../../format';
import { settleCashedJob } from '../guests';
import { WRITE, registerLines, setError, setInfo, takeBackInfo, useLines } from '../../state/lines';
import { useRegister } from '../../state/register';
import { useShiftPrinter } from '../../state/shift_printer';
import { loadedTab, payReady, setTables, useTables } from '../../state/tables';
import { INITIAL_PAYMENT, setTill, useTill, type Part, type TillSlice } from '../../state/till';
import { reload } from '../../state/wiring';
import { run, shown } from '../run';
import { addRound, dropTabLoads, layRound, putTab } from '../tables';
import { selectionCents, tabSelection } from '../../table_plan';
import { backgroundPush } from '../../sync';
import type { CustomerUse, OrderSummary, PaymentIn, TabDetail } from '../../types';

// ---- amounts -----------------------------------------------------------------

// At a table the bill holds the loaded tab as well as the ticket.
export function billOf(t: TillSlice, loyaltyOn: boolean, tab: TabDetail | null = null): Bill {
  const subtotal = goodsSum(t.lines) + (tab?.total_cents ?? 0);
  return bill({
    subtotal,
    discount: discountCents(subtotal, t.discountPercent, t.discountEuro, parseMoney),
    tip: parseMoney(t.tip),
    customer: t.customer,
    pointSteps: t.pointSteps,
    loyaltyOn,
  });
}

export function currentBill(): Bill {
  return billOf(
    useTill.getState(),
    useRegister.getState().flags.loyalty_enabled,
    loadedTab(useTables.getState()),
  );
}

export function collected(parts: readonly Part[]): number {
  return parts.reduce((sum, p) => sum + p.amount_cents, 0);
}

export function restOpen(t: TillSlice, due: number): number {
  return openRest(due, collected(t.parts));
}

// The number rule's message for the first of the bill's typed texts that breaks it.
export function refusedBillText(
  t: Pick<TillSlice, 'discountPercent' | 'discountEuro' | 'tip'>,
  ...own: string[]
): string | null {
  return refusedNumber(t.discountPercent, t.discountEuro, t.tip, ...own);
}

// A payment that reads the bill's typed texts (discount, tip, and whatever
// amount it takes itself) refuses to start while one of them is no number.
// Answers whether it may go on.
export function billTextsRead(...own: string[]): boolean {
  const refused = refusedBillText(useTill.getState(), ...own);
  if (refused !== null) setError(refused);
  return refused === null;
}

// ---- booking -----------------------------------------------------------------

function customerUse(t: TillSlice): CustomerUse | null {
  return t.customer ? { id: t.customer.id, redeem_points: t.pointSteps * POINTS_PER_BLOCK } : null;
}

export const PRINT_FAILED = 'Bon gebucht, aber Druck fehlgeschlagen: ';

// Prints a booked receipt when a printer is set; a failure leaves the booking standing.
export function printAfter(kind: string | undefined, orderUuid: string, note: string): void {
  if (!kind || kind === 'none') return;
  call('print_receipt', { orderUuid }).catch((e) => setError(`${note}${errorText(e)}`));
}

type Booking = {
  lines: TicketLine[];
  payments: Part[];
  discountCents: number;
  tipCents: number;
  customer: CustomerUse | null;
  // Applies the booked sale to the page; runs before anything else can fail.
  applied(summary: OrderSummary): void;
};

// The one booking of every sale without a table. Once the back end has booked,
// the page applies it at once — a later failure of the refresh must never leave
// the goods on the ticket for a second booking.
export async function book(b: Booking): Promise<OrderSummary | null> {
  const wasPaired = useRegister.getState().status?.paired ?? false;
  const printerKind = useShiftPrinter.getState().printer?.kind;
  const { cashingJob } = useTill.getState();
  const ran = await run(
    registerLines,
    {
      busy: true,
      clears: 'error',
      then: (summary) => {
        b.applied(summary);
        backgroundPush(call, reload, wasPaired);
        printAfter(printerKind, summary.client_uuid, PRINT_FAILED);
      },
      reload,
    },
    () =>
      call('book_order', {
        lines: linesIn(b.lines),
        payments: b.payments as PaymentIn[],
        dineIn: useTill.getState().dineIn,
        tableLabel: null,
        discountCents: b.discountCents,
        tipCents: b.tipCents,
        customer: b.customer,
        // The job's own items already went to the kitchen when it was taken over.
        ...(cashingJob !== null ? { guestJobId: cashingJob } : {}),
      }),
  );
  return ran.ok ? ran.answer : null;
}

// Books every line of the ticket with the bill's discount, tip and customer.
function bookWholeTicket(payments: Part[]): Promise<OrderSummary | null> {
  const t = useTill.getState();
  const b = currentBill();
  return book({
    lines: t.lines,
    payments,
    discountCents: b.discount,
    tipCents: b.tip,
    customer: customerUse(t),
    applied: (summary) => {
      const job = useTill.getState().cashingJob;
      setTill({ ...INITIAL_PAYMENT, lines: [], lastReceipt: summary });
      splitOver();
      settleCashedJob(job);
    },
  });
}

// "Karte" and "Bar kassieren": the whole amount due with one method.
export async function payWhole(method: 'cash' | 'card'): Promise<void> {
  if (useLines.getState().busy) return;
  const t = useTill.getState();
  if (!billTextsRead(method === 'cash' ? t.given : '')) return;
  const due = currentBill().due;
  const payment = {
    method,
    amount_cents: due,
    given_cents: method === 'cash' ? parseMoney(t.given) : 0,
    voucher_code: null,
  };
  if (useTables.getState().selected !== null) {
    if (due > 0) await payTable([payment]);
    return;
  }
  if (t.lines.length === 0) return;
  await bookWholeTicket([payment]);
}

// A pick that leaves a rest says so; once the bill is paid off, that line no
// longer holds and goes (the last-receipt box shows what was booked).
function restOpenLine(summary: OrderSummary): void {
  setInfo(
    `Teil-Bon ${summary.receipt_no} über ${formatMoney(summary.total_cents)} gebucht — Rest offen.`,
    'split',
  );
}

function splitOver(): void {
  takeBackInfo('split');
}

// ---- table -------------------------------------------------------------------

function leavePaidTable(): void {
  setTables({ selected: null, paySelection: {} });
  putTab(null);
}

// Pays the selected table's whole tab, laying the ticket's lines on it first.
export async function payTable(payments: Part[]): Promise<void> {
  const label = useTables.getState().selected;
  if (label === null || !payReady(useTables.getState())) return;
  const printerKind = useShiftPrinter.getState().printer?.kind;
  const t = useTill.getState();
  const b = currentBill();
  await run(
    registerLines,
    {
      ...WRITE,
      // Paid: the page lets go of the table at once, whatever the refresh does.
      then: (summary) => {
        setTill({ ...INITIAL_PAYMENT, lines: [], lastReceipt: summary });
        leavePaidTable();
        splitOver();
        printAfter(printerKind, summary.client_uuid, PRINT_FAILED);
      },
      reload,
    },
    async () => {
      const tab = t.lines.length > 0 ? await addRound(label) : loadedTab(useTables.getState());
      if (tab === null || tab.tab_uuid === null) throw 'Der Tisch ist leer.';
      return call('pay_tab', {
        tabUuid: tab.tab_uuid,
        selection: null,
        payments: payments as PaymentIn[],
        discountCents: b.discount,
        tipCents: b.tip,
        customer: customerUse(t),
      });
    },
  );
}

// Pays the picked positions of the selected table's tab as a receipt of their own.
async function payTabPick(method: 'cash' | 'card'): Promise<void> {
  const s = useTables.getState();
  const tab = loadedTab(s);
  if (s.selected === null || tab === null || tab.tab_uuid === null) return;
  const selection = tabSelection(s.paySelection);
  if (selection.length === 0) return;
  const label = s.selected;
  const tabUuid = tab.tab_uuid;
  const printerKind = useShiftPrinter.getState().printer?.kind;
  let paid: OrderSummary | null = null;
  // The rest of the tab after the pick: a receipt of its own, or the table is paid off.
  const nextTab = async () => {
    try {
      const next = await call('tab_detail', { tableLabel: label });
      if (next.tab_uuid !== null) {
        putTab(next);
        if (paid) restOpenLine(paid);
      } else {
        setTill({ ...INITIAL_PAYMENT, lastReceipt: paid });
        leavePaidTable();
        splitOver();
      }
    } catch (e) {
      // Without the new tab, paying waits for one.
      putTab(null);
      throw e;
    }
  };
  await run(
    registerLines,
    {
      ...WRITE,
      // Booked: the old tab no longer holds. It stays on screen until the new one
      // is in, so the page does not collapse under the user's finger; busy keeps it
      // from being paid, and no load already under way may land any more.
      then: (summary) => {
        paid = summary;
        setTables({ paySelection: {} });
        dropTabLoads();
        printAfter(printerKind, summary.client_uuid, PRINT_FAILED);
      },
      reload: async () => {
        await shown(registerLines, nextTab());
        await reload();
      },
    },
    () =>
      call('pay_tab', {
        tabUuid,
        selection,
        payments: [
          {
            method,
            amount_cents: selectionCents(selection, tab),
            given_cents: 0,
            voucher_code: null,
          },
        ],
        discountCents: 0,
        tipCents: 0,
      }),
  );
}

// ---- split -------------------------------------------------------------------

// At a table the ticket's lines go on the tab first, so that the split or the
// voucher sees one bill; the pad opens even when laying them failed.
export async function layFirst(): Promise<void> {
  if (useTables.getState().selected !== null && useTill.getState().lines.length > 0)
    await layRound();
}

export async function openSplit(): Promise<void> {
  await layFirst();
  setTill({ splitMode: 'persons' });
}

export function cancelSplit(): void {
  setTill({ splitMode: null, parts: [], ticketPick: {} });
  setTables({ paySelection: {} });
}

// Adds a part of the bill; once the parts cover it, the bill is booked with all of them.
export async function collectPart(
  method: string,
  amount: number,
  given: number,
  code: string | null,
): Promise<void> {
  if (!payReady(useTables.getState())) return;
  const t = useTill.getState();
  const due = currentBill().due;
  const part = Math.min(amount, restOpen(t, due));
  if (part <= 0) return;
  const parts = [
    ...t.parts,
    { method, amount_cents: part, given_cents: given, voucher_code: code },
  ];
  setTill({ parts, given: '' });
  if (collected(parts) < due) return;
  if (useTables.getState().selected !== null) await payTable(parts);
  else await bookWholeTicket(parts);
}

// "Bar" and "Karte" of the split by persons: the typed amount, else a share.
export async function collectShare(method: 'cash' | 'card'): Promise<void> {
  const t = useTill.getState();
  if (!billTextsRead(t.given)) return;
  const due = currentBill().due;
  const typed = parseMoney(t.given);
  const amount = typed > 0 ? typed : Math.min(splitShare(due, t.persons), restOpen(t, due));
  await collectPart(method, amount, 0, null);
}

// Pays the picked pieces of the ticket as a receipt of their own.
export async function payPick(method: 'cash' | 'card'): Promise<void> {
  if (useTables.getState().selected !== null) return payTabPick(method);
  if (useLines.getState().busy) return;
  const t = useTill.getState();
  const picked = t.lines
    .filter((l) => (t.ticketPick[l.key] ?? 0) > 0)
    .map((l) => ({ ...l, qty: Math.min(t.ticketPick[l.key], l.qty) }));
  if (picked.length === 0) return;
  const amount = goodsSum(picked);
  await book({
    lines: picked,
    payments: [{ method, amount_cents: amount, given_cents: 0, voucher_code: null }],
    discountCents: 0,
    tipCents: 0,
    customer: null,
    applied: (summary) => {
      const now = useTill.getState();
      const left = now.lines
        .map((l) => ({ ...l, qty: l.qty - (picked.find((p) => p.key === l.key)?.qty ?? 0) }))
        .filter((l) => l.qty > 0);
      if (left.length === 0) {
        // The last pick has paid the whole ticket: a job cashed in it is finished, as
        // after a payment of the whole ticket at once.
        setTill({ ...INITIAL_PAYMENT, lines: [], lastReceipt: summary });
        settleCashedJob(now.cashingJob);
        splitOver();
        return;
      }
      setTill({ lines: left, ticketPick: {} });
      restOpenLine(summary);
    },
  });
}
