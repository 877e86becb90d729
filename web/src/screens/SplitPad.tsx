// Splitting the bill: by persons (shares, parts paid one by one) or by the
// positions that pay now.

import { useRef } from 'react';
import { lineName, nextPick, splitShare, type Bill } from '../amounts';
import { stepTabPick } from '../actions/tables';
import { cancelSplit, collectShare, payPick, restOpen } from '../actions/till/payment';
import { formatMoney, moneyInputText } from '../format';
import { useLines } from '../state/lines';
import { loadedTab, useTables } from '../state/tables';
import { setTill, useTill } from '../state/till';
import { selectionCents, tabSelection } from '../table_plan';
import { useWorkArea } from './in_view';
import { MethodButtons } from './MethodButtons';
import { LineText } from './TabBlock';

const METHOD_NAMES: Record<string, string> = { card: 'Karte', voucher: 'Gutschein' };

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
  label: string;
  // The item's name and its options, shown on two lines as the ticket does.
  parts?: [string, string];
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
      label: i.name,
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
        label: l.label,
        parts: [lineName(l), l.optionText ?? ''] as [string, string],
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
            <LineText label={r.label} parts={r.parts} />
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

export function SplitPad({ b }: { b: Bill }) {
  const mode = useTill((s) => s.splitMode);
  const ref = useRef<HTMLDivElement>(null);
  // The pad is where the user works: its pay buttons stay in the window while
  // messages come and go (the ticket brings them in when it opens or switches mode).
  useWorkArea(ref);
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
