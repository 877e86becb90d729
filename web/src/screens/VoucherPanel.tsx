import { formatMoney, refusedNumber } from '../format';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { setTill, useTill } from '../state/till';
import { pressOnEnter } from './enter';
import {
  MIN_VOUCHER_CENTS,
  checkBalance,
  saleAmountCents,
  sellVoucher,
} from '../actions/till/voucher';

// Selling a multi-purpose voucher and looking up a balance.
export function VoucherPanel() {
  const busy = useLines((s) => s.busy);
  const { pay_cash, pay_card } = useRegister((s) => s.flags);
  const { saleAmount, checkCode, checkResult: v } = useTill();
  const tooSmall = saleAmountCents(saleAmount) < MIN_VOUCHER_CENTS;
  // The buttons wait for a readable amount; a mistyped one says why they do.
  const refused = refusedNumber(saleAmount);
  return (
    <section className="printer-box voucher-box">
      <h3>Gutschein verkaufen</h3>
      <p className="small muted">
        Mehrzweck-Gutschein: Beim Verkauf entsteht noch keine Umsatzsteuer — sie entsteht erst beim
        Einlösen über die bezahlten Artikel. Der Code steht auf dem Bon. Eingelöst wird im
        Zahlungsbereich („Mit Gutschein zahlen“).
      </p>
      <div className="prow">
        <label>
          <span>Betrag (mind. 1,00 €)</span>
          <input
            inputMode="decimal"
            placeholder="25,00"
            value={saleAmount}
            onChange={(e) => setTill({ saleAmount: e.target.value })}
          />
        </label>
        {pay_cash && (
          <button
            className="btn"
            disabled={busy || tooSmall}
            onClick={() => void sellVoucher('cash')}
          >
            Bar verkaufen
          </button>
        )}
        {pay_card && (
          <button
            className="btn"
            disabled={busy || tooSmall}
            onClick={() => void sellVoucher('card')}
          >
            Karte
          </button>
        )}
      </div>
      {refused !== null && <p className="warn">{refused}</p>}
      <h3>Guthaben prüfen</h3>
      <div className="prow" onKeyDown={pressOnEnter}>
        <label className="wide">
          <span>Gutschein-Code</span>
          <input
            placeholder="GS-XXXX-XXXX"
            value={checkCode}
            onChange={(e) => setTill({ checkCode: e.target.value, checkResult: null })}
          />
        </label>
        <button
          className="btn"
          data-enter
          disabled={busy || checkCode.trim() === ''}
          onClick={() => void checkBalance()}
        >
          Prüfen
        </button>
      </div>
      {v && (
        <p className="small check-result">
          <b className="mono">{v.code}</b> — Guthaben <b>{formatMoney(v.balance_cents)}</b> von{' '}
          {formatMoney(v.initial_cents)}
          {v.voided ? ' · GESPERRT/ENTWERTET' : v.balance_cents === 0 ? ' · aufgebraucht' : ''}
        </p>
      )}
    </section>
  );
}
