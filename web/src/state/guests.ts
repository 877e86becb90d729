// What the guest fetch brings: open guest orders, taken-over jobs, today's reservations.

import { create } from 'zustand';
import type { GuestJob, GuestOrder, Reservation } from '../types';

export type GuestsSlice = {
  orders: GuestOrder[];
  jobs: GuestJob[];
  reservations: Reservation[];
};

export const useGuests = create<GuestsSlice>()(() => ({ orders: [], jobs: [], reservations: [] }));
