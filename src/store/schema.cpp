/*
 * Holds the SQLite schema as data: a base script that creates the tables and their indexes, a list
 * of columns to add afterwards, a second script for indexes on those columns, and the names to
 * look for in an existing database. They have to be applied in that order, because each step
 * refers to tables or columns that an earlier one brings in. A database from an earlier run keeps
 * its tables as they are, so a new column belongs in the list, while a new table or index belongs
 * in a script and in the name list. The include is needed for linking: without the header's extern
 * declarations these namespace-level constants would be private to this translation unit.
 */
#include "store/schema.h"

namespace wk::db {

// IF NOT EXISTS compares names only, so editing a column here changes fresh databases and leaves
// existing tables untouched. No foreign keys are declared: deleting an order does not remove its
// order_items or payments, and a wrong order_uuid is accepted. Amounts in columns ending in _cents
// are whole cents, so 12.50 is stored as 1250. Figures such as counted_cents in shifts and stock
// in ingredients may be NULL, which is distinct from 0. print_queue is keyed by order_uuid, so an
// order can wait there once at most. SQLite lets a TEXT PRIMARY KEY be NULL, so writers must
// supply the id themselves.
const std::string_view kSchemaScript = R"sql(
CREATE TABLE IF NOT EXISTS sync_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

-- Stammdaten (aus der Cloud gezogen)
CREATE TABLE IF NOT EXISTS categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY,
  category_id TEXT,
  name TEXT NOT NULL,
  price_cents INTEGER NOT NULL DEFAULT 0,
  tax_rate INTEGER NOT NULL DEFAULT 19,
  available INTEGER NOT NULL DEFAULT 1,
  sort INTEGER NOT NULL DEFAULT 0,
  barcode TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_items_cat ON items(category_id);
CREATE TABLE IF NOT EXISTS customers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT,
  phone TEXT,
  company TEXT,
  address TEXT,
  tax_id TEXT,
  note TEXT,
  loyalty_points INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS staff (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  pin_hash TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'cashier',
  active INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS discounts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'percent',
  value INTEGER NOT NULL DEFAULT 0,
  scope TEXT NOT NULL DEFAULT 'order',
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS config (
  cfg_key TEXT PRIMARY KEY,
  value_json TEXT NOT NULL,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS locations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  address TEXT,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS registers (
  id TEXT PRIMARY KEY,
  location_id TEXT,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  updated_at TEXT
);

-- Transaktionen (hier entstanden, append-only).
-- synced = 0 is the outbox at the same time: every row not yet acknowledged by the
-- cloud waits there for the upload. Booked receipts are never changed.
CREATE TABLE IF NOT EXISTS orders (
  client_uuid TEXT PRIMARY KEY,
  receipt_no TEXT NOT NULL,
  sold_at TEXT NOT NULL,
  total_cents INTEGER NOT NULL DEFAULT 0,
  item_count INTEGER NOT NULL DEFAULT 0,
  payment_method TEXT NOT NULL DEFAULT 'cash',
  dine_in INTEGER NOT NULL DEFAULT 1,
  table_label TEXT,
  status TEXT NOT NULL DEFAULT 'paid',
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_orders_pending ON orders(synced);
CREATE INDEX IF NOT EXISTS idx_orders_sold ON orders(sold_at);
CREATE TABLE IF NOT EXISTS order_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_uuid TEXT NOT NULL,
  name TEXT NOT NULL,
  price_cents INTEGER NOT NULL DEFAULT 0,
  qty INTEGER NOT NULL DEFAULT 1,
  tax_rate INTEGER NOT NULL DEFAULT 19
);
CREATE INDEX IF NOT EXISTS idx_order_items ON order_items(order_uuid);
CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_uuid TEXT NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  method TEXT NOT NULL DEFAULT 'cash',
  amount_cents INTEGER NOT NULL DEFAULT 0,
  given_cents INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_payments_order ON payments(order_uuid);
CREATE TABLE IF NOT EXISTS shifts (
  client_uuid TEXT PRIMARY KEY,
  opened_at TEXT NOT NULL,
  closed_at TEXT,
  opening_float_cents INTEGER NOT NULL DEFAULT 0,
  counted_cents INTEGER,
  expected_cents INTEGER,
  diff_cents INTEGER,
  sales_total_cents INTEGER,
  sales_count INTEGER,
  cash_total_cents INTEGER,
  card_total_cents INTEGER,
  tip_total_cents INTEGER,
  discount_total_cents INTEGER,
  storno_count INTEGER,
  storno_total_cents INTEGER,
  counting_json TEXT,
  z_number INTEGER,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS cash_movements (
  client_uuid TEXT PRIMARY KEY,
  shift_uuid TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'in',
  amount_cents INTEGER NOT NULL DEFAULT 0,
  reason TEXT,
  created_at TEXT NOT NULL,
  synced INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_cm_shift ON cash_movements(shift_uuid);
-- The upload count of every reload finds the waiting shifts and movements by index.
CREATE INDEX IF NOT EXISTS idx_shifts_pending ON shifts(synced);
CREATE INDEX IF NOT EXISTS idx_cm_pending ON cash_movements(synced);
CREATE TABLE IF NOT EXISTS tabs (
  client_uuid TEXT PRIMARY KEY,
  table_label TEXT NOT NULL,
  opened_at TEXT NOT NULL,
  closed_at TEXT,
  status TEXT NOT NULL DEFAULT 'open'
);
CREATE INDEX IF NOT EXISTS idx_tabs_open ON tabs(status);
CREATE TABLE IF NOT EXISTS tab_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tab_uuid TEXT NOT NULL,
  item_id TEXT,
  name TEXT NOT NULL,
  price_cents INTEGER NOT NULL DEFAULT 0,
  qty INTEGER NOT NULL DEFAULT 1,
  tax_rate INTEGER NOT NULL DEFAULT 19,
  round INTEGER NOT NULL DEFAULT 1,
  added_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_tab_items ON tab_items(tab_uuid);
CREATE TABLE IF NOT EXISTS option_groups (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'single',
  required INTEGER NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT,
  dirty INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_og_item ON option_groups(item_id);
CREATE TABLE IF NOT EXISTS options (
  id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL,
  name TEXT NOT NULL,
  price_delta_cents INTEGER NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT,
  dirty INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_opt_group ON options(group_id);
CREATE TABLE IF NOT EXISTS kds_tickets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source TEXT NOT NULL,
  created_at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'new',
  done_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_kds_status ON kds_tickets(status);
CREATE INDEX IF NOT EXISTS idx_kds_done ON kds_tickets(status, done_at);
CREATE TABLE IF NOT EXISTS kds_ticket_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ticket_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  qty INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS idx_kds_items ON kds_ticket_items(ticket_id);
CREATE TABLE IF NOT EXISTS audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at TEXT NOT NULL,
  actor TEXT NOT NULL DEFAULT 'Kasse',
  action TEXT NOT NULL,
  details TEXT
);
CREATE TABLE IF NOT EXISTS print_queue (
  order_uuid TEXT PRIMARY KEY,
  queued_at TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 1,
  last_error TEXT
);
CREATE TABLE IF NOT EXISTS ingredients (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  unit TEXT NOT NULL DEFAULT 'g',
  pack_size REAL NOT NULL DEFAULT 1000,
  pack_price_cents INTEGER NOT NULL DEFAULT 0,
  stock REAL,
  low_stock REAL,
  updated_at TEXT,
  dirty INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS recipe_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id TEXT NOT NULL,
  ingredient_id TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_recipe_item ON recipe_items(item_id);
CREATE TABLE IF NOT EXISTS vouchers (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  initial_cents INTEGER NOT NULL DEFAULT 0,
  balance_cents INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  voided_at TEXT,
  updated_at TEXT,
  dirty INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS voucher_tx (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  voucher_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  delta_cents INTEGER NOT NULL DEFAULT 0,
  balance_after INTEGER NOT NULL DEFAULT 0,
  order_uuid TEXT,
  at TEXT NOT NULL,
  staff TEXT
);
CREATE INDEX IF NOT EXISTS idx_vtx_voucher ON voucher_tx(voucher_id);
CREATE INDEX IF NOT EXISTS idx_vtx_order ON voucher_tx(order_uuid);
CREATE TABLE IF NOT EXISTS inventory_tx (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ingredient_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  delta REAL NOT NULL DEFAULT 0,
  stock_after REAL NOT NULL DEFAULT 0,
  note TEXT,
  at TEXT NOT NULL,
  staff TEXT
);
CREATE INDEX IF NOT EXISTS idx_invtx_ing ON inventory_tx(ingredient_id);
CREATE TABLE IF NOT EXISTS table_layout (
  label TEXT PRIMARY KEY,
  x REAL NOT NULL,
  y REAL NOT NULL,
  shape TEXT NOT NULL DEFAULT 'square'
);
CREATE TABLE IF NOT EXISTS suppliers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT,
  email TEXT,
  note TEXT,
  updated_at TEXT
);
-- Entities: category, item, staff, customer (inventory also writes recipe, ingredient).
CREATE TABLE IF NOT EXISTS sync_tombstones (
  entity TEXT NOT NULL,
  id TEXT NOT NULL,
  at TEXT NOT NULL,
  PRIMARY KEY (entity, id)
);
CREATE TABLE IF NOT EXISTS loyalty_tx (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  delta INTEGER NOT NULL DEFAULT 0,
  points_after INTEGER NOT NULL DEFAULT 0,
  order_uuid TEXT,
  at TEXT NOT NULL,
  staff TEXT
);
CREATE INDEX IF NOT EXISTS idx_ltx_customer ON loyalty_tx(customer_id);
CREATE INDEX IF NOT EXISTS idx_ltx_order ON loyalty_tx(order_uuid);
-- kind: pickup or delivery (guest orders also store kiosk).
CREATE TABLE IF NOT EXISTS guest_jobs (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  contact_name TEXT,
  contact_phone TEXT,
  address TEXT,
  wished_time TEXT,
  note TEXT,
  created_at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  done_at TEXT
);
CREATE TABLE IF NOT EXISTS guest_job_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL,
  item_id TEXT,
  name TEXT NOT NULL,
  qty INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS idx_gji_job ON guest_job_items(job_id);
)sql";

// Shorthand for the most frequent column declaration below, undefined again right after the list.
// SQLite adds a NOT NULL column to an existing table only if it has a default other than NULL, so
// the two parts belong together. Rows stored before the column was added then read as 0: an older
// order gets tip_cents 0, not NULL. The macro must stay a plain string literal, since each entry
// keeps a view of the text and not a copy.
#define I0 "INTEGER NOT NULL DEFAULT 0"
// Positions matter: kRecipeCheckBefore is 22, the index of the recipe_items `dirty` entry, so an
// entry inserted above it shifts the check unless that constant moves too. Appending at the end is
// the simple case, with the array size raised here and in the header; a size larger than the list
// would leave empty entries. SQLite refuses to add a column that is already there, and these
// entries carry no guard of their own. Entries declared as bare TEXT, INTEGER or REAL leave NULL
// in older rows. The index script depends on entries 2 and 4, storno_of and shift_uuid, and its
// unique index cannot be created while two orders share a storno_of.
const ColumnMigration kMigrations[29] = {
    {"orders", "discount_cents", I0},
    {"orders", "tip_cents", I0},
    {"orders", "storno_of", "TEXT"},
    {"orders", "cash_given_cents", I0},
    {"orders", "shift_uuid", "TEXT"},
    {"categories", "dirty", I0},
    {"items", "dirty", I0},
    {"staff", "dirty", I0},
    {"items", "takeaway_tax_rate", "INTEGER"},
    {"orders", "training", I0},
    {"orders", "staff_name", "TEXT"},
    {"order_items", "item_id", "TEXT"},
    {"customers", "dirty", I0},
    {"orders", "customer_id", "TEXT"},
    {"guest_jobs", "kiosk_no", "INTEGER"},
    {"guest_jobs", "dine_in", "INTEGER"},
    {"items", "station", "TEXT NOT NULL DEFAULT 'kueche'"},
    {"kds_tickets", "station", "TEXT NOT NULL DEFAULT 'kueche'"},
    {"kds_ticket_items", "course", "INTEGER NOT NULL DEFAULT 1"},
    {"tab_items", "course", "INTEGER NOT NULL DEFAULT 1"},
    {"ingredients", "supplier_id", "TEXT"},
    {"ingredients", "reorder_target", "REAL"},
    {"recipe_items", "dirty", I0},
    {"recipe_items", "updated_at", "TEXT"},
    // 1 on the rows this register created: unpairing keeps them whatever the upload did
    // to `dirty`. Never pushed, never written by the pull; NULL on older and pulled rows.
    {"categories", "made_here", "INTEGER"},
    {"items", "made_here", "INTEGER"},
    {"staff", "made_here", "INTEGER"},
    {"customers", "made_here", "INTEGER"},
    // How much of a job's line bookings have already left out of their kitchen tickets,
    // so a job cashed in parts leaves each piece out once.
    {"guest_job_items", "booked_qty", I0},
};
#undef I0

// A shift's figures are read by its id, on every state refresh and at the close.
// One cancellation per receipt: a second counter-order for the same order is refused
// by the database itself, whatever the code above it does.
const std::string_view kIndexScript = R"sql(
CREATE INDEX IF NOT EXISTS idx_orders_shift ON orders(shift_uuid);
CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_storno_of ON orders(storno_of)
  WHERE storno_of IS NOT NULL;
)sql";

// The 57 names are 33 tables and 24 indexes, 22 of them from the base script and 2 from the index
// script. The order does not follow creation: the last four are indexes from both scripts. A name
// left out here goes unnoticed when the object is absent, and a misspelled one can never be found.
// Columns are not covered, so a complete set of names does not show that the migrations have run.
// SQLite also creates objects of its own, such as sqlite_sequence for AUTOINCREMENT and automatic
// indexes for text keys, so a database holds more objects than this list.
const std::string_view kSchemaObjects[57] = {
    "sync_meta",
    "categories",
    "items",
    "idx_items_cat",
    "customers",
    "staff",
    "discounts",
    "config",
    "locations",
    "registers",
    "orders",
    "idx_orders_pending",
    "idx_orders_sold",
    "order_items",
    "idx_order_items",
    "payments",
    "idx_payments_order",
    "shifts",
    "cash_movements",
    "idx_cm_shift",
    "tabs",
    "idx_tabs_open",
    "tab_items",
    "idx_tab_items",
    "option_groups",
    "idx_og_item",
    "options",
    "idx_opt_group",
    "kds_tickets",
    "idx_kds_status",
    "idx_kds_done",
    "kds_ticket_items",
    "idx_kds_items",
    "audit_log",
    "print_queue",
    "ingredients",
    "recipe_items",
    "idx_recipe_item",
    "vouchers",
    "voucher_tx",
    "idx_vtx_voucher",
    "idx_vtx_order",
    "inventory_tx",
    "idx_invtx_ing",
    "table_layout",
    "suppliers",
    "sync_tombstones",
    "loyalty_tx",
    "idx_ltx_customer",
    "idx_ltx_order",
    "guest_jobs",
    "guest_job_items",
    "idx_gji_job",
    "idx_orders_storno_of",
    "idx_orders_shift",
    "idx_shifts_pending",
    "idx_cm_pending",
};

}  // namespace wk::db
