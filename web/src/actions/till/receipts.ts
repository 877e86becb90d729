// The recent receipts under the ticket: cancelling, previewing, printing again.

import { call } from '../../bridge';
import { formatMoney } from '../../format';
import { WRITE, registerLines, signedLines, useLines } from '../../state/lines';
import { useRegister } from '../../state/register';
import { reload } from '../../state/wiring';
import { backgroundPush } from '../../sync';
import { run } from '../run';

export async function storno(orderUuid: string, receiptNo: string): Promise<void> {
  const wasPaired = useRegister.getState().status?.paired ?? false;
  await run(
    registerLines,
    {
      ...WRITE,
      clears: 'both',
      says: (s) =>
        `Bon ${receiptNo} storniert — Gegenbuchung ${s.receipt_no} (${formatMoney(s.total_cents)}).`,
      // The upload follows a refresh that went through.
      reload: async () => {
        await reload();
        backgroundPush(call, reload, wasPaired);
      },
    },
    () => call('storno_order', { orderUuid }),
  );
}

// "Bon" and "drucken" set no busy flag: they change nothing that is booked.
export async function preview(orderUuid: string): Promise<void> {
  await run(signedLines('receipts'), { then: (text) => useLines.setState({ text }) }, () =>
    call('receipt_preview', { orderUuid }),
  );
}

export async function reprint(orderUuid: string): Promise<void> {
  await run(signedLines('receipts'), { says: (text) => text }, () =>
    call('print_receipt', { orderUuid }),
  );
}
