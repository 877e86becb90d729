// "Daten & Cloud": the menu as a CSV file, backups, and the cloud pairing.

import { pressOnEnter } from '../enter';
import {
  exportMenu,
  importMenu,
  pairFromOffice,
  restoreBackup,
  unpairFromOffice,
  writeBackup,
} from '../../actions/office/data';
import { setOffice, useOffice } from '../../state/back_office';
import { useBusy } from './parts';

// The cloud's web interface, as this installation was built for it.
declare const __WENU_CLOUD_WEB__: string;

const PAIR_CODE_LENGTH = 9;

function Cloud({ paired }: { paired: boolean }) {
  const busy = useBusy();
  const code = useOffice((s) => s.pairCode);
  if (paired) {
    return (
      <>
        <p className="muted">
          Diese Kasse ist mit der Wenu Cloud gekoppelt — Bons und Abschlüsse werden hochgeladen, die
          Speisekarte kann im Web gepflegt werden.
        </p>
        <button className="btn" disabled={busy} onClick={() => void unpairFromOffice()}>
          Kopplung lösen
        </button>
      </>
    );
  }
  return (
    <>
      <p className="muted">
        Optional: Mit der Wenu Cloud verbinden — Speisekarte im Web pflegen, Umsätze von überall
        einsehen. Den Kopplungscode finden Sie auf {__WENU_CLOUD_WEB__} unter „Standorte &amp;
        Kassen“. Lokal angelegte Artikel bleiben erhalten, werden aber noch nicht in die Cloud
        hochgeladen (der Zwei-Wege-Abgleich ist in Arbeit).
      </p>
      <div className="set-form" onKeyDown={pressOnEnter}>
        <div className="set-form-row">
          <label>
            <span>Kopplungscode</span>
            <input
              className="mono"
              placeholder="XXXX-XXXX"
              maxLength={PAIR_CODE_LENGTH}
              spellCheck={false}
              value={code}
              onChange={(e) =>
                setOffice({ pairCode: e.target.value.toUpperCase().slice(0, PAIR_CODE_LENGTH) })
              }
            />
          </label>
          <button
            className="btn dark"
            data-enter
            disabled={busy || code.length < PAIR_CODE_LENGTH}
            onClick={() => void pairFromOffice(code)}
          >
            Mit Wenu Cloud verbinden
          </button>
        </div>
      </div>
    </>
  );
}

export function DataTab({ paired }: { paired: boolean }) {
  const busy = useBusy();
  return (
    <div className="set-panel">
      <h3>Speisekarte als CSV</h3>
      <p className="muted">
        Zum Umzug oder zur Pflege in Excel: Spalten Kategorie; Artikel; Preis; Steuersatz;
        Steuersatz außer Haus; Verfügbar. Beim Import werden vorhandene Artikel (gleiche Kategorie
        und gleicher Name) aktualisiert, neue angelegt — es wird nichts gelöscht.
      </p>
      <div className="set-form-row">
        <button className="btn" disabled={busy} onClick={() => void exportMenu()}>
          Exportieren …
        </button>
        <button className="btn" disabled={busy} onClick={() => void importMenu()}>
          Importieren …
        </button>
      </div>

      <h3>Datensicherung</h3>
      <p className="muted">
        Sichert die komplette Kasse (Artikel, Bons, Schichten, Einstellungen) in eine Datei — z. B.
        auf einen USB-Stick. Die Wiederherstellung ersetzt den gesamten aktuellen Bestand.
      </p>
      <div className="set-form-row">
        <button className="btn" disabled={busy} onClick={() => void writeBackup()}>
          Sicherung erstellen …
        </button>
        <button className="btn" disabled={busy} onClick={() => void restoreBackup()}>
          Sicherung wiederherstellen …
        </button>
      </div>

      <h3>Wenu Cloud</h3>
      <Cloud paired={paired} />
    </div>
  );
}
