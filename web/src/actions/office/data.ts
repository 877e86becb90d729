// The settings screen's file steps (logo, menu import and export, backup and
// restore) and the pairing from the data tab. Each function takes the command
// call so that unit tests can hand in a scripted one.

import { call as bridgeCall, confirmWarning, openFile, saveFile, type CallFn } from '../../bridge';
import type { FileFilter } from '../../commands';
import { setOffice, useOffice } from '../../state/back_office';
import { run } from '../run';
import { officeLines, runAction, runConfirmed } from './runner';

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
export const importMenu = (call: CallFn = bridgeCall) =>
  withOpenedFile(CSV, 'import_menu_csv', call);
export const exportMenu = (call: CallFn = bridgeCall) =>
  withSavedFile('speisekarte.csv', CSV, 'export_menu_csv', call);
export const writeBackup = (call: CallFn = bridgeCall) =>
  withSavedFile(backupName(), BACKUP, 'backup_db', call);

// Replaces the whole database, then starts the page anew on the restored data.
export async function restoreBackup(
  call: CallFn = bridgeCall,
  reloadPage: () => void = () => location.reload(),
) {
  const path = await openFile(BACKUP, undefined, call);
  if (path === null) return;
  const question =
    'Die Wiederherstellung ERSETZT alle aktuellen Daten dieser Kasse (Artikel, Bons, Einstellungen). Fortfahren?';
  if (!(await confirmWarning(question, call))) return;
  const ran = await run(
    officeLines,
    { held: () => useOffice.getState().busy, busy: true, clears: 'error' },
    () => call('restore_db', { path }),
  );
  if (!ran.ok) return;
  // The page starts anew on the restored data; until it has, nothing may be pressed.
  setOffice({ busy: true });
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
export async function unpairFromOffice(
  call: CallFn = bridgeCall,
  reloadPage: () => void = () => location.reload(),
) {
  if (await runConfirmed(UNPAIR_QUESTION, () => call('unpair'), 'Kopplung gelöst.', call))
    reloadPage();
}
