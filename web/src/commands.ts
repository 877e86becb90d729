// Every command the page can send, with the arguments it takes and the answer
// it gives. `call` is typed by this map, so a misspelt name, a wrong argument
// key or a wrong answer field is a compile error. Argument keys are camelCase;
// records inside arguments and answers keep the back end's snake_case keys.

import type {
  AppStatus,
  AuditEntry,
  CountLine,
  Customer,
  CustomerUse,
  GuestJob,
  GuestOrdersAnswer,
  Ingredient,
  InventoryEntry,
  JobIn,
  MasterCategory,
  MenuCategory,
  OptionGroup,
  OrderSummary,
  PaySelection,
  PaymentIn,
  PosState,
  PrinterConfig,
  RecipeCost,
  ReservationsAnswer,
  Settings,
  SettingsIn,
  ShiftState,
  StaffMember,
  SupplierProposal,
  Supplier,
  SyncSummary,
  TabDetail,
  TableLayoutEntry,
  TablesState,
  TicketLine,
  Voucher,
  VoucherSale,
} from './types';

// A command that reads no argument: only an empty object fits.
export type NoArgs = { [key: string]: never };

type Id = { id: string };
// "Optional text" and "optional integer" arguments: absent or null means none.
type Opt<T> = T | null | undefined;

// --- Shell abilities --------------------------------------------------------

export type FileFilter = { name: string; extensions: string[] };
export type DialogKind = 'info' | 'warning' | 'error';
export type MessageButtons =
  | 'Ok'
  | 'OkCancel'
  | { ok: string; cancel: string }
  | { yes: string; no: string; cancel: string }
  | { ok: string };

export type OpenDialogOptions = {
  multiple: boolean;
  directory: boolean;
  filters: FileFilter[];
  title?: string;
};
export type SaveDialogOptions = { defaultPath: string; filters: FileFilter[]; title?: string };
export type MessageArgs = {
  message: string;
  title?: string;
  kind?: DialogKind;
  buttons?: MessageButtons;
};

type Cmd<A, R> = { args: A; answer: R };

export interface Commands {
  // Database and settings store
  audit_list: Cmd<NoArgs, AuditEntry[]>;
  backup_db: Cmd<{ path: string }, string>;
  restore_db: Cmd<{ path: string }, string>;

  // Command layer
  status: Cmd<NoArgs, AppStatus>;
  menu: Cmd<NoArgs, MenuCategory[]>;
  print_queue_count: Cmd<NoArgs, number>;
  staff_logout: Cmd<NoArgs, null>;

  // Menu, staff and settings
  master_data: Cmd<NoArgs, MasterCategory[]>;
  save_category: Cmd<{ id?: Opt<string>; name: string }, string>;
  delete_category: Cmd<Id, null>;
  move_category: Cmd<{ id: string; up: boolean }, null>;
  save_item: Cmd<
    {
      id?: Opt<string>;
      categoryId: string;
      name: string;
      priceCents: number;
      taxRate: number;
      takeawayTaxRate?: Opt<number>;
      available: boolean;
      station?: Opt<string>;
    },
    string
  >;
  delete_item: Cmd<Id, null>;
  move_item: Cmd<{ id: string; up: boolean }, null>;
  item_options: Cmd<{ itemId: string }, OptionGroup[]>;
  save_option_group: Cmd<
    { id?: Opt<string>; itemId: string; name: string; kind: string; required: boolean },
    string
  >;
  delete_option_group: Cmd<Id, null>;
  save_option: Cmd<
    { id?: Opt<string>; groupId: string; name: string; priceDeltaCents: number },
    string
  >;
  delete_option: Cmd<Id, null>;
  staff_list: Cmd<NoArgs, StaffMember[]>;
  save_staff: Cmd<
    { id?: Opt<string>; name: string; pin: string; role: string; active: boolean },
    string
  >;
  delete_staff: Cmd<Id, null>;
  staff_login: Cmd<{ staffId: string; pin: string }, StaffMember>;
  get_settings: Cmd<NoArgs, Settings>;
  save_settings: Cmd<{ settings: SettingsIn }, null>;
  start_standalone: Cmd<{ venueName: string }, null>;
  export_menu_csv: Cmd<{ path: string }, string>;
  import_menu_csv: Cmd<{ path: string }, string>;

  // Sales and payments
  book_order: Cmd<
    {
      lines: TicketLine[];
      payments: PaymentIn[];
      dineIn: boolean;
      tableLabel?: Opt<string>;
      discountCents?: Opt<number>;
      tipCents?: Opt<number>;
      customer?: Opt<CustomerUse>;
      guestJobId?: string;
    },
    OrderSummary
  >;
  storno_order: Cmd<{ orderUuid: string }, OrderSummary>;
  pos_state: Cmd<NoArgs, PosState>;
  sell_voucher: Cmd<{ amountCents: number; payments: PaymentIn[] }, VoucherSale>;
  check_voucher: Cmd<{ code: string }, Voucher>;
  voucher_list: Cmd<NoArgs, Voucher[]>;
  void_voucher: Cmd<Id, null>;
  customer_list: Cmd<NoArgs, Customer[]>;
  save_customer: Cmd<
    {
      id?: Opt<string>;
      name: string;
      phone: string;
      email: string;
      note: string;
      loyaltyPoints: number;
    },
    string
  >;
  delete_customer: Cmd<Id, null>;

  // Receipts and printing
  print_receipt: Cmd<{ orderUuid: string }, string>;
  retry_prints: Cmd<NoArgs, string>;
  receipt_preview: Cmd<{ orderUuid: string }, string>;
  test_print: Cmd<NoArgs, string>;
  open_drawer: Cmd<NoArgs, string>;
  get_printer: Cmd<NoArgs, PrinterConfig>;
  set_printer: Cmd<{ kind: string; target: string; openDrawerOnCash: boolean }, null>;
  list_printers: Cmd<NoArgs, string[]>;
  set_logo: Cmd<{ path: string }, string>;
  remove_logo: Cmd<NoArgs, null>;

  // Shifts and cash
  shift_state: Cmd<NoArgs, ShiftState>;
  open_shift: Cmd<{ openingFloatCents: number }, string>;
  close_shift: Cmd<{ counting: CountLine[] }, string>;
  cash_movement: Cmd<{ kind: string; amountCents: number; reason: string }, string>;
  x_report: Cmd<{ print: boolean }, string>;

  // Tables and kitchen display
  tables_state: Cmd<NoArgs, TablesState>;
  tab_detail: Cmd<{ tableLabel: string }, TabDetail>;
  tab_add_round: Cmd<{ tableLabel: string; lines: TicketLine[] }, TabDetail>;
  tab_remove_item: Cmd<{ tabItemId: number; qty: number }, null>;
  pay_tab: Cmd<
    {
      tabUuid: string;
      selection?: Opt<PaySelection[]>;
      payments: PaymentIn[];
      discountCents?: Opt<number>;
      tipCents?: Opt<number>;
      customer?: Opt<CustomerUse>;
    },
    OrderSummary
  >;
  table_layout_get: Cmd<NoArgs, TableLayoutEntry[]>;
  table_layout_set: Cmd<{ label: string; x: number; y: number; shape: string }, null>;
  table_layout_reset: Cmd<NoArgs, null>;
  kds_call_course: Cmd<{ tableLabel: string; course: number }, null>;

  // Inventory and purchasing
  list_ingredients: Cmd<NoArgs, Ingredient[]>;
  save_ingredient: Cmd<
    {
      id?: Opt<string>;
      name: string;
      unit: string;
      packSize: number;
      packPriceCents: number;
      stock?: Opt<number>;
      lowStock?: Opt<number>;
      supplierId?: Opt<string>;
      reorderTarget?: Opt<number>;
    },
    string
  >;
  delete_ingredient: Cmd<Id, null>;
  item_recipe: Cmd<{ itemId: string }, RecipeCost>;
  set_recipe_line: Cmd<{ itemId: string; ingredientId: string; amount: number }, null>;
  inventory_adjust: Cmd<{ id: string; kind: string; amount: number; note: string }, string>;
  inventory_journal: Cmd<Id, InventoryEntry[]>;
  low_stock_count: Cmd<NoArgs, number>;
  suppliers_list: Cmd<NoArgs, Supplier[]>;
  supplier_save: Cmd<
    { id?: Opt<string>; name: string; phone: string; email: string; note: string },
    string
  >;
  supplier_delete: Cmd<Id, null>;
  order_proposal: Cmd<NoArgs, SupplierProposal[]>;
  order_proposal_print: Cmd<{ supplierId?: Opt<string> }, string>;

  // Cloud sync and pairing
  pair: Cmd<{ code: string }, string>;
  sync_now: Cmd<NoArgs, SyncSummary>;
  push_pending: Cmd<NoArgs, number>;
  unpair: Cmd<NoArgs, null>;

  // Guest orders, reservations and jobs
  guest_orders_fetch: Cmd<NoArgs, GuestOrdersAnswer>;
  guest_order_accept: Cmd<{ orderId: string; tableLabel: string; lines: TicketLine[] }, null>;
  guest_order_accept_job: Cmd<{ order: JobIn }, null>;
  guest_order_reject: Cmd<{ orderId: string }, null>;
  guest_jobs: Cmd<NoArgs, GuestJob[]>;
  guest_job_done: Cmd<Id, null>;
  guest_job_cancel: Cmd<Id, null>;
  job_driver_note_print: Cmd<Id, string>;
  reservations_fetch: Cmd<NoArgs, ReservationsAnswer>;
  reservation_ack: Cmd<{ id: string; action: string }, null>;

  // The shell's own abilities
  'plugin:dialog|open': Cmd<{ options: OpenDialogOptions }, string | string[] | null>;
  'plugin:dialog|save': Cmd<{ options: SaveDialogOptions }, string | null>;
  'plugin:dialog|message': Cmd<MessageArgs, string | null>;
  'plugin:opener|open_url': Cmd<{ url: string }, null>;
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]['args'];
export type AnswerOf<C extends CommandName> = Commands[C]['answer'];

// The rest parameters of a call: the argument object may be left out only
// where the command reads none.
export type ArgsParam<C extends CommandName> =
  ArgsOf<C> extends NoArgs ? [args?: NoArgs] : [args: ArgsOf<C>];
