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

function ReceiptRow({ r, paired, canPrint }: { r: OrderRow; paired: boolean; canPrint: boolean }) {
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
          disabled={busy}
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
              />
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
