import { countedCents, denominationLabel, DENOMINATIONS, refusedCount } from '../cash_count';
import { formatMoney } from '../format';
import { cashMovement, closeShift, openShift, xReport } from '../actions/panels';
import { useCashInputs } from '../state/cash_inputs';
import { useLines } from '../state/lines';
import { cashFrame } from '../state/panel_frame';
import { useShiftPrinter } from '../state/shift_printer';
import { useTables } from '../state/tables';
import type { ShiftState } from '../types';
import { pressOnEnter } from './enter';
import './Panels.css';

function closePanel(): void {
  useLines.setState((s) => ({ panels: { ...s.panels, cash: false } }));
}

function OpenShiftForm({ busy }: { busy: boolean }) {
  const floatText = useCashInputs((s) => s.floatText);
  return (
    <>
      <p className="muted small">
        Keine Schicht geöffnet. Bons lassen sich zwar buchen, erscheinen aber erst mit offener
        Schicht im X-/Z-Bon.
      </p>
      <div className="prow" onKeyDown={pressOnEnter}>
        <label>
          <span>Anfangsbestand (Wechselgeld)</span>
          <input
            inputMode="decimal"
            value={floatText}
            onChange={(e) => useCashInputs.setState({ floatText: e.target.value })}
          />
        </label>
        <button
          className="btn primary sm"
          data-enter
          disabled={busy}
          onClick={() => void openShift(cashFrame, floatText)}
        >
          Schicht öffnen
        </button>
      </div>
    </>
  );
}

function Stat({ label, cents }: { label: string; cents: number }) {
  return (
    <div className="stat">
      <span className="v">{formatMoney(cents)}</span>
      <span className="l">{label}</span>
    </div>
  );
}

const emptyMovement = () => useCashInputs.setState({ movementAmount: '', movementReason: '' });

function MovementRow({ busy }: { busy: boolean }) {
  const amount = useCashInputs((s) => s.movementAmount);
  const reason = useCashInputs((s) => s.movementReason);
  const book = (kind: 'in' | 'out') =>
    void cashMovement(cashFrame, kind, amount, reason, emptyMovement);
  return (
    <div className="prow">
      <label>
        <span>Betrag</span>
        <input
          inputMode="decimal"
          placeholder="0,00"
          value={amount}
          onChange={(e) => useCashInputs.setState({ movementAmount: e.target.value })}
        />
      </label>
      <label className="wide">
        <span>Grund</span>
        <input
          placeholder="z. B. Lieferant bar bezahlt"
          value={reason}
          onChange={(e) => useCashInputs.setState({ movementReason: e.target.value })}
        />
      </label>
      <button className="btn" disabled={busy} onClick={() => book('in')}>
        Einlage
      </button>
      <button className="btn" disabled={busy} onClick={() => book('out')}>
        Entnahme
      </button>
    </div>
  );
}

function CountFields() {
  const counts = useCashInputs((s) => s.counts);
  const counted = countedCents(counts);
  const setCount = (denom: number, text: string) =>
    useCashInputs.setState((s) => ({ counts: { ...s.counts, [denom]: text } }));
  return (
    <>
      <p className="muted small">Zählprotokoll (Stückzahl je Schein/Münze):</p>
      <div className="denoms">
        {DENOMINATIONS.map((d) => (
          <label key={d}>
            <span>{denominationLabel(d)}</span>
            {/* A text field: a number field would empty a mistyped count, which then read as 0. */}
            <input
              inputMode="numeric"
              placeholder="0"
              value={counts[d] ?? ''}
              onChange={(e) => setCount(d, e.target.value)}
            />
          </label>
        ))}
      </div>
      <p className="counted">
        Gezählt{' '}
        {counted === null ? (
          <b className="refused">{refusedCount(counts)}</b>
        ) : (
          <b>{formatMoney(counted)}</b>
        )}
      </p>
    </>
  );
}

const emptyCounts = () => useCashInputs.setState({ counts: {} });

function OpenShiftView({ shift, busy }: { shift: ShiftState; busy: boolean }) {
  const printer = useShiftPrinter((s) => s.printer);
  const counts = useCashInputs((s) => s.counts);
  return (
    <>
      <div className="stats sfour">
        <Stat label="Umsatz Schicht" cents={shift.sales_total_cents} />
        <Stat label="davon bar" cents={shift.cash_total_cents} />
        <Stat label="davon Karte" cents={shift.card_total_cents} />
        <Stat label="Soll-Bargeld" cents={shift.expected_cash_cents} />
      </div>
      <MovementRow busy={busy} />
      <CountFields />
      <div className="prow buttons">
        <button className="btn" disabled={busy} onClick={() => void xReport(cashFrame, printer)}>
          X-Bericht
        </button>
        <button
          className="btn primary sm"
          disabled={busy}
          onClick={() => void closeShift(cashFrame, counts, emptyCounts)}
        >
          Z-Bon (Abschluss)
        </button>
        <button className="btn ghost" onClick={closePanel}>
          Schließen
        </button>
      </div>
      <p className="hint muted small">
        Der X-Bericht ist ein Zwischenstand und ändert nichts. Der Z-Bon schließt die Schicht{' '}
        <b>endgültig</b> ab, bekommt eine fortlaufende Z-Nummer und wird hochgeladen.
      </p>
    </>
  );
}

export function CashCountPanel() {
  const open = useLines((s) => s.panels.cash);
  const busy = useLines((s) => s.busy);
  const shift = useShiftPrinter((s) => s.shift);
  const openTabs = useTables((s) => s.tables?.open_count ?? 0);
  if (!open) return null;
  return (
    <section className="printer-box">
      <h3>Kassensturz</h3>
      {openTabs > 0 && (
        <p className="muted small">
          Hinweis: {openTabs} Tisch(e) mit offenem Deckel — noch kein Umsatz, zählt erst nach dem
          Kassieren.
        </p>
      )}
      {shift?.open ? <OpenShiftView shift={shift} busy={busy} /> : <OpenShiftForm busy={busy} />}
    </section>
  );
}
