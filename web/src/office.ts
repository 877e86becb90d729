// What the settings screen's buttons do: the list reload, the action runner
// that every write goes through, and the file and restore steps. Each function
// takes the command call so that unit tests can hand in a scripted one.

import { call as bridgeCall, confirmWarning, errorText, openFile, saveFile, type CallFn } from './bridge';
import type { FileFilter } from './commands';
import { refusedNumber } from './format';
import { freshOffice, setOffice, useOffice, type FormKey, type SettingsTab } from './state/back_office';

// The eight lists, one call after the other, each stored as it arrives. The
// first failure is shown and ends the reload; later lists keep what they had.
export async function reloadLists(call: CallFn = bridgeCall): Promise<void> {
  try {
    setOffice({ categories: await call('master_data') });
    setOffice({ settings: await call('get_settings') });
    setOffice({ staff: await call('staff_list') });
    setOffice({ audit: await call('audit_list') });
    setOffice({ ingredients: await call('list_ingredients') });
    setOffice({ suppliers: await call('suppliers_list') });
    setOffice({ vouchers: await call('voucher_list') });
    setOffice({ customers: await call('customer_list') });
  } catch (e) {
    setOffice({ error: errorText(e) });
  }
}

// Every opening starts with empty lists and closed forms at the given tab.
export function resetOffice(tab: SettingsTab): void {
  useOffice.setState({ ...freshOffice(tab), formSeq: useOffice.getState().formSeq }, true);
}

// Runs one write. The busy flag in the store is set synchronously, before the
// first await, so a second click that lands before the next render finds it set
// and starts nothing. Answers whether the action succeeded.
export async function runAction(
  action: () => Promise<unknown>,
  text?: string,
  call: CallFn = bridgeCall,
): Promise<boolean> {
  if (useOffice.getState().busy) return false;
  setOffice({ busy: true, error: null, info: null });
  let ok = false;
  try {
    const result = await action();
    if (text !== undefined) setOffice({ info: text });
    else if (typeof result === 'string' && result !== '') setOffice({ info: result });
    await reloadLists(call);
    ok = true;
  } catch (e) {
    setOffice({ error: errorText(e) });
  }
  setOffice({ busy: false });
  return ok;
}

// A form with a typed mistake is refused before anything is sent; it stays open
// with everything typed. Answers whether the texts may be read.
export function numbersRead(...texts: string[]): boolean {
  const refused = refusedNumber(...texts);
  if (refused !== null) setOffice({ error: refused, info: null });
  return refused === null;
}

// Saves what a form holds; the form closes only when the save went through, so
// a refused one keeps everything typed. A form opened (or typed into) while the
// save and its reload ran is another one and stays open.
export async function saveAndClose(
  form: FormKey,
  action: () => Promise<unknown>,
  text: string,
  call: CallFn = bridgeCall,
): Promise<void> {
  const saved = useOffice.getState()[form];
  if ((await runAction(action, text, call)) && useOffice.getState()[form] === saved) setOffice({ [form]: null });
}

// Asks first; nothing happens on Cancel.
export async function runConfirmed(
  question: string,
  action: () => Promise<unknown>,
  text?: string,
  call: CallFn = bridgeCall,
): Promise<boolean> {
  if (!(await confirmWarning(question, call))) return false;
  return runAction(action, text, call);
}

const CSV: FileFilter[] = [{ name: 'CSV', extensions: ['csv'] }];
const BACKUP: FileFilter[] = [{ name: 'Wenu-Kasse-Sicherung', extensions: ['sqlite'] }];
export const IMAGES: FileFilter[] = [{ name: 'Bilder', extensions: ['png', 'jpg', 'jpeg'] }];

// The UTC date, so a backup taken shortly after midnight east of UTC carries
// the previous day.
export function backupName(now: Date = new Date()): string {
  return `wenu-kasse-sicherung-${now.toISOString().slice(0, 10)}.sqlite`;
}

// A chosen file, then one command whose answer text is the message.
async function withOpenedFile(
  filters: FileFilter[],
  cmd: 'import_menu_csv' | 'set_logo',
  call: CallFn,
): Promise<void> {
  const path = await openFile(filters, undefined, call);
  if (path === null) return;
  await runAction(() => call(cmd, { path }), undefined, call);
}

async function withSavedFile(
  defaultPath: string,
  filters: FileFilter[],
  cmd: 'export_menu_csv' | 'backup_db',
  call: CallFn,
): Promise<void> {
  const path = await saveFile(defaultPath, filters, call);
  if (path === null) return;
  await runAction(() => call(cmd, { path }), undefined, call);
}

export const chooseLogo = (call: CallFn = bridgeCall) => withOpenedFile(IMAGES, 'set_logo', call);
export const importMenu = (call: CallFn = bridgeCall) => withOpenedFile(CSV, 'import_menu_csv', call);
export const exportMenu = (call: CallFn = bridgeCall) => withSavedFile('speisekarte.csv', CSV, 'export_menu_csv', call);
export const writeBackup = (call: CallFn = bridgeCall) => withSavedFile(backupName(), BACKUP, 'backup_db', call);

// Replaces the whole database, then starts the page anew on the restored data.
export async function restoreBackup(call: CallFn = bridgeCall, reloadPage: () => void = () => location.reload()) {
  const path = await openFile(BACKUP, undefined, call);
  if (path === null) return;
  const question =
    'Die Wiederherstellung ERSETZT alle aktuellen Daten dieser Kasse (Artikel, Bons, Einstellungen). Fortfahren?';
  if (!(await confirmWarning(question, call))) return;
  if (useOffice.getState().busy) return;
  setOffice({ busy: true, error: null });
  try {
    await call('restore_db', { path });
  } catch (e) {
    setOffice({ error: errorText(e), busy: false });
    return;
  }
  reloadPage();
}

// Pairing from the back office: the pairing and a pull as one action. The code
// stays in its field unless both went through.
export async function pairFromOffice(code: string, call: CallFn = bridgeCall): Promise<void> {
  const ok = await runAction(
    async () => {
      await call('pair', { code });
      await call('sync_now');
    },
    'Kasse gekoppelt — Cloud-Daten geladen.',
    call,
  );
  if (ok) setOffice({ pairCode: '' });
}

export const UNPAIR_QUESTION =
  'Kopplung mit der Wenu Cloud lösen? Die aus der Cloud geladenen Artikel werden von dieser Kasse entfernt; hier angelegte Artikel und alle Bons bleiben erhalten.';

// After unpairing the page starts anew: it decides between onboarding and register.
export async function unpairFromOffice(call: CallFn = bridgeCall, reloadPage: () => void = () => location.reload()) {
  if (await runConfirmed(UNPAIR_QUESTION, () => call('unpair'), 'Kopplung gelöst.', call)) reloadPage();
}
