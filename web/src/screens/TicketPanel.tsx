import { useRef } from 'react';
import { articleCount, lineName, type Bill } from '../amounts';
import { formatMoney, refusedNumber } from '../format';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { loadedTab, useTables } from '../state/tables';
import { setTill, useTill, type TillSlice } from '../state/till';
import { leaveTable, stepCourse } from '../actions/tables';
import { tabPieces } from '../table_plan';
import { changeQty } from '../actions/till/ticket';
import { billOf, refusedBillText } from '../actions/till/payment';
import { PaymentPad } from './PaymentPad';
import { LineText, TabBlock } from './TabBlock';
import { useChangedLineInView, usePadInView, useTicketRoom } from './ticket_room';

function DineInSwitch() {
  const dineIn = useTill((s) => s.dineIn);
  return (
    <div className="seg">
      <button className={dineIn ? 'segb on' : 'segb'} onClick={() => setTill({ dineIn: true })}>
        Im Haus
      </button>
      <button className={dineIn ? 'segb' : 'segb on'} onClick={() => setTill({ dineIn: false })}>
        Außer Haus
      </button>
    </div>
  );
}

function LastReceipt() {
  const r = useTill((s) => s.lastReceipt);
  if (!r) return null;
  return (
    <div className="receipt-ok">
      <div className="check">✓</div>
      <div className="rno">{r.receipt_no}</div>
      <div className="rtotal">{formatMoney(r.total_cents)}</div>
      <div className="small muted">gebucht</div>
    </div>
  );
}

function Lines({ atTable }: { atTable: boolean }) {
  const lines = useTill((s) => s.lines);
  return (
    <ul className="lines">
      {lines.map((l) => (
        <li key={l.key} data-key={l.key}>
          <button className="q" aria-label="weniger" onClick={() => changeQty(l.key, -1)}>
            −
          </button>
          <span className="qty">{l.qty}</span>
          <button className="q" aria-label="mehr" onClick={() => changeQty(l.key, +1)}>
            +
          </button>
          <LineText label={l.label} parts={[lineName(l), l.optionText ?? '']} />
          {atTable && (
            <button
              className={l.course > 1 ? 'course-btn on' : 'course-btn'}
              title="Gang fürs Küchendisplay (1–3)"
              onClick={() => stepCourse(l.key)}
            >
              G{l.course}
            </button>
          )}
          <span className="lp">{formatMoney(l.unitCents * l.qty)}</span>
        </li>
      ))}
    </ul>
  );
}

function Extras() {
  const t = useTill();
  const { discountPercent, discountEuro, tip } = t;
  // A text that is no number would drop out of the total without a word until
  // paying refuses it: the rule's message shows at the fields as it is typed.
  const refused = refusedBillText(t);
  const breaks = (text: string) => refusedNumber(text) !== null || undefined;
  // Typing into one discount field empties the other.
  return (
    <div className="extras">
      <label>
        <span>Rabatt %</span>
        <input
          inputMode="decimal"
          placeholder="0"
          value={discountPercent}
          aria-invalid={breaks(discountPercent)}
          onChange={(e) =>
            setTill(
              e.target.value !== ''
                ? { discountPercent: e.target.value, discountEuro: '' }
                : { discountPercent: '' },
            )
          }
        />
      </label>
      <label>
        <span>Rabatt €</span>
        <input
          inputMode="decimal"
          placeholder="0,00"
          value={discountEuro}
          aria-invalid={breaks(discountEuro)}
          disabled={discountPercent !== ''}
          onChange={(e) =>
            setTill(
              e.target.value !== ''
                ? { discountEuro: e.target.value, discountPercent: '' }
                : { discountEuro: '' },
            )
          }
        />
      </label>
      <label>
        <span>Trinkgeld €</span>
        <input
          inputMode="decimal"
          placeholder="0,00"
          value={tip}
          aria-invalid={breaks(tip)}
          onChange={(e) => setTill({ tip: e.target.value })}
        />
      </label>
      {refused !== null && <p className="warn">{refused}</p>}
    </div>
  );
}

function Calc({ b }: { b: Bill }) {
  const steps = useTill((s) => s.pointSteps);
  if (b.discount <= 0 && b.tip <= 0 && b.pointsDiscount <= 0) return null;
  return (
    <div className="calc">
      <div>
        <span>Zwischensumme</span>
        <span>{formatMoney(b.subtotal)}</span>
      </div>
      {b.discount > 0 && (
        <div className="minus">
          <span>Rabatt</span>
          <span>−{formatMoney(b.discount)}</span>
        </div>
      )}
      {b.pointsDiscount > 0 && (
        <div className="minus">
          <span>Punkte-Rabatt ({steps * 100} P)</span>
          <span>−{formatMoney(b.pointsDiscount)}</span>
        </div>
      )}
      {b.tip > 0 && (
        <div>
          <span>Trinkgeld</span>
          <span>+{formatMoney(b.tip)}</span>
        </div>
      )}
    </div>
  );
}

function CustomerChip({ b }: { b: Bill }) {
  const customer = useTill((s) => s.customer);
  const steps = useTill((s) => s.pointSteps);
  const loyaltyOn = useRegister((s) => s.flags.loyalty_enabled);
  if (!customer) return null;
  return (
    <div className="cust-chip">
      <span className="who" title={customer.name}>
        👤 <b>{customer.name}</b>
        {loyaltyOn && <span className="pts"> · {b.remainingPoints} P</span>}
      </span>
      <button
        className="cust-x"
        title="Kunde entfernen"
        onClick={() => setTill({ customer: null, pointSteps: 0 })}
      >
        ×
      </button>
      {(b.canRedeemBlock || steps > 0) && (
        <span className="cust-points">
          {b.canRedeemBlock && (
            <button
              className="link tiny"
              title="100 Punkte als 5 € Rabatt einlösen"
              onClick={() => setTill({ pointSteps: steps + 1 })}
            >
              100 P = −5 €
            </button>
          )}
          {steps > 0 && (
            <button className="link tiny" onClick={() => setTill({ pointSteps: 0 })}>
              Punkte behalten
            </button>
          )}
        </span>
      )}
    </div>
  );
}

// Which pad stands in for the payment pad's first view, if any (as PaymentPad chooses).
function padView(t: TillSlice): string | null {
  if (t.lastReceipt) return null;
  if (t.pickerOpen) return t.newCustomer ? 'new customer' : 'customer';
  if (t.voucherPadOpen) return 'voucher';
  if (t.cashPadOpen) return 'cash';
  return t.splitMode ? `split ${t.splitMode}` : null;
}

// The ticket: head with the dine-in switch or the chosen table, then the last
// receipt, the empty note, or the table's tab and the lines (scrolling inside the
// ticket when the window is short of room) with everything that leads to the payment.
export function TicketPanel() {
  const t = useTill();
  const loyaltyOn = useRegister((s) => s.flags.loyalty_enabled);
  const selected = useTables((s) => s.selected);
  const tab = useTables(loadedTab);
  // Subscribed so that the pad re-renders when busy changes.
  useLines((s) => s.busy);
  const b = billOf(t, loyaltyOn, tab);
  const atTable = selected !== null;
  const tabShown = tab !== null && tab.items.length > 0;
  const bonRef = useRef<HTMLElement>(null);
  const linesRef = useRef<HTMLDivElement>(null);
  useTicketRoom(bonRef, linesRef);
  useChangedLineInView(linesRef, t.lines);
  usePadInView(bonRef, padView(t));
  let body;
  if (t.lastReceipt) {
    body = <LastReceipt />;
  } else if (t.lines.length === 0 && !tabShown) {
    body = (
      <p className="empty muted">
        {atTable
          ? 'Der Deckel ist leer — Artikel antippen, um zu bonieren.'
          : 'Artikel antippen, um zu bonieren.'}
      </p>
    );
  } else {
    body = (
      <>
        <div className="bon-lines" ref={linesRef}>
          {tabShown && <TabBlock tab={tab} />}
          {atTable && t.lines.length > 0 && <div className="tab-title new-round">Neue Runde</div>}
          <Lines atTable={atTable} />
        </div>
        <Extras />
        <Calc b={b} />
        <CustomerChip b={b} />
        <div className="sum">
          <span>{articleCount(t.lines) + tabPieces(tab)} Artikel</span>
          <span className="total">{formatMoney(b.due)}</span>
        </div>
        <PaymentPad b={b} />
      </>
    );
  }
  return (
    <aside className="bon" ref={bonRef}>
      <div className="bon-head">
        {atTable ? (
          <>
            <span>{selected}</span>
            <button className="link tiny" onClick={leaveTable}>
              Tisch verlassen
            </button>
          </>
        ) : (
          <>
            <span>Bon</span>
            <DineInSwitch />
          </>
        )}
      </div>
      {body}
    </aside>
  );
}
