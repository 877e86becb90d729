// A register whose database file is damaged: the page shows why and offers the restore,
// which brings the register back.

import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend } from './backend';
import { harness, page, useBrowser } from './setup';

const DAMAGE =
  'Datenbank beschädigt — bitte eine Sicherung wiederherstellen (file is not a database)';
const dataFolder = (home: string) => path.join(home, 'de.wenu.kasse');

let folder: string;
let backup: string;
let notABackup: string;

// A good backup, written by a register of its own before the damaged one starts.
beforeAll(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'wk-web-backup-'));
  backup = path.join(folder, 'gut.sqlite');
  notABackup = path.join(folder, 'notiz.txt');
  writeFileSync(notABackup, 'Das ist keine Datenbank.');
  const other = startBackend();
  for (const [cmd, args] of [
    ['start_standalone', { venueName: 'Café Heil' }],
    ['backup_db', { path: backup }],
  ] as const) {
    const reply = await other.invoke(cmd, args);
    if ('err' in reply) throw new Error(`${cmd}: ${reply.err}`);
  }
  await other.close();
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

useBrowser(() => ({
  prepare: (home) => {
    mkdirSync(dataFolder(home), { recursive: true });
    writeFileSync(path.join(dataFolder(home), 'wenukasse.sqlite'), 'x'.repeat(8192));
  },
}));

describe('a damaged database at start', () => {
  it('shows the damage with one button, and a restore brings the register back', async () => {
    const h = harness();
    await h.open();
    await page().getByText(DAMAGE).waitFor();
    expect(await page().getByRole('button').allInnerTexts()).toEqual([
      'Sicherung wiederherstellen…',
    ]);
    const restore = page().getByRole('button', { name: 'Sicherung wiederherstellen…' });

    // A file that is no backup: the damage stays, and the page says why.
    h.answerDialog('plugin:dialog|open', notABackup);
    h.answerDialog('plugin:dialog|message', 'Ok');
    await restore.click();
    await page().getByText('Das ist keine Wenu-Kasse-Sicherung.').waitFor();
    expect(await restore.isEnabled()).toBe(true);
    expect(readdirSync(dataFolder(h.backend.dataHome))).toEqual(['wenukasse.sqlite']);

    h.answerDialog('plugin:dialog|open', backup);
    h.answerDialog('plugin:dialog|message', 'Ok');
    await restore.click();
    // The reload starts the page anew, on the restored data.
    await page().locator('.app .bar').waitFor();
    expect(await page().getByText(DAMAGE).count()).toBe(0);
    const names = readdirSync(dataFolder(h.backend.dataHome));
    expect(names.filter((n) => n.startsWith('wenukasse.sqlite.beschaedigt-'))).toHaveLength(1);
  });
});
