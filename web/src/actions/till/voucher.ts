// Vouchers at the till: looking one up and redeeming it on the pad, selling
// one and checking a balance on the voucher panel.

import { call, errorText } from '../../bridge';
import { formatMoney, parseMoney, strictly } from '../../format';
import { setBusy, setError, setInfo, useLines } from '../../state/lines';
import { useRegister } from '../../state/register';
import { useShiftPrinter } from '../../state/shift_printer';
import { setTill, useTill } from '../../state/till';
import { reload, reloadShowingError } from '../../state/wiring';
import { backgroundPush } from '../../sync';
import type { Voucher } from '../../types';
import { billTextsRead, collectPart, currentBill, layFirst, printAfter, restOpen } from './payment';

// ---- voucher pad ---------------------------------------------------------------

export async function openVoucherPad(): Promise<void> {
  await layFirst();
  setTill({ voucherPadOpen: true });
}

// A look-up reserves nothing and sets no busy flag; a failure leaves no voucher.
async function lookUp(code: string, put: (v: Voucher | null) => void): Promise<void> {
  setError(null);
  try {
    put(await call('check_voucher', { code }));
  } catch (e) {
    put(null);
    setError(errorText(e));
  }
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
  if (amount < MIN_VOUCHER_CENTS || useLines.getState().busy) return;
  const wasPaired = useRegister.getState().status?.paired ?? false;
  const printerKind = useShiftPrinter.getState().printer?.kind;
  setBusy(true);
  setError(null);
  setInfo(null);
  try {
    const sale = await call('sell_voucher', {
      amountCents: amount,
      payments: [{ method, amount_cents: amount, given_cents: 0 }],
    });
    setInfo(
      `Gutschein ${sale.code} über ${formatMoney(amount)} verkauft — Code steht auf dem Bon.`,
    );
    setTill({ saleAmount: '', lastReceipt: sale.receipt });
    // The voucher is sold: its receipt prints whatever the refresh does.
    printAfter(
      printerKind,
      sale.receipt.client_uuid,
      'Gutschein verkauft, aber Druck fehlgeschlagen: ',
    );
    backgroundPush(call, reload, wasPaired);
    await reloadShowingError();
  } catch (e) {
    setError(errorText(e));
  }
  setBusy(false);
}

export function checkBalance(): Promise<void> {
  return lookUp(useTill.getState().checkCode, (checkResult) => setTill({ checkResult }));
}
