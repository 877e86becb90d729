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
  // The paper's width in mm (58 or 80): the text window breaks its lines as the printer does.
  receipt_width: number;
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
export type GuestOrdersAnswer = { orders?: GuestOrder[] } | null;
export type ReservationsAnswer = { reservations?: Reservation[] } | null;

export type GuestJobItem = { item_id: string | null; name: string; qty: number };

export type GuestJob = {
  id: string;
  kind: string;
  contact_name: string | null;
  contact_phone: string | null;
  address: string | null;
  wished_time: string | null;
  note: string | null;
  kiosk_no: number | null;
  dine_in: boolean | null;
  created_at: string;
  items: GuestJobItem[];
};

export type AuditEntry = { at: string; actor: string; action: string; details: string | null };

export type MasterItem = {
  id: string;
  name: string;
  price_cents: number;
  tax_rate: number;
  takeaway_tax_rate: number | null;
  available: boolean;
  station: string;
};

export type MasterCategory = { id: string; name: string; items: MasterItem[] };

export type ItemOption = { id: string; name: string; price_delta_cents: number };

export type OptionGroup = {
  id: string;
  name: string;
  kind: string;
  required: boolean;
  options: ItemOption[];
};

export type OrderSummary = {
  client_uuid: string;
  receipt_no: string;
  total_cents: number;
  item_count: number;
};

export type VoucherSale = { receipt: OrderSummary; code: string };

export type Voucher = {
  id: string;
  code: string;
  initial_cents: number;
  balance_cents: number;
  created_at: string;
  voided: boolean;
};

export type Customer = {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  note: string | null;
  loyalty_points: number;
};

export type TabItem = {
  id: number;
  name: string;
  price_cents: number;
  qty: number;
  tax_rate: number;
  round: number;
  course: number;
};

export type TabDetail = {
  tab_uuid: string | null;
  table_label: string;
  items: TabItem[];
  total_cents: number;
  rounds: number;
};

export type Ingredient = {
  id: string;
  name: string;
  unit: string;
  pack_size: number;
  pack_price_cents: number;
  stock: number | null;
  low_stock: number | null;
  low: boolean;
  supplier_id: string | null;
  supplier_name: string | null;
  reorder_target: number | null;
};

export type InventoryEntry = {
  kind: string;
  delta: number;
  stock_after: number;
  note: string | null;
  at: string;
  staff: string | null;
};

export type RecipeLine = {
  id: number;
  ingredient_id: string;
  ingredient_name: string;
  unit: string;
  amount: number;
  cost_cents: number;
};

export type RecipeCost = {
  item_id: string;
  lines: RecipeLine[];
  cost_cents: number;
  price_cents: number;
};

export type Supplier = {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  note: string | null;
  ingredient_count: number;
};

export type ProposalLine = {
  ingredient_id: string;
  name: string;
  unit: string;
  stock: number;
  target: number;
  target_is_default: boolean;
  packs: number;
  pack_size: number;
  cost_cents: number;
};

export type SupplierProposal = {
  supplier_id: string | null;
  supplier_name: string;
  phone: string | null;
  email: string | null;
  lines: ProposalLine[];
  total_cents: number;
};

export type SyncSummary = {
  categories: number;
  items: number;
  customers: number;
  staff: number;
  discounts: number;
  config: number;
  locations: number;
  registers: number;
  full: boolean;
  cursor: string;
};

// Records the page sends inside arguments (snake_case keys, as the back end reads them).

export type TicketLine = { item_id: string; qty: number; option_ids?: string[]; course?: number };

export type PaymentIn = {
  method: string;
  amount_cents: number;
  given_cents?: number;
  voucher_code?: string | null;
};

export type CustomerUse = { id: string; redeem_points?: number };

export type PaySelection = { tab_item_id: number; qty: number };

export type CountLine = { denom_cents: number; count: number };

export type JobItemIn = { item_id?: string | null; name: string; qty: number };

export type JobIn = {
  id: string;
  kind: string;
  contact_name?: string | null;
  contact_phone?: string | null;
  address?: string | null;
  wished_time?: string | null;
  note?: string | null;
  kiosk_no?: number | null;
  dine_in?: boolean | null;
  items: JobItemIn[];
};

// The settings as `save_settings` takes them: the state fields may be left out.
export type SettingsIn = Omit<
  Settings,
  'kds_urls' | 'kds_running' | 'loyalty_enabled' | 'logo_set'
> &
  Partial<Pick<Settings, 'kds_urls' | 'kds_running' | 'loyalty_enabled' | 'logo_set'>>;
