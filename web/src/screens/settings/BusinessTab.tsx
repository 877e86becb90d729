// "Betrieb & Bon": the settings record, edited in place and saved whole.

import { pressOnEnter } from '../enter';
import { tableCountOf } from '../../format';
import { chooseLogo } from '../../actions/office/data';
import { editSettings as edit, removeLogo, saveSettings } from '../../actions/office/business';
import { useOffice } from '../../state/back_office';
import type { Settings } from '../../types';
import { Check, Field, useBusy } from './parts';

function Kds({ s }: { s: Settings }) {
  return (
    <>
      <h3>Küchendisplay (KDS)</h3>
      <p className="muted">
        Ein Tablet in der Küche zeigt Bestellungen live: Tisch-Runden und Schnellverkäufe erscheinen
        als Tickets, Antippen schaltet Neu → In Arbeit → Fertig. Läuft komplett im eigenen WLAN —
        ohne Cloud, ohne Konto.
      </p>
      <Check checked={s.kds_enabled} onChange={(kds_enabled) => edit({ kds_enabled })}>
        Küchendisplay aktivieren
      </Check>
      {s.kds_enabled && (
        <>
          {s.kds_running ? (
            <p className="muted kds-urls">
              Im Browser des Küchen-Tablets öffnen:{' '}
              {s.kds_urls.map((u) => (
                <code key={u}>{u}</code>
              ))}
            </p>
          ) : (
            <p className="muted">Der Küchen-Server startet beim Speichern.</p>
          )}
          <p className="hint left">
            Hinweis: Jedes Gerät im selben WLAN kann das Küchendisplay öffnen — für den
            Gastraum-Einsatz das WLAN entsprechend absichern.
          </p>
        </>
      )}
    </>
  );
}

function ReceiptLayout({ s }: { s: Settings }) {
  const busy = useBusy();
  return (
    <>
      <h3>Bon-Layout</h3>
      <div className="set-form-row logo-row">
        <span>
          <b>Bon-Logo:</b>{' '}
          {s.logo_set
            ? 'gesetzt — wird schwarz-weiß über dem Bon-Kopf gedruckt.'
            : 'keines gesetzt. PNG/JPEG wählen; Bondrucker drucken schwarz-weiß.'}
        </span>
        <button className="btn ghost" disabled={busy} onClick={() => void chooseLogo()}>
          Logo wählen …
        </button>
        {s.logo_set && (
          <button className="btn" disabled={busy} onClick={removeLogo}>
            entfernen
          </button>
        )}
      </div>
      <div className="set-grid">
        <Field label="Papierbreite">
          <select
            value={String(s.receipt_width)}
            onChange={(e) => edit({ receipt_width: Number(e.target.value) })}
          >
            <option value="80">80 mm (Standard)</option>
            <option value="58">58 mm (schmale Drucker)</option>
          </select>
        </Field>
        <Field label="Zusätzliche Kopfzeilen (optional)" full>
          <textarea
            rows={2}
            placeholder={'Tel. 01234 / 56789\nwww.mein-cafe.de'}
            value={s.receipt_header}
            onChange={(e) => edit({ receipt_header: e.target.value })}
          />
        </Field>
        <Field label="Fußtext (optional — ersetzt „Vielen Dank für Ihren Besuch!“)" full>
          <textarea
            rows={2}
            value={s.receipt_footer}
            onChange={(e) => edit({ receipt_footer: e.target.value })}
          />
        </Field>
      </div>
      <p className="hint left">
        Der Hinweis „KEIN STEUERLICHER BELEG“ bleibt auf jedem Bon, bis eine zertifizierte TSE
        angebunden ist.
      </p>
    </>
  );
}

function Modes({ s }: { s: Settings }) {
  return (
    <>
      <h3>Betriebsmodus</h3>
      <div className="set-grid checks">
        <Check checked={s.training_mode} onChange={(training_mode) => edit({ training_mode })}>
          <b>Schulungsmodus</b> — Übungsbons mit eigener Nummer (TRAIN-…), zählen nie zum Umsatz,
          werden nie hochgeladen. Deutlich auf jedem Bon gekennzeichnet.
        </Check>
        <Check
          checked={s.loyalty_enabled}
          onChange={(loyalty_enabled) => edit({ loyalty_enabled })}
        >
          <b>Treueprogramm</b> — Kunden sammeln 1 Punkt je 1 € Warenwert (nach Rabatt, ohne
          Trinkgeld); 100 Punkte = 5 € Rabatt. Kunden anlegen unter „Kunden", zuordnen beim
          Kassieren.
        </Check>
        <Check checked={s.pin_lock} onChange={(pin_lock) => edit({ pin_lock })}>
          <b>PIN-Anmeldung</b> — die Kasse startet gesperrt, Mitarbeiter melden sich mit ihrer PIN
          an; der Name steht auf dem Bon und im Protokoll. (Personal unter „Personal" anlegen.)
        </Check>
      </div>
    </>
  );
}

export function BusinessTab() {
  const busy = useBusy();
  const s = useOffice((st) => st.settings);
  if (!s) return null;
  return (
    <div className="set-panel" onKeyDown={pressOnEnter}>
      <h3>Betriebsdaten</h3>
      <p className="muted">Stehen auf jedem Bon. Pflichtangaben klärt Ihr Steuerberater.</p>
      <div className="set-grid">
        <Field label="Name des Betriebs">
          <input value={s.venue_name} onChange={(e) => edit({ venue_name: e.target.value })} />
        </Field>
        <Field label="Steuernummer / USt-IdNr. (optional)">
          <input value={s.biz_tax_id} onChange={(e) => edit({ biz_tax_id: e.target.value })} />
        </Field>
        <Field label="Adresse (optional, mehrzeilig)" full>
          <textarea
            rows={2}
            placeholder={'Musterstraße 1\n12345 Musterstadt'}
            value={s.biz_address}
            onChange={(e) => edit({ biz_address: e.target.value })}
          />
        </Field>
      </div>

      <h3>Tische</h3>
      <p className="muted">
        Mit Tischen sammelt die Kasse Bestellrunden auf offenen Deckeln — kassiert wird am Ende,
        auch getrennt. 0 = ohne Tische (reiner Schnellverkauf, z. B. Imbiss).
      </p>
      <div className="set-grid">
        <Field label="Anzahl Tische">
          <input
            inputMode="numeric"
            value={String(s.table_count)}
            onChange={(e) => edit({ table_count: tableCountOf(e.target.value) })}
          />
        </Field>
      </div>

      <Kds s={s} />
      <ReceiptLayout s={s} />
      <Modes s={s} />

      <h3>Zahlarten</h3>
      <div className="set-grid checks">
        <Check checked={s.pay_cash} onChange={(pay_cash) => edit({ pay_cash })}>
          Barzahlung
        </Check>
        <Check checked={s.pay_card} onChange={(pay_card) => edit({ pay_card })}>
          Kartenzahlung (eigenes Terminal — die Kasse bucht nur den Betrag)
        </Check>
      </div>
      <div className="set-form-row save-row">
        <button className="btn dark" data-enter disabled={busy} onClick={() => saveSettings(s)}>
          Speichern
        </button>
      </div>
    </div>
  );
}
