import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { change, nextPick, quickAmounts, splitShare, type Bill } from '../amounts';
import { formatMoney, moneyInputText, parseMoney } from '../format';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { loadedTab, payReady, useTables } from '../state/tables';
import { setTill, useTill } from '../state/till';
import { layRound, stepTabPick } from '../actions/tables';
import { selectionCents, tabSelection } from '../table_plan';
import { createCustomer, openPicker } from '../actions/till/customer';
import {
  cancelSplit,
  collectShare,
  openSplit,
  payPick,
  payWhole,
  restOpen,
} from '../actions/till/payment';
import { clearTicket } from '../actions/till/ticket';
import {
  REDEEM_GUARD_MS,
  lookUpVoucher,
  openVoucherPad,
  redeemVoucher,
} from '../actions/till/voucher';
import type { Customer } from '../types';
import { isFieldEnter, pressOnEnter } from './enter';
import { revealSpot, useWorkArea } from './in_view';

const METHOD_NAMES: Record<string, string> = { card: 'Karte', voucher: 'Gutschein' };

// Busy, or at a table whose own tab has not loaded: nothing may be paid.
function usePayInert(): boolean {
  const busy = useLines((s) => s.busy);
  const ready = useTables(payReady);
  return busy || !ready;
}

type MethodProps = {
  onPay(method: 'cash' | 'card'): void;
  // Waiting for a choice first (a pick of positions), as well as for busy and the tab.
  waiting?: boolean;
};

// "Bar" and "Karte" as the settings allow them.
function MethodButtons({ onPay, waiting = false }: MethodProps) {
  const { pay_cash, pay_card } = useRegister((s) => s.flags);
  const inert = usePayInert() || waiting;
  if (!pay_cash && !pay_card) return null;
  return (
    <div className="pay">
      {pay_cash && (
        <button className="btn dark" disabled={inert} onClick={() => onPay('cash')}>
          Bar
        </button>
      )}
      {pay_card && (
        <button className="btn dark" disabled={inert} onClick={() => onPay('card')}>
          Karte
        </button>
      )}
    </div>
  );
}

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
  return (
    <div className="pad" onKeyDown={pressOnEnter}>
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
  return (
    <div className="pad" onKeyDown={pressOnEnter}>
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
        <div className="small voucher-info">
          Guthaben <b>{formatMoney(v.balance_cents)}</b>
          {v.balance_cents < rest && (
            <>
              {' '}
              Deckt {formatMoney(v.balance_cents)} — der Rest von{' '}
              {formatMoney(rest - v.balance_cents)} kommt bar oder mit Karte.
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

const MAX_PICKER_ENTRIES = 8;

function CustomerPicker() {
  const busy = useLines((s) => s.busy);
  const loyaltyOn = useRegister((s) => s.flags.loyalty_enabled);
  const { customers, search, newCustomer } = useTill();
  if (newCustomer) {
    return (
      <div className="pad" onKeyDown={pressOnEnter}>
        <label className="given text">
          <span>Name des Kunden</span>
          {/* Its own key: reusing the search field's element would skip the focus. */}
          <input
            key="new-name"
            autoFocus
            placeholder="z. B. Maria Muster"
            value={newCustomer.name}
            onChange={(e) => setTill({ newCustomer: { ...newCustomer, name: e.target.value } })}
          />
        </label>
        <label className="given text">
          <span>Telefon (optional)</span>
          <input
            value={newCustomer.phone}
            onChange={(e) => setTill({ newCustomer: { ...newCustomer, phone: e.target.value } })}
          />
        </label>
        <div className="pay">
          <button className="btn" onClick={() => setTill({ newCustomer: null })}>
            Zurück
          </button>
          <button
            className="btn dark"
            data-enter
            disabled={busy || newCustomer.name.trim() === ''}
            onClick={() => void createCustomer()}
          >
            Anlegen &amp; zuordnen
          </button>
        </div>
      </div>
    );
  }
  const needle = search.trim().toLowerCase();
  const found = customers
    .filter(
      (c) =>
        needle === '' ||
        c.name.toLowerCase().includes(needle) ||
        (c.phone ?? '').toLowerCase().includes(needle),
    )
    .slice(0, MAX_PICKER_ENTRIES);
  const pick = (c: Customer) => setTill({ customer: c, pointSteps: 0, pickerOpen: false });
  return (
    <div className="pad">
      <label className="given text">
        <span>Kunde suchen</span>
        <input
          autoFocus
          placeholder="Name oder Telefon …"
          value={search}
          onChange={(e) => setTill({ search: e.target.value })}
          onKeyDown={(e) => {
            // The search's own action: the one customer it found.
            if (isFieldEnter(e) && found.length === 1) pick(found[0]);
          }}
        />
      </label>
      {customers.length === 0 ? (
        <p className="small muted">Noch keine Kunden in der Kartei.</p>
      ) : (
        <div className="cust-list">
          {found.map((c) => (
            <button key={c.id} onClick={() => pick(c)}>
              <b>{c.name}</b>
              {c.phone && (
                <>
                  {' '}
                  <span className="muted keep">{c.phone}</span>
                </>
              )}
              {loyaltyOn && (
                <>
                  {' '}
                  <span className="muted keep">{c.loyalty_points} P</span>
                </>
              )}
            </button>
          ))}
        </div>
      )}
      <div className="pay">
        <button className="btn" onClick={() => setTill({ pickerOpen: false })}>
          Zurück
        </button>
        <button
          className="btn"
          onClick={() => setTill({ newCustomer: { name: search, phone: '' } })}
        >
          + Neuer Kunde
        </button>
      </div>
    </div>
  );
}

function PersonsSplit({ b }: { b: Bill }) {
  const busy = useLines((s) => s.busy);
  const t = useTill();
  const share = splitShare(b.due, t.persons);
  const rest = restOpen(t, b.due);
  return (
    <>
      <div className="quick persons">
        {[2, 3, 4, 5].map((n) => (
          <button
            key={n}
            className={n === t.persons ? 'qb on' : 'qb'}
            onClick={() => setTill({ persons: n })}
          >
            {n} Pers.
          </button>
        ))}
      </div>
      <div className="share">
        Anteil je Person: <b>{formatMoney(share)}</b>
      </div>
      {t.parts.length > 0 && (
        <ol className="paid-list">
          {t.parts.map((p, i) => (
            <li key={i}>
              <span>
                {i + 1}.{' '}
                {p.method === 'voucher' && p.voucher_code
                  ? `Gutschein ${p.voucher_code}`
                  : (METHOD_NAMES[p.method] ?? 'Bar')}
              </span>
              <span>{formatMoney(p.amount_cents)}</span>
            </li>
          ))}
        </ol>
      )}
      <div className="open-row">
        <span>Offen</span>
        <b>{formatMoney(rest)}</b>
      </div>
      <label className="given">
        <span>Betrag (leer = Anteil)</span>
        <input
          inputMode="decimal"
          placeholder={moneyInputText(Math.min(share, rest))}
          value={t.given}
          onChange={(e) => setTill({ given: e.target.value })}
        />
      </label>
      <MethodButtons onPay={(m) => void collectShare(m)} />
      <button className="link" disabled={busy} onClick={() => setTill({ voucherPadOpen: true })}>
        Gutschein einlösen
      </button>
    </>
  );
}

type PickRow = {
  key: string;
  name: string;
  unitCents: number;
  qty: number;
  picked: number;
  step(): void;
};

// The lines a pick can take: the loaded tab's positions at a table, else the ticket's lines.
function usePickRows(): { rows: PickRow[]; sum: number } {
  const t = useTill();
  const tables = useTables();
  const tab = loadedTab(tables);
  if (tables.selected !== null && tab !== null) {
    const rows = tab.items.map((i) => ({
      key: String(i.id),
      name: i.name,
      unitCents: i.price_cents,
      qty: i.qty,
      picked: tables.paySelection[i.id] ?? 0,
      step: () => stepTabPick(i.id, i.qty),
    }));
    return { rows, sum: selectionCents(tabSelection(tables.paySelection), tab) };
  }
  const rows = t.lines
    .filter((l) => l.qty > 0)
    .map((l) => {
      const picked = t.ticketPick[l.key] ?? 0;
      return {
        key: l.key,
        name: l.label,
        unitCents: l.unitCents,
        qty: l.qty,
        picked,
        step: () => setTill({ ticketPick: { ...t.ticketPick, [l.key]: nextPick(picked, l.qty) } }),
      };
    });
  return { rows, sum: rows.reduce((sum, r) => sum + r.unitCents * r.picked, 0) };
}

function ItemsSplit() {
  const { rows, sum } = usePickRows();
  return (
    <>
      <p className="small muted">Positionen antippen, die jetzt zahlen:</p>
      <ul className="lines pick">
        {rows.map((r) => (
          <li key={r.key}>
            <button className={r.picked > 0 ? 'pickb on' : 'pickb'} onClick={r.step}>
              {r.picked}/{r.qty}
            </button>
            <span className="ln">{r.name}</span>
            <span className="lp">{formatMoney(r.unitCents * r.picked)}</span>
          </li>
        ))}
      </ul>
      <div className="open-row">
        <span>Auswahl</span>
        <b>{formatMoney(sum)}</b>
      </div>
      {/* Nothing picked, nothing to pay: the buttons say so by being disabled. */}
      <MethodButtons waiting={!rows.some((r) => r.picked > 0)} onPay={(m) => void payPick(m)} />
    </>
  );
}

function SplitPad({ b }: { b: Bill }) {
  const mode = useTill((s) => s.splitMode);
  const ref = useRef<HTMLDivElement>(null);
  // The pad is where the user works: its pay buttons stay in the window while
  // messages come and go, and opening it or switching its mode brings them in.
  useWorkArea(ref);
  useLayoutEffect(() => {
    if (ref.current) revealSpot(ref.current);
  }, [mode]);
  return (
    <div className="split" ref={ref}>
      <div className="seg full">
        <button
          className={mode === 'persons' ? 'segb on' : 'segb'}
          onClick={() => setTill({ splitMode: 'persons' })}
        >
          Nach Personen
        </button>
        <button
          className={mode === 'items' ? 'segb on' : 'segb'}
          onClick={() => setTill({ splitMode: 'items' })}
        >
          Nach Positionen
        </button>
      </div>
      {mode === 'persons' ? <PersonsSplit b={b} /> : <ItemsSplit />}
      <button className="link" onClick={cancelSplit}>
        Splitten abbrechen
      </button>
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
