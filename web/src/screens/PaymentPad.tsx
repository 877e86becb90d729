// The pad under the ticket: the first view with the ways to pay, the cash pad
// and the voucher pad; the customer picker and the split pad have files of their own.

import { useEffect, useRef, useState } from 'react';
import { change, quickAmounts, type Bill } from '../amounts';
import { layRound } from '../actions/tables';
import { openPicker } from '../actions/till/customer';
import { openSplit, payWhole, restOpen } from '../actions/till/payment';
import { clearTicket } from '../actions/till/ticket';
import {
  REDEEM_GUARD_MS,
  lookUpVoucher,
  openVoucherPad,
  redeemVoucher,
} from '../actions/till/voucher';
import { formatMoney, moneyInputText, parseMoney } from '../format';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { useTables } from '../state/tables';
import { setTill, useTill } from '../state/till';
import { CustomerPicker } from './CustomerPicker';
import { pressOnEnter } from './enter';
import { useWorkArea } from './in_view';
import { MethodButtons, usePayInert } from './MethodButtons';
import { SplitPad } from './SplitPad';

function FirstView({ b }: { b: Bill }) {
  const busy = useLines((s) => s.busy);
  const loyaltyOn = useRegister((s) => s.flags.loyalty_enabled);
  const { customer, lines } = useTill();
  const atTable = useTables((s) => s.selected !== null);
  return (
    <div className="pad">
      {atTable && lines.length > 0 && (
        <button className="btn primary lay-btn" disabled={busy} onClick={() => void layRound()}>
          Runde legen
        </button>
      )}
      <MethodButtons
        onPay={(m) => (m === 'cash' ? setTill({ cashPadOpen: true }) : void payWhole('card'))}
      />
      <button className="link" disabled={busy} onClick={() => void openSplit()}>
        Rechnung splitten
      </button>
      <button className="link" disabled={busy || b.due <= 0} onClick={() => void openVoucherPad()}>
        Mit Gutschein zahlen
      </button>
      {!customer && (
        <button className="link" disabled={busy} onClick={() => void openPicker()}>
          Kunde zuordnen{loyaltyOn ? ' (Treuepunkte)' : ''}
        </button>
      )}
      {lines.length > 0 && (
        <button className="link" onClick={clearTicket}>
          Bon leeren
        </button>
      )}
    </div>
  );
}

function CashPad({ b }: { b: Bill }) {
  const inert = usePayInert();
  const givenText = useTill((s) => s.given);
  const given = parseMoney(givenText);
  const rest = change(given, b.due);
  const short = given > 0 && rest < 0;
  // Where the user works: a refusal's message comes into view with the pay buttons.
  const ref = useRef<HTMLDivElement>(null);
  useWorkArea(ref);
  return (
    <div className="pad" ref={ref} onKeyDown={pressOnEnter}>
      <label className="given">
        <span>Gegeben</span>
        <input
          autoFocus
          inputMode="decimal"
          placeholder={moneyInputText(b.due)}
          value={givenText}
          onChange={(e) => setTill({ given: e.target.value })}
        />
      </label>
      <div className="quick">
        {quickAmounts(b.due).map((c) => (
          <button key={c} className="qb" onClick={() => setTill({ given: moneyInputText(c) })}>
            {c === b.due ? 'passend' : formatMoney(c)}
          </button>
        ))}
      </div>
      <div className={rest < 0 ? 'change neg' : 'change'}>
        <span>Rückgeld</span>
        <b>{given > 0 ? formatMoney(Math.max(0, rest)) : '—'}</b>
      </div>
      {short && <div className="warn">Betrag zu niedrig ({formatMoney(-rest)} fehlen).</div>}
      <div className="pay">
        <button className="btn" onClick={() => setTill({ cashPadOpen: false })}>
          Zurück
        </button>
        <button
          className="btn dark"
          data-enter
          disabled={inert || short}
          onClick={() => void payWhole('cash')}
        >
          Bar kassieren
        </button>
      </div>
    </div>
  );
}

// Whether the guard time has passed since `since`; renders again once it has.
function usePassed(since: number, ms: number): boolean {
  const [, setTick] = useState(0);
  const left = since + ms - performance.now();
  useEffect(() => {
    if (left <= 0) return;
    const timer = setTimeout(() => setTick((n) => n + 1), left + 1);
    return () => clearTimeout(timer);
  });
  return left <= 0;
}

function VoucherPad({ b }: { b: Bill }) {
  const busy = useLines((s) => s.busy);
  const inert = usePayInert();
  const t = useTill();
  const v = t.lookedUp;
  const rest = restOpen(t, b.due);
  const usable = v !== null && !v.voided && v.balance_cents > 0;
  const armed = usePassed(t.lookedUpAt, REDEEM_GUARD_MS);
  const ref = useRef<HTMLDivElement>(null);
  useWorkArea(ref);
  return (
    <div className="pad" ref={ref} onKeyDown={pressOnEnter}>
      <label className="given text">
        <span>Gutschein-Code</span>
        <input
          autoFocus
          placeholder="GS-XXXX-XXXX"
          value={t.voucherCode}
          onChange={(e) => setTill({ voucherCode: e.target.value, lookedUp: null })}
        />
      </label>
      {v && v.voided && <div className="warn">Dieser Gutschein ist gesperrt/entwertet.</div>}
      {v && !v.voided && v.balance_cents <= 0 && (
        <div className="warn">Dieser Gutschein ist bereits aufgebraucht.</div>
      )}
      {usable && (
        // Each figure on a line of its own: run together they read as one number.
        <div className="small voucher-info">
          <span>
            Guthaben <b>{formatMoney(v.balance_cents)}</b>
          </span>
          {v.balance_cents < rest && (
            <>
              {' '}
              <span>Deckt {formatMoney(v.balance_cents)}</span>{' '}
              <span>
                — der Rest von {formatMoney(rest - v.balance_cents)} kommt bar oder mit Karte.
              </span>
            </>
          )}
        </div>
      )}
      <div className="pay">
        <button
          className="btn"
          onClick={() => setTill({ voucherPadOpen: false, voucherCode: '', lookedUp: null })}
        >
          Zurück
        </button>
        {usable ? (
          <button
            className="btn dark"
            data-enter
            disabled={inert || !armed}
            onClick={() => void redeemVoucher()}
          >
            Einlösen
          </button>
        ) : (
          <button
            className="btn dark"
            data-enter
            disabled={busy || t.voucherCode.trim() === ''}
            onClick={() => void lookUpVoucher()}
          >
            Prüfen
          </button>
        )}
      </div>
    </div>
  );
}

// The payment pad shows the first view that applies.
export function PaymentPad({ b }: { b: Bill }) {
  const { pickerOpen, voucherPadOpen, cashPadOpen, splitMode } = useTill();
  if (pickerOpen) return <CustomerPicker />;
  if (voucherPadOpen) return <VoucherPad b={b} />;
  if (cashPadOpen) return <CashPad b={b} />;
  if (splitMode) return <SplitPad b={b} />;
  return <FirstView b={b} />;
}
