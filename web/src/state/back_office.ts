// Whether the settings screen replaces the register, and at which tab it opens.

import { create } from 'zustand';
import type { SettingsTab } from '../screens/Settings';

export type BackOfficeSlice = { open: boolean; tab: SettingsTab };

export const useBackOffice = create<BackOfficeSlice>()(() => ({ open: false, tab: 'artikel' }));
