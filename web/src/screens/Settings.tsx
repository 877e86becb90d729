import { useEffect, useState } from 'react';
import { reloadLists, resetOffice } from '../actions/office/runner';
import { setOffice, useOffice, type SettingsTab } from '../state/back_office';
import { ErrorLine, InfoLine } from './Card';
import { BusinessTab } from './settings/BusinessTab';
import { CustomersTab } from './settings/CustomersTab';
import { DataTab } from './settings/DataTab';
import { GoodsTab } from './settings/GoodsTab';
import { LogTab } from './settings/LogTab';
import { MenuTab } from './settings/MenuTab';
import { StaffTab } from './settings/StaffTab';
import { VouchersTab } from './settings/VouchersTab';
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

// `only` limits the tab row, for the staff set-up from the lock card.
type Props = { paired: boolean; initialTab: SettingsTab; onClose(): void; only?: SettingsTab[] };

function TabPanel({ tab, paired }: { tab: SettingsTab; paired: boolean }) {
  switch (tab) {
    case 'artikel':
      return <MenuTab />;
    case 'waren':
      return <GoodsTab />;
    case 'kunden':
      return <CustomersTab />;
    case 'gutscheine':
      return <VouchersTab />;
    case 'betrieb':
      return <BusinessTab />;
    case 'personal':
      return <StaffTab />;
    case 'daten':
      return <DataTab paired={paired} />;
    case 'protokoll':
      return <LogTab />;
  }
}

// The back office: header, tab row, its own message lines and the open tab.
// Every opening starts afresh and loads the lists once.
export function SettingsScreen({ paired, initialTab, onClose, only }: Props) {
  // Reset before the first render, so no list of an earlier opening shows.
  useState(() => resetOffice(initialTab));
  useEffect(() => {
    void reloadLists();
  }, []);
  const tab = useOffice((s) => s.tab);
  const info = useOffice((s) => s.info);
  const error = useOffice((s) => s.error);
  const tabs = only ? TABS.filter((t) => only.includes(t.key)) : TABS;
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
        {tabs.map((t) => (
          <button
            key={t.key}
            className={t.key === tab ? 'tab on' : 'tab'}
            onClick={() => setOffice({ tab: t.key })}
          >
            {t.title}
          </button>
        ))}
      </div>
      <InfoLine text={info} reveal="always" />
      <ErrorLine text={error} reveal="always" />
      <TabPanel tab={tab} paired={paired} />
    </div>
  );
}
