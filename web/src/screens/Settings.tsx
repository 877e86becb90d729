import { useState } from 'react';
import type { SettingsTab } from '../state/back_office';
import './Settings.css';

const TABS: { key: SettingsTab; title: string }[] = [
  { key: 'artikel', title: 'Artikel & Kategorien' },
  { key: 'waren', title: 'Waren' },
  { key: 'kunden', title: 'Kunden' },
  { key: 'gutscheine', title: 'Gutscheine' },
  { key: 'betrieb', title: 'Betrieb & Bon' },
  { key: 'personal', title: 'Personal' },
  { key: 'daten', title: 'Daten & Cloud' },
  { key: 'protokoll', title: 'Protokoll' },
];

type Props = { paired: boolean; initialTab: SettingsTab; onClose(): void };

// The back office frame: header and tab row. The tabs' contents are still to come.
export function SettingsScreen({ initialTab, onClose }: Props) {
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  return (
    <div className="settings">
      <header className="bar">
        <div>
          <h1>Einstellungen</h1>
          <div className="muted small">Alles wird lokal auf dieser Kasse gespeichert.</div>
        </div>
        <div className="actions">
          <button className="btn" onClick={onClose}>
            Zurück zur Kasse
          </button>
        </div>
      </header>
      <div className="tabs set-tabs">
        {TABS.map((t) => (
          <button key={t.key} className={t.key === tab ? 'tab on' : 'tab'} onClick={() => setTab(t.key)}>
            {t.title}
          </button>
        ))}
      </div>
    </div>
  );
}
