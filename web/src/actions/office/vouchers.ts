// What the vouchers tab's button does: blocking a voucher, after asking.

import { call } from '../../bridge';
import { runConfirmed } from './runner';
import type { Voucher } from '../../types';

export function blockVoucher(v: Voucher) {
  void runConfirmed(
    `Gutschein ${v.code} sperren? Er kann dann nicht mehr eingelöst werden.`,
    () => call('void_voucher', { id: v.id }),
    'Gutschein gesperrt.',
  );
}
