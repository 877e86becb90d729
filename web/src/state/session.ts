// The way in: onboarding fields and the PIN lock. Lives only in the page, so a
// reload starts locked again.

import { create } from 'zustand';

export type OnboardingMode = 'choice' | 'standalone';

export type SessionSlice = {
  mode: OnboardingMode;
  pairCode: string;
  venue: string;
  unlocked: boolean;
  selectedStaff: string | null;
  pin: string;
};

export const useSession = create<SessionSlice>()(() => ({
  mode: 'choice',
  pairCode: '',
  venue: '',
  unlocked: false,
  selectedStaff: null,
  pin: '',
}));
