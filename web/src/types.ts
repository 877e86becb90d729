// JSON records the back end answers with (snake_case keys, as written by it).

export type RowCounts = { categories: number; items: number; customers: number; staff: number };

export type AppStatus = {
  paired: boolean;
  standalone: boolean;
  venue_name: string | null;
  register_name: string | null;
  location_name: string | null;
  last_pull: string | null;
  counts: RowCounts;
  db_path: string;
  pin_lock: boolean;
  staff_name: string | null;
  training: boolean;
};

export type MenuItem = {
  id: string;
  name: string;
  price_cents: number;
  tax_rate: number;
  available: boolean;
  has_options: boolean;
};

export type MenuCategory = { id: string; name: string; items: MenuItem[] };

export type OrderRow = {
  client_uuid: string;
  receipt_no: string;
  sold_at: string;
  total_cents: number;
  item_count: number;
  payment_method: string;
  synced: boolean;
  is_storno: boolean;
  stornoed: boolean;
  training: boolean;
};

export type PosState = {
  pending: number;
  today_count: number;
  today_revenue_cents: number;
  recent: OrderRow[];
};

export type PrinterConfig = { kind: string; target: string; open_drawer_on_cash: boolean };

export type ShiftState = {
  open: boolean;
  uuid: string | null;
  opened_at: string | null;
  opening_float_cents: number;
  sales_count: number;
  sales_total_cents: number;
  cash_total_cents: number;
  card_total_cents: number;
  movements_cents: number;
  expected_cash_cents: number;
};

export type Settings = {
  venue_name: string;
  biz_address: string;
  biz_tax_id: string;
  receipt_header: string;
  receipt_footer: string;
  receipt_width: number;
  pay_cash: boolean;
  pay_card: boolean;
  table_count: number;
  kds_enabled: boolean;
  kds_urls: string[];
  kds_running: boolean;
  training_mode: boolean;
  loyalty_enabled: boolean;
  logo_set: boolean;
  pin_lock: boolean;
};

// The part of the settings that the register keeps between refreshes.
export type SettingsFlags = {
  pay_cash: boolean;
  pay_card: boolean;
  table_count: number;
  loyalty_enabled: boolean;
};

export type TableState = {
  label: string;
  tab_uuid: string | null;
  total_cents: number;
  item_count: number;
  opened_at: string | null;
};

export type TablesState = { count: number; open_count: number; tables: TableState[] };

export type TableShape = 'round' | 'square';
export type TableLayoutEntry = { label: string; x: number; y: number; shape: TableShape };
export type TableLayout = Record<string, { x: number; y: number; shape: TableShape }>;

export type StaffMember = { id: string; name: string; role: string; active: boolean };

// Guest orders and reservations are the cloud's own JSON, passed on unchanged.
export type GuestOrder = Record<string, unknown>;
export type Reservation = Record<string, unknown> & { status?: string };
export type GuestJob = Record<string, unknown>;
