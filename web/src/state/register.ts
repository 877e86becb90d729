// The register's data as the refresh last loaded it: status, menu, receipts,
// the settings flags the till needs, and the staff that may log in.

import { create } from 'zustand';
import type { AppStatus, MenuCategory, PosState, SettingsFlags, StaffMember } from '../types';

export const INITIAL_SETTINGS_FLAGS: SettingsFlags = {
  pay_cash: true,
  pay_card: true,
  table_count: 0,
  loyalty_enabled: false,
  receipt_width: 80,
};

export type RegisterSlice = {
  status: AppStatus | null;
  menu: MenuCategory[];
  posState: PosState | null;
  flags: SettingsFlags;
  // The active members the last staff read found; none before it and after a failed
  // one, whose text is `staffError`: an unread list is never an empty one.
  activeStaff: StaffMember[] | null;
  staffError: string | null;
};

export const useRegister = create<RegisterSlice>()(() => ({
  status: null,
  menu: [],
  posState: null,
  flags: INITIAL_SETTINGS_FLAGS,
  activeStaff: null,
  staffError: null,
}));
