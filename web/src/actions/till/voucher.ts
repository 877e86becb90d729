// Vouchers at the till: looking one up and redeeming it on the pad, selling
// one and checking a balance on the voucher panel.

import { call } from '../../bridge';
import { formatMoney, parseMoney, strictly } from '../../format';
import { WRITE, registerLines } from '../../state/lines';
import { useRegister } from '../../state/register';
import { useShiftPrinter } from '../../state/shift_printer';
import { setTill, useTill } from '../../state/till';
import { reload } from '../../state/wiring';
import { backgroundPush } from '../../sync';
import type { Voucher } from '../../types';
import { run } from '../run';
import { billTextsRead, collectPart, currentBill, layFirst, printAfter, restOpen } from './payment';

// ---- voucher pad ---------------------------------------------------------------

export async function openVoucherPad(): Promise<void> {
  await layFirst();
  setTill({ voucherPadOpen: true });
}

// A look-up reserves nothing and sets no busy flag; a failure leaves no voucher.
async function lookUp(code: string, put: (v: Voucher | null) => void): Promise<void> {
  await run(registerLines, { clears: 'error' }, async () => {
    try {
      put(await call('check_voucher', { code }));
    } catch (e) {
      put(null);
      throw e;
    }
  });
}

export function lookUpVoucher(): Promise<void> {
  return lookUp(useTill.getState().voucherCode, (lookedUp) =>
    setTill({ lookedUp, lookedUpAt: performance.now() }),
  );
}

export const REDEEM_GUARD_MS = 500;

// Pays what the voucher covers; a voucher short of the rest starts the split by persons.
export async function redeemVoucher(): Promise<void> {
  const t = useTill.getState();
  const v = t.lookedUp;
  // "Einlösen" appears where "Prüfen" was: the second tap of a double tap on
  // "Prüfen" must not redeem the voucher.
  if (!v || performance.now() - t.lookedUpAt < REDEEM_GUARD_MS || !billTextsRead()) return;
  const rest = restOpen(t, currentBill().due);
  const amount = Math.min(v.balance_cents, rest);
  if (amount <= 0) return;
  setTill({ voucherPadOpen: false, voucherCode: '', lookedUp: null });
  if (amount < rest) setTill({ splitMode: 'persons' });
  await collectPart('voucher', amount, 0, v.code);
}

// ---- voucher panel -----------------------------------------------------------------

export const MIN_VOUCHER_CENTS = 100;

// The sale waits for a readable amount: a text that breaks the number rule
// keeps its buttons disabled like one below the minimum.
export function saleAmountCents(text: string): number {
  return strictly(text, parseMoney, 0);
}

export async function sellVoucher(method: 'cash' | 'card'): Promise<void> {
  const amount = saleAmountCents(useTill.getState().saleAmount);
  if (amount < MIN_VOUCHER_CENTS) return;
  const wasPaired = useRegister.getState().status?.paired ?? false;
  const printerKind = useShiftPrinter.getState().printer?.kind;
  await run(
    registerLines,
    {
      ...WRITE,
      clears: 'both',
      says: (sale) =>
        `Gutschein ${sale.code} über ${formatMoney(amount)} verkauft — Code steht auf dem Bon.`,
      // The voucher is sold: its receipt prints whatever the refresh does.
      then: (sale) => {
        setTill({ saleAmount: '', lastReceipt: sale.receipt });
        printAfter(
          printerKind,
          sale.receipt.client_uuid,
          'Gutschein verkauft, aber Druck fehlgeschlagen: ',
        );
        backgroundPush(call, reload, wasPaired);
      },
      reload,
    },
    () =>
      call('sell_voucher', {
        amountCents: amount,
        payments: [{ method, amount_cents: amount, given_cents: 0 }],
      }),
  );
}

export function checkBalance(): Promise<void> {
  return lookUp(useTill.getState().checkCode, (checkResult) => setTill({ checkResult }));
}
