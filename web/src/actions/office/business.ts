// What the "Betrieb & Bon" tab does: the settings record is edited in place
// and saved whole; the logo is set and removed on its own.

import { call } from '../../bridge';
import { runAction } from './runner';
import { setOffice, useOffice } from '../../state/back_office';
import type { Settings } from '../../types';

export function editSettings(patch: Partial<Settings>) {
  const s = useOffice.getState().settings;
  if (s) setOffice({ settings: { ...s, ...patch } });
}

export function saveSettings(settings: Settings) {
  void runAction(() => call('save_settings', { settings }), 'Einstellungen gespeichert.');
}

export function removeLogo() {
  void runAction(() => call('remove_logo'), 'Logo entfernt.');
}
