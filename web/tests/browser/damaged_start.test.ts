// A register whose database file is damaged, in its header or in a page that only a later
// command reads: the page shows why and offers the restore, which brings the register back
// and keeps the damaged file beside the new one.

import { spawnSync } from 'node:child_process';
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
  writeSync,
  closeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend } from './backend';
import { errorOf, harness, page, useBrowser } from './setup';

const DAMAGE = 'Datenbank beschädigt — bitte eine Sicherung wiederherstellen';
const dataFolder = (home: string) => path.join(home, 'de.wenu.kasse');

let folder: string;
let backup: string;
let notABackup: string;
// A register's file, whole: a menu with an option group.
let register: string;
// First pages in that file: the settings' table, and an index only the menu reads.
const pages = { settings: 0, menuOnly: 0 };

// The first page of a table or index of a database file, as the engine's catalogue says.
function rootPage(file: string, name: string): number {
  const script =
    'import sqlite3, sys\n' +
    'db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro&immutable=1", uri=True)\n' +
    'print(db.execute("SELECT rootpage FROM sqlite_master WHERE name = ?", (sys.argv[2],)).fetchone()[0])\n';
  const run = spawnSync('python3', ['-c', script, file, name], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`rootpage of ${name}: ${run.stderr}`);
  return Number(run.stdout.trim());
}

// Overwrites one page of a file with bytes no page of the engine's can hold.
function damagePage(file: string, page: number): void {
  const header = readFileSync(file).subarray(0, 100);
  const size = header.readUInt16BE(16) === 1 ? 65536 : header.readUInt16BE(16);
  const noise = Buffer.alloc(size, 0xa5);
  const fd = openSync(file, 'r+');
  writeSync(fd, noise, 0, size, (page - 1) * size);
  closeSync(fd);
}

// Each test's data folder, in the order the tests run.
const prepares: ((home: string) => void)[] = [];
function copyDamaged(home: string, damage: (file: string) => void): void {
  mkdirSync(dataFolder(home), { recursive: true });
  const file = path.join(dataFolder(home), 'wenukasse.sqlite');
  copyFileSync(register, file);
  damage(file);
}
prepares.push(
  (home) => {
    mkdirSync(dataFolder(home), { recursive: true });
    writeFileSync(path.join(dataFolder(home), 'wenukasse.sqlite'), 'x'.repeat(8192));
  },
  // The settings' own page: the status itself meets the damage.
  (home) => copyDamaged(home, (file) => damagePage(file, pages.settings)),
  // A page only the menu reads: the status goes through, the menu meets the damage.
  (home) => copyDamaged(home, (file) => damagePage(file, pages.menuOnly)),
);

// A good backup and a register's file, written by a register of its own before the damaged
// one starts.
beforeAll(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'wk-web-backup-'));
  backup = path.join(folder, 'gut.sqlite');
  notABackup = path.join(folder, 'notiz.txt');
  register = path.join(folder, 'kasse.sqlite');
  writeFileSync(notABackup, 'Das ist keine Datenbank.');
  const other = startBackend();
  const invoke = async (cmd: string, args: object) => {
    const reply = await other.invoke(cmd, args);
    if ('err' in reply) throw new Error(`${cmd}: ${reply.err}`);
    return reply.ok;
  };
  await invoke('start_standalone', { venueName: 'Café Heil' });
  await invoke('backup_db', { path: backup });
  const categoryId = await invoke('save_category', { name: 'Getränke' });
  const itemId = await invoke('save_item', {
    categoryId,
    name: 'Kaffee',
    priceCents: 250,
    taxRate: 19,
    available: true,
  });
  await invoke('save_option_group', { itemId, name: 'Milch', kind: 'single', required: false });
  // A backup is the register's file whole, in one piece.
  await invoke('backup_db', { path: register });
  await other.close();
  pages.settings = rootPage(register, 'sync_meta');
  pages.menuOnly = rootPage(register, 'idx_og_item');
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

useBrowser(() => ({ prepare: prepares.shift() }));

// The damage card with its one button; a restore from it reloads the page on the backup.
async function restoreFromTheDamageCard(): Promise<void> {
  const h = harness();
  await page().getByText(DAMAGE).waitFor();
  expect(await page().getByRole('button').allInnerTexts()).toEqual(['Sicherung wiederherstellen…']);
  h.answerDialog('plugin:dialog|open', backup);
  h.answerDialog('plugin:dialog|message', 'Ok');
  await page().getByRole('button', { name: 'Sicherung wiederherstellen…' }).click();
  // The reload starts the page anew, on the restored data.
  await page().locator('.app .bar').waitFor();
  expect(await page().getByText(DAMAGE).count()).toBe(0);
  const names = readdirSync(dataFolder(h.backend.dataHome));
  expect(names.filter((n) => /^wenukasse\.sqlite\.beschaedigt-[0-9TZ]+$/.test(n))).toHaveLength(1);
}

describe('a damaged database', () => {
  it('at start shows the damage with one button, and a restore brings the register back', async () => {
    const h = harness();
    await h.open();
    await page().getByText(`${DAMAGE} (file is not a database)`).waitFor();
    const restore = page().getByRole('button', { name: 'Sicherung wiederherstellen…' });

    // A file that is no backup: the damage stays, and the page says why.
    h.answerDialog('plugin:dialog|open', notABackup);
    h.answerDialog('plugin:dialog|message', 'Ok');
    await restore.click();
    await page().getByText('Das ist keine Wenu-Kasse-Sicherung.').waitFor();
    expect(await restore.isEnabled()).toBe(true);
    expect(readdirSync(dataFolder(h.backend.dataHome))).toEqual(['wenukasse.sqlite']);

    await restoreFromTheDamageCard();
  });

  it('in the settings is no new register: no first-start card, the restore instead', async () => {
    const h = harness();
    await h.open();
    await restoreFromTheDamageCard();
    expect(await page().getByRole('button', { name: 'Kasse starten' }).count()).toBe(0);
    expect(h.names()).not.toContain('start_standalone');
  });

  it('met by a later command leaves the register for the restore', async () => {
    const h = harness();
    await h.open();
    await page().getByText(DAMAGE).waitFor();
    // The status went through; the menu met the damage, and from then on the register
    // answers it to every command.
    expect(h.names().slice(0, 2)).toEqual(['status', 'menu']);
    expect(h.lastReply('status')).toHaveProperty('ok');
    expect(errorOf('menu')).toContain(DAMAGE);
    const again = await h.backend.invoke('status', {});
    expect('err' in again && again.err.startsWith(DAMAGE)).toBe(true);
    await restoreFromTheDamageCard();
  });
});
