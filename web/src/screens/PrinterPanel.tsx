import { retryPrints, savePrinter, testPrint } from '../actions/panels';
import { withKind } from '../printer_choice';
import { useLines } from '../state/lines';
import { printerFrame } from '../state/panel_frame';
import { useShiftPrinter } from '../state/shift_printer';
import type { PrinterConfig } from '../types';
import { pressOnEnter } from './enter';
import './Panels.css';

// Kind "usb" is a printer of the system's print service (CUPS); the stored value keeps its name.
const KINDS: readonly [string, string][] = [
  ['none', 'Keiner (nur Vorschau)'],
  ['usb', 'USB / Systemdrucker (CUPS)'],
  ['network', 'Netzwerk (LAN, Port 9100)'],
  ['file', 'Datei (zum Prüfen)'],
];

// Edits change only the loaded value; the next refresh replaces unsaved ones.
function edit(change: (p: PrinterConfig, names: string[]) => PrinterConfig): void {
  useShiftPrinter.setState((s) =>
    s.printer ? { printer: change(s.printer, s.printerNames) } : {},
  );
}

function closePanel(): void {
  useLines.setState((s) => ({ panels: { ...s.panels, printer: false } }));
}

function TargetField({ printer, names }: { printer: PrinterConfig; names: string[] }) {
  if (printer.kind === 'usb') {
    return (
      <label>
        <span>Drucker</span>
        <select
          value={printer.target}
          onChange={(e) => edit((p) => ({ ...p, target: e.target.value }))}
        >
          <option value="">— bitte wählen —</option>
          {names.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
    );
  }
  const network = printer.kind === 'network';
  return (
    <label className="wide">
      <span>{network ? 'IP-Adresse' : 'Dateipfad'}</span>
      <input
        value={printer.target}
        placeholder={network ? '192.168.1.50' : '/home/kasse/bon.bin'}
        disabled={printer.kind === 'none'}
        onChange={(e) => edit((p) => ({ ...p, target: e.target.value }))}
      />
    </label>
  );
}

export function PrinterPanel() {
  const open = useLines((s) => s.panels.printer);
  const busy = useLines((s) => s.busy);
  const { printer, printerNames, printQueueCount } = useShiftPrinter();
  if (!open || !printer) return null;
  return (
    <section className="printer-box" onKeyDown={pressOnEnter}>
      <h3>Bondrucker</h3>
      <div className="prow">
        <label>
          <span>Anschluss</span>
          <select
            value={printer.kind}
            onChange={(e) => edit((p, names) => withKind(p, e.target.value, names))}
          >
            {KINDS.map(([kind, label]) => (
              <option key={kind} value={kind}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <TargetField printer={printer} names={printerNames} />
        <label className="check">
          <input
            type="checkbox"
            checked={printer.open_drawer_on_cash}
            onChange={(e) => edit((p) => ({ ...p, open_drawer_on_cash: e.target.checked }))}
          />
          Lade bei Barzahlung öffnen
        </label>
      </div>
      <div className="prow buttons">
        <button
          className="btn primary sm"
          data-enter
          onClick={() => void savePrinter(printerFrame, printer)}
        >
          Speichern
        </button>
        <button
          className="btn"
          title="Druckt eine Testseite — ohne einen Bon zu buchen"
          onClick={() => void testPrint(printerFrame, printer)}
        >
          Testdruck
        </button>
        <button className="btn ghost" onClick={closePanel}>
          Schließen
        </button>
      </div>
      {printQueueCount > 0 && (
        <div className="prow queue">
          <span className="chip wait">{printQueueCount} Bon(s) warten auf Nachdruck</span>
          <button className="btn" disabled={busy} onClick={() => void retryPrints(printerFrame)}>
            Jetzt nachdrucken
          </button>
        </div>
      )}
      <p className="hint muted small">
        Der Bon wird nach jeder Buchung automatisch gedruckt. Schlägt der Druck fehl, ist der Bon
        trotzdem gebucht und wartet hier auf den Nachdruck. Die Kassenlade hängt am Bondrucker. Ohne
        Drucker läuft die Kasse normal weiter — Bons lassen sich jederzeit als Vorschau ansehen.
      </p>
    </section>
  );
}
