import { beforeEach, describe, expect, it } from 'vitest';
import {
  UNPAIR_QUESTION,
  backupName,
  pairFromOffice,
  restoreBackup,
  unpairFromOffice,
} from '../../src/actions/office/data';
import { reloadLists, resetOffice, runAction, saveAndClose } from '../../src/actions/office/runner';
import { useOffice } from '../../src/state/back_office';
import { fakeCall, type Scripted } from './fake_call';
import { settings, STAFF } from './records';

const LISTS: Record<string, Scripted> = {
  master_data: { ok: [{ id: 'c1', name: 'Getränke', items: [] }] },
  get_settings: { ok: settings() },
  staff_list: { ok: STAFF },
  audit_list: { ok: [] },
  list_ingredients: { ok: [] },
  suppliers_list: { ok: [] },
  voucher_list: { ok: [] },
  customer_list: {
    ok: [{ id: 'k1', name: 'Max', phone: null, email: null, note: null, loyalty_points: 0 }],
  },
};
const ORDER = Object.keys(LISTS);

beforeEach(() => resetOffice('artikel'));

describe('list reload', () => {
  it('loads the eight lists one after the other', async () => {
    const call = fakeCall(LISTS);
    await reloadLists(call);
    expect(call.names()).toEqual(ORDER);
    const s = useOffice.getState();
    expect(s.categories.map((c) => c.name)).toEqual(['Getränke']);
    expect(s.customers.map((c) => c.name)).toEqual(['Max']);
    expect(s.error).toBeNull();
  });

  it('stops at the first failure, shows it and keeps what was loaded before', async () => {
    useOffice.setState({
      vouchers: [
        {
          id: 'v',
          code: 'GS-1',
          initial_cents: 1,
          balance_cents: 1,
          created_at: '',
          voided: false,
        },
      ],
    });
    const call = fakeCall({ ...LISTS, audit_list: { err: 'Datenbank gesperrt' } });
    await reloadLists(call);
    expect(call.names()).toEqual(ORDER.slice(0, 4));
    const s = useOffice.getState();
    expect(s.error).toBe('Datenbank gesperrt');
    expect(s.staff).toEqual(STAFF);
    expect(s.vouchers.map((v) => v.code)).toEqual(['GS-1']); // not reached, kept
  });
});

describe('action runner', () => {
  it.each([
    ['a text of its own wins', 'Kunde angelegt.', 'id-1', 'Kunde angelegt.'],
    [
      "without one, the back end's text answer shows",
      undefined,
      '2 Artikel neu angelegt, 0 aktualisiert.',
      '2 Artikel neu angelegt, 0 aktualisiert.',
    ],
    ['an answer that is no text shows nothing', undefined, null, null],
    ['an empty text shows nothing', undefined, '', null],
  ])('%s', async (_name, text, answer, info) => {
    useOffice.setState({ info: 'alt', error: 'alt' });
    const call = fakeCall(LISTS);
    expect(await runAction(async () => answer, text, call)).toBe(true);
    const s = useOffice.getState();
    expect(s.info).toBe(info);
    expect(s.error).toBeNull();
    expect(s.busy).toBe(false);
    expect(call.names()).toEqual(ORDER); // reloaded after success
  });

  it('shows a failure, reloads nothing and answers false', async () => {
    useOffice.setState({ info: 'alt' });
    const call = fakeCall(LISTS);
    const ok = await runAction(
      () => Promise.reject('Der Kundenname darf nicht leer sein.'),
      'Kunde angelegt.',
      call,
    );
    expect(ok).toBe(false);
    const s = useOffice.getState();
    expect(s.error).toBe('Der Kundenname darf nicht leer sein.');
    expect(s.info).toBeNull();
    expect(s.busy).toBe(false);
    expect(call.names()).toEqual([]);
  });

  it('starts no second write while one runs, even before any render', async () => {
    const call = fakeCall(LISTS);
    let release!: () => void;
    let runs = 0;
    const action = () => {
      runs++;
      return new Promise<void>((r) => (release = r));
    };
    const first = runAction(action, 'ok', call);
    expect(useOffice.getState().busy).toBe(true);
    expect(await runAction(action, 'ok', call)).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(runs).toBe(1);
  });
});

describe('saving a form', () => {
  const FORM = { id: null, name: 'Metro', phone: '', email: '', note: '' };

  it.each([
    ['a save that went through closes the form', { ok: 'id-1' }, null, 'Lieferant angelegt.', null],
    [
      'a refused save keeps the form and what was typed',
      { err: 'Der Lieferantenname darf nicht leer sein.' },
      FORM,
      null,
      'Der Lieferantenname darf nicht leer sein.',
    ],
  ])('%s', async (_name, answer, form, info, error) => {
    useOffice.setState({ supplierForm: FORM });
    const call = fakeCall({ ...LISTS, supplier_save: answer });
    await saveAndClose(
      'supplierForm',
      () => call('supplier_save', FORM),
      'Lieferant angelegt.',
      call,
    );
    const s = useOffice.getState();
    expect(s.supplierForm).toEqual(form);
    expect(s.info).toBe(info);
    expect(s.error).toBe(error);
  });

  it('leaves a form open that was opened while the save and its reload ran', async () => {
    useOffice.setState({ supplierForm: FORM });
    const next = { ...FORM, name: 'Bäckerei' };
    const call = fakeCall({
      ...LISTS,
      supplier_save: () => {
        useOffice.setState({ supplierForm: next });
        return 'id-1';
      },
    });
    await saveAndClose(
      'supplierForm',
      () => call('supplier_save', FORM),
      'Lieferant angelegt.',
      call,
    );
    expect(useOffice.getState().supplierForm).toBe(next);
    expect(useOffice.getState().info).toBe('Lieferant angelegt.');
  });
});

describe('restore', () => {
  const QUESTION =
    'Die Wiederherstellung ERSETZT alle aktuellen Daten dieser Kasse (Artikel, Bons, Einstellungen). Fortfahren?';

  function script(
    path: string | null,
    answer: string,
    restore: Scripted = { ok: 'Sicherung wiederhergestellt.' },
  ) {
    return fakeCall({
      'plugin:dialog|open': { ok: path },
      'plugin:dialog|message': { ok: answer },
      restore_db: restore,
    });
  }

  it('asks, restores the chosen file and reloads the page', async () => {
    const call = script('/media/usb/k.sqlite', 'Ok');
    let reloads = 0;
    await restoreBackup(call, () => reloads++);
    expect(call.names()).toEqual(['plugin:dialog|open', 'plugin:dialog|message', 'restore_db']);
    expect(call.calls[0].args).toEqual({
      options: {
        multiple: false,
        directory: false,
        filters: [{ name: 'Wenu-Kasse-Sicherung', extensions: ['sqlite'] }],
      },
    });
    expect(call.calls[1].args).toMatchObject({
      message: QUESTION,
      title: 'Wenu Kasse',
      kind: 'warning',
    });
    expect(call.calls[2].args).toEqual({ path: '/media/usb/k.sqlite' });
    expect(reloads).toBe(1);
    expect(useOffice.getState().busy).toBe(true); // until the page has started anew
  });

  it.each([
    ['no file chosen', null, 'Ok', ['plugin:dialog|open']],
    [
      'the question cancelled',
      '/b.sqlite',
      'Cancel',
      ['plugin:dialog|open', 'plugin:dialog|message'],
    ],
  ])('does nothing with %s', async (_name, path, answer, calls) => {
    const call = script(path, answer);
    let reloads = 0;
    await restoreBackup(call, () => reloads++);
    expect(call.names()).toEqual(calls);
    expect(reloads).toBe(0);
    expect(useOffice.getState().error).toBeNull();
  });

  it('shows a refusal, clears busy and keeps the page', async () => {
    useOffice.setState({ info: 'Sicherung gespeichert: /b.sqlite' });
    const call = script('/etc/passwd', 'Ok', { err: 'Das ist keine Wenu-Kasse-Sicherung.' });
    let reloads = 0;
    await restoreBackup(call, () => reloads++);
    const s = useOffice.getState();
    expect(s.error).toBe('Das ist keine Wenu-Kasse-Sicherung.');
    expect(s.info).toBe('Sicherung gespeichert: /b.sqlite'); // left alone
    expect(s.busy).toBe(false);
    expect(reloads).toBe(0);
  });
});

describe('backup file name', () => {
  it('carries the UTC date, so just after midnight in Berlin it is still the day before', () => {
    expect(backupName(new Date('2026-03-10T23:30:00Z'))).toBe(
      'wenu-kasse-sicherung-2026-03-10.sqlite',
    );
    expect(new Date('2026-03-10T23:30:00Z').getDate()).toBe(11); // local Berlin date
  });
});

describe('cloud pairing from the back office', () => {
  const PAIRED = 'Kasse gekoppelt — Cloud-Daten geladen.';
  const BAD_CODE =
    'Kopplungscode ungültig. Bitte im Web-Interface unter „Standorte & Kassen“ prüfen.';

  it.each([
    {
      name: 'both steps through: the message, the field emptied, the lists reloaded',
      script: { pair: { ok: 'Café Morgenrot' }, sync_now: { ok: {} } },
      calls: ['pair', 'sync_now', ...ORDER],
      info: PAIRED,
      error: null,
      code: '',
    },
    {
      name: 'a refused code: no pull, its message, the code kept',
      script: { pair: { err: BAD_CODE }, sync_now: { ok: {} } },
      calls: ['pair'],
      info: null,
      error: BAD_CODE,
      code: 'ABCD-1234',
    },
    {
      name: "paired but the pull failed: the pull's message, the code kept",
      script: {
        pair: { ok: 'Café Morgenrot' },
        sync_now: { err: 'Sync fehlgeschlagen (HTTP 502 Bad Gateway)' },
      },
      calls: ['pair', 'sync_now'],
      info: null,
      error: 'Sync fehlgeschlagen (HTTP 502 Bad Gateway)',
      code: 'ABCD-1234',
    },
  ])('$name', async ({ script, calls, info, error, code }) => {
    useOffice.setState({ pairCode: 'ABCD-1234' });
    const call = fakeCall({ ...LISTS, ...script });
    await pairFromOffice('ABCD-1234', call);
    expect(call.names()).toEqual(calls);
    expect(call.calls[0].args).toEqual({ code: 'ABCD-1234' });
    const s = useOffice.getState();
    expect([s.info, s.error, s.pairCode, s.busy]).toEqual([info, error, code, false]);
  });
});

describe('unpairing from the back office', () => {
  const UNSENT =
    '2 Buchung(en) sind noch nicht übertragen. Bitte zuerst synchronisieren — sonst gehen diese Umsätze verloren.';

  it.each([
    {
      name: 'confirmed and done: the page starts anew',
      answer: 'Ok',
      unpair: { ok: null },
      reloads: 1,
      error: null,
      info: 'Kopplung gelöst.',
    },
    {
      name: 'cancelled: nothing is called',
      answer: 'Cancel',
      unpair: { ok: null },
      reloads: 0,
      error: null,
      info: null,
    },
    {
      name: 'refused while bookings are unsent: the message, no reload',
      answer: 'Ok',
      unpair: { err: UNSENT },
      reloads: 0,
      error: UNSENT,
      info: null,
    },
  ])('$name', async ({ answer, unpair, reloads, error, info }) => {
    const call = fakeCall({ ...LISTS, 'plugin:dialog|message': { ok: answer }, unpair });
    let reloaded = 0;
    await unpairFromOffice(call, () => reloaded++);
    expect(call.calls[0].args).toMatchObject({
      message: UNPAIR_QUESTION,
      title: 'Wenu Kasse',
      kind: 'warning',
    });
    expect(call.names().includes('unpair')).toBe(answer === 'Ok');
    expect(reloaded).toBe(reloads);
    const s = useOffice.getState();
    expect([s.error, s.info, s.busy]).toEqual([error, info, false]);
  });
});
