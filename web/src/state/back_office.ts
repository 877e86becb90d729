// Whether the settings screen replaces the register, and at which tab it opens.

import { create } from 'zustand';

export type SettingsTab = 'artikel' | 'waren' | 'kunden' | 'gutscheine' | 'betrieb' | 'personal' | 'daten' | 'protokoll';

export type BackOfficeSlice = { open: boolean; tab: SettingsTab };

export const useBackOffice = create<BackOfficeSlice>()(() => ({ open: false, tab: 'artikel' }));
