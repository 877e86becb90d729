import type { AppStatus, GuestJob, Settings, StaffMember } from '../../src/types';

// Minimal but complete records as the back end writes them.

export function appStatus(over: Partial<AppStatus> = {}): AppStatus {
  return {
    paired: false,
    standalone: true,
    venue_name: 'Café Linde',
    register_name: 'Kasse 1',
    location_name: null,
    last_pull: null,
    counts: { categories: 0, items: 0, customers: 0, staff: 0 },
    db_path: '/data/wenukasse.sqlite',
    pin_lock: false,
    staff_name: null,
    training: false,
    ...over,
  };
}

export function settings(over: Partial<Settings> = {}): Settings {
  return {
    venue_name: 'Café Linde',
    biz_address: '',
    biz_tax_id: '',
    receipt_header: '',
    receipt_footer: '',
    receipt_width: 80,
    pay_cash: true,
    pay_card: false,
    table_count: 0,
    kds_enabled: false,
    kds_urls: [],
    kds_running: false,
    training_mode: false,
    loyalty_enabled: true,
    logo_set: false,
    pin_lock: false,
    ...over,
  };
}

export const STAFF: StaffMember[] = [
  { id: 's1', name: 'Anna', role: 'manager', active: true },
  { id: 's2', name: 'Bert', role: 'cashier', active: false },
  { id: 's3', name: 'Cem', role: 'cashier', active: true },
];

export function guestJob(over: Partial<GuestJob> = {}): GuestJob {
  return {
    id: 'j1',
    kind: 'pickup',
    contact_name: null,
    contact_phone: null,
    address: null,
    wished_time: null,
    note: null,
    kiosk_no: null,
    dine_in: null,
    created_at: '2026-05-04T11:00:00+00:00',
    items: [],
    ...over,
  };
}
