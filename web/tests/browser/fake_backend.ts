// A stand-in for wk-invoke while the real back end lacks commands: it keeps a
// fresh register in memory and answers the few commands the screens need so
// far. Every other name is refused exactly as the real dispatcher does.

import { randomUUID } from 'node:crypto';
import type { AppStatus, Settings, StaffMember } from '../../src/types';
import type { Backend, Reply } from './backend';
import { notFoundText } from './stand_in';

type Args = Record<string, unknown>;

class Refusal {
  constructor(readonly text: string) {}
}

function arg(cmd: string, args: Args, key: string, kind: 'string' | 'boolean' | 'object'): unknown {
  if (!(key in args)) throw new Refusal(`invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`);
  const v = args[key];
  const found = v === null ? 'null' : typeof v;
  if (found !== kind || Array.isArray(v)) {
    const expected = kind === 'string' ? 'a string' : kind === 'boolean' ? 'a boolean' : 'struct Settings';
    throw new Refusal(`invalid args \`${key}\` for command \`${cmd}\`: invalid type: ${found}, expected ${expected}`);
  }
  return v;
}

function optionalText(cmd: string, args: Args, key: string): string | null {
  if (args[key] === undefined || args[key] === null) return null;
  return arg(cmd, args, key, 'string') as string;
}

type StaffRow = StaffMember & { pin: string };

export class FakeBackend implements Backend {
  readonly kind = 'fake';
  private readonly meta = new Map<string, string>();
  private staff: StaffRow[] = [];

  constructor(private readonly dataDir: string) {}

  async invoke(cmd: string, args: unknown): Promise<Reply> {
    const handler = this.commands[cmd];
    if (!handler) return { err: notFoundText(cmd) };
    try {
      const a = args !== null && typeof args === 'object' ? (args as Args) : {};
      const ok = handler.call(this, a);
      return { ok: ok === undefined ? null : ok };
    } catch (e) {
      if (e instanceof Refusal) return { err: e.text };
      throw e;
    }
  }

  async close(): Promise<void> {}

  private flag(key: string): boolean {
    return this.meta.get(key) === '1';
  }

  private settings(): Settings {
    return {
      venue_name: this.meta.get('venue_name') ?? '',
      biz_address: this.meta.get('biz_address') ?? '',
      biz_tax_id: this.meta.get('biz_tax_id') ?? '',
      receipt_header: this.meta.get('receipt_header') ?? '',
      receipt_footer: this.meta.get('receipt_footer') ?? '',
      receipt_width: this.meta.get('receipt_width') === '58' ? 58 : 80,
      pay_cash: this.meta.get('pay_cash') !== '0',
      pay_card: this.meta.get('pay_card') !== '0',
      table_count: Number(this.meta.get('table_count') ?? '0') || 0,
      kds_enabled: this.flag('kds_enabled'),
      kds_urls: [],
      kds_running: false,
      training_mode: this.flag('training_mode'),
      loyalty_enabled: this.flag('loyalty_enabled'),
      logo_set: false,
      pin_lock: this.flag('pin_lock'),
    };
  }

  private readonly commands: Record<string, (this: FakeBackend, a: Args) => unknown> = {
    status(): AppStatus {
      return {
        paired: false,
        standalone: this.flag('standalone'),
        venue_name: this.meta.get('venue_name') ?? null,
        register_name: this.meta.get('register_name') ?? null,
        location_name: null,
        last_pull: null,
        counts: { categories: 0, items: 0, customers: 0, staff: this.staff.length },
        db_path: `${this.dataDir}/wenukasse.sqlite`,
        pin_lock: this.flag('pin_lock'),
        staff_name: this.meta.get('current_staff') ?? null,
        training: this.flag('training_mode'),
      };
    },
    menu: () => [],
    pos_state: () => ({ pending: 0, today_count: 0, today_revenue_cents: 0, recent: [] }),
    get_printer: () => ({ kind: 'none', target: '', open_drawer_on_cash: false }),
    shift_state: () => ({
      open: false,
      uuid: null,
      opened_at: null,
      opening_float_cents: 0,
      sales_count: 0,
      sales_total_cents: 0,
      cash_total_cents: 0,
      card_total_cents: 0,
      movements_cents: 0,
      expected_cash_cents: 0,
    }),
    list_printers: () => [],
    print_queue_count: () => 0,
    tables_state() {
      const count = this.settings().table_count;
      const tables = Array.from({ length: count }, (_, i) => ({
        label: `Tisch ${i + 1}`,
        tab_uuid: null,
        total_cents: 0,
        item_count: 0,
        opened_at: null,
      }));
      return { count, open_count: 0, tables };
    },
    table_layout_get: () => [],
    low_stock_count: () => 0,
    // The settings screen's reload reads the goods lists.
    list_ingredients: () => [],
    suppliers_list: () => [],
    get_settings() {
      return this.settings();
    },
    save_settings(a) {
      const s = arg('save_settings', a, 'settings', 'object') as Settings;
      if (!s.pay_cash && !s.pay_card) throw new Refusal('Mindestens eine Zahlart muss aktiv bleiben.');
      if (s.venue_name.trim() === '') throw new Refusal('Der Betriebsname darf nicht leer sein — er steht auf jedem Bon.');
      for (const k of ['venue_name', 'biz_address', 'biz_tax_id', 'receipt_header', 'receipt_footer'] as const) {
        this.meta.set(k, s[k].trim());
      }
      this.meta.set('receipt_width', s.receipt_width === 58 ? '58' : '80');
      this.meta.set('pay_cash', s.pay_cash ? '1' : '0');
      this.meta.set('pay_card', s.pay_card ? '1' : '0');
      this.meta.set('table_count', String(s.table_count));
      this.meta.set('kds_enabled', s.kds_enabled ? '1' : '0');
      if (s.pin_lock && !this.staff.some((m) => m.active)) {
        throw new Refusal('PIN-Anmeldung braucht mindestens einen aktiven Mitarbeiter (Einstellungen → Personal).');
      }
      this.meta.set('training_mode', s.training_mode ? '1' : '0');
      this.meta.set('loyalty_enabled', s.loyalty_enabled ? '1' : '0');
      this.meta.set('pin_lock', s.pin_lock ? '1' : '0');
    },
    start_standalone(a) {
      const venue = (arg('start_standalone', a, 'venueName', 'string') as string).trim();
      this.meta.set('standalone', '1');
      if (!this.meta.has('venue_name')) this.meta.set('venue_name', venue || 'Mein Betrieb');
      if (!this.meta.has('register_name')) this.meta.set('register_name', 'Kasse 1');
    },
    staff_list() {
      return [...this.staff]
        .sort((x, y) => (x.name < y.name ? -1 : x.name > y.name ? 1 : 0))
        .map(({ id, name, role, active }) => ({ id, name, role, active }));
    },
    save_staff(a) {
      const id = optionalText('save_staff', a, 'id');
      const name = (arg('save_staff', a, 'name', 'string') as string).trim();
      const pin = (arg('save_staff', a, 'pin', 'string') as string).trim();
      const role = arg('save_staff', a, 'role', 'string') === 'manager' ? 'manager' : 'cashier';
      const active = arg('save_staff', a, 'active', 'boolean') as boolean;
      if (id === null && pin === '') throw new Refusal('Bitte eine PIN vergeben (4 bis 8 Ziffern).');
      if (name === '') throw new Refusal('Der Name darf nicht leer sein.');
      if (pin !== '' && !/^\d{4,8}$/.test(pin)) throw new Refusal('Die PIN muss aus 4 bis 8 Ziffern bestehen.');
      if (id === null) {
        const row = { id: randomUUID(), name, role, active, pin };
        this.staff.push(row);
        return row.id;
      }
      const row = this.staff.find((m) => m.id === id);
      if (!row) throw new Refusal('Mitarbeiter nicht gefunden.');
      Object.assign(row, { name, role, active }, pin === '' ? {} : { pin });
      return row.id;
    },
    staff_login(a) {
      const staffId = arg('staff_login', a, 'staffId', 'string') as string;
      const pin = (arg('staff_login', a, 'pin', 'string') as string).trim();
      const row = this.staff.find((m) => m.id === staffId);
      if (!row) throw new Refusal('Mitarbeiter nicht gefunden.');
      if (!row.active) throw new Refusal('Dieser Mitarbeiter ist inaktiv.');
      if (row.pin !== pin) throw new Refusal('PIN falsch.');
      this.meta.set('current_staff', row.name);
      return { id: row.id, name: row.name, role: row.role, active: row.active };
    },
    staff_logout() {
      this.meta.delete('current_staff');
    },
  };
}
