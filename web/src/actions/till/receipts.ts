// The recent receipts under the ticket: cancelling, previewing, printing again.

import { call, errorText } from '../../bridge';
import { formatMoney } from '../../format';
import { setBusy, setError, setInfo, takeBackError, useLines } from '../../state/lines';
import { useRegister } from '../../state/register';
import { reload } from '../../state/wiring';
import { backgroundPush } from '../../sync';

export async function storno(orderUuid: string, receiptNo: string): Promise<void> {
  if (useLines.getState().busy) return;
  const wasPaired = useRegister.getState().status?.paired ?? false;
  setBusy(true);
  setError(null);
  setInfo(null);
  try {
    const s = await call('storno_order', { orderUuid });
    setInfo(
      `Bon ${receiptNo} storniert — Gegenbuchung ${s.receipt_no} (${formatMoney(s.total_cents)}).`,
    );
    await reload();
    backgroundPush(call, reload, wasPaired);
  } catch (e) {
    setError(errorText(e));
  }
  setBusy(false);
}

export async function preview(orderUuid: string): Promise<void> {
  try {
    const text = await call('receipt_preview', { orderUuid });
    takeBackError('receipts');
    useLines.setState({ text });
  } catch (e) {
    setError(errorText(e), 'receipts');
  }
}

export async function reprint(orderUuid: string): Promise<void> {
  try {
    const text = await call('print_receipt', { orderUuid });
    takeBackError('receipts');
    setInfo(text);
  } catch (e) {
    setError(errorText(e), 'receipts');
  }
}
