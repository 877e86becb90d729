import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { formatMoney, formatTime } from '../format';
import { useLines } from '../state/lines';
import { useShiftPrinter } from '../state/shift_printer';
import { preview, reprint, storno } from '../actions/till/receipts';
import type { OrderRow, PosState } from '../types';

export function methodName(method: string): string {
  if (method === 'card') return 'Karte';
  if (method === 'voucher') return 'Gutschein';
  if (method === 'mixed') return 'Gemischt';
  return 'Bar';
}

// A storno of any receipt but the newest puts the cancellation's row at the top and moves
// the rows below down one place: the next receipt's "stornieren" then lies where the
// finger just tapped. A row that changed its place takes no storno tap for this long.
const MOVED_ROW_GUARD_MS = 1500;

// The receipts whose place in the list changed less than MOVED_ROW_GUARD_MS ago. Worked
// out before the browser paints the new order, so a moved row never shows a live link.
function useMovedRows(ids: string[]): ReadonlySet<string> {
  const key = ids.join(' ');
  const before = useRef(key);
  const timer = useRef<number | undefined>(undefined);
  const [moved, setMoved] = useState<ReadonlySet<string>>(() => new Set());
  useLayoutEffect(() => {
    const places = new Map(before.current.split(' ').map((id, i) => [id, i]));
    before.current = key;
    const now = key.split(' ').filter((id, i) => places.has(id) && places.get(id) !== i);
    if (now.length === 0) return;
    setMoved((m) => new Set([...m, ...now]));
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setMoved(new Set()), MOVED_ROW_GUARD_MS);
  }, [key]);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return moved;
}

function ReceiptRow({
  r,
  paired,
  canPrint,
  justMoved,
}: {
  r: OrderRow;
  paired: boolean;
  canPrint: boolean;
  justMoved: boolean;
}) {
  const busy = useLines((s) => s.busy);
  return (
    <li>
      <span className="mono-s">{r.receipt_no}</span>
      <span className="small muted">{formatTime(r.sold_at)}</span>
      <span className="small">{methodName(r.payment_method)}</span>
      {r.training && <span className="chip train">Schulung</span>}
      {r.is_storno && <span className="chip storno">Storno</span>}
      {r.stornoed && <span className="chip storno">storniert</span>}
      <span className="grow" />
      <button className="link tiny" onClick={() => void preview(r.client_uuid)}>
        Bon
      </button>
      {canPrint && (
        <button className="link tiny" onClick={() => void reprint(r.client_uuid)}>
          drucken
        </button>
      )}
      {r.is_storno || r.stornoed ? (
        <span className="link-slot" />
      ) : (
        <button
          className="link tiny"
          title="Gegenbuchung erzeugen (Original bleibt erhalten)"
          disabled={busy || justMoved}
          onClick={() => void storno(r.client_uuid, r.receipt_no)}
        >
          stornieren
        </button>
      )}
      {paired && (
        <span className={r.synced ? 'chip ok' : 'chip wait'}>
          {r.synced ? 'übertragen' : 'wartet'}
        </span>
      )}
      <span className={r.total_cents < 0 ? 'lp neg' : 'lp'}>{formatMoney(r.total_cents)}</span>
    </li>
  );
}

// The day's figures and the newest receipts, under the till.
export function DayFigures({ state, paired }: { state: PosState; paired: boolean }) {
  const printerKind = useShiftPrinter((s) => s.printer?.kind ?? 'none');
  const moved = useMovedRows(state.recent.map((r) => r.client_uuid));
  return (
    <div className="bottom">
      <div className="stats">
        <div className="stat">
          <span className="v">{formatMoney(state.today_revenue_cents)}</span>
          <span className="l">Umsatz heute</span>
        </div>
        <div className="stat">
          <span className="v">{state.today_count}</span>
          <span className="l">Bons heute</span>
        </div>
        {paired && (
          <div className="stat">
            <span className="v">{state.pending}</span>
            <span className="l">Warten auf Upload</span>
          </div>
        )}
      </div>
      <div className="recent">
        <h3>Letzte Bons</h3>
        {state.recent.length === 0 ? (
          <p className="small muted">Noch keine Bons.</p>
        ) : (
          <ul>
            {state.recent.map((r) => (
              <ReceiptRow
                key={r.client_uuid}
                r={r}
                paired={paired}
                canPrint={printerKind !== 'none'}
                justMoved={moved.has(r.client_uuid)}
              />
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
