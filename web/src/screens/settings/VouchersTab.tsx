// "Gutscheine": vouchers sold at the register; here they can only be blocked.

import { formatMoney, formatShortDate } from '../../format';
import { blockVoucher } from '../../actions/office/vouchers';
import { useOffice } from '../../state/back_office';
import type { Voucher } from '../../types';
import { Empty, useBusy } from './parts';

function VoucherState({ v }: { v: Voucher }) {
  if (v.voided) return <span className="chip storno">gesperrt</span>;
  if (v.balance_cents === 0) return <span className="muted">aufgebraucht</span>;
  return <span className="chip ok">aktiv</span>;
}

function VoucherRow({ v }: { v: Voucher }) {
  const busy = useBusy();
  const blockable = !v.voided && v.balance_cents > 0;
  return (
    <div className="set-item">
      <span className="ln mono">{v.code}</span>
      <span className="muted">{formatShortDate(v.created_at)}</span>
      <span className="muted">
        Guthaben {formatMoney(v.balance_cents)} von {formatMoney(v.initial_cents)}
      </span>
      <VoucherState v={v} />
      <span className="grow" />
      {blockable && (
        <button className="btn" disabled={busy} onClick={() => blockVoucher(v)}>
          sperren
        </button>
      )}
    </div>
  );
}

export function VouchersTab() {
  const vouchers = useOffice((s) => s.vouchers);
  return (
    <div className="set-panel">
      <h3>Gutscheine</h3>
      <p className="muted">
        Verkauft wird direkt in der Kasse (Knopf „Gutschein“ oben), eingelöst im Zahlungsbereich.
        Mehrzweck-Gutschein: Umsatzsteuer entsteht erst beim Einlösen. „Sperren“ verhindert weiteres
        Einlösen — das Restguthaben bleibt dokumentiert.
      </p>
      {vouchers.length === 0 ? (
        <Empty>Noch keine Gutscheine verkauft.</Empty>
      ) : (
        <div className="set-items">
          {vouchers.map((v) => (
            <VoucherRow key={v.id} v={v} />
          ))}
        </div>
      )}
    </div>
  );
}
