import { beforeEach, describe, expect, it } from 'vitest';
import {
  errorOf,
  harness,
  page,
  seedStandalone,
  settingsRecord,
  textOf,
  useBrowser,
} from './setup';

useBrowser();

const BUSY = 'Kasse beschäftigt — bitte gleich noch einmal versuchen (database is locked)';

describe('PIN lock', () => {
  beforeEach(async () => {
    const h = harness();
    await seedStandalone('Café Linde');
    await h.seed('save_staff', {
      id: null,
      name: 'Anna',
      pin: '1234',
      role: 'manager',
      active: true,
    });
    await h.seed('save_staff', {
      id: null,
      name: 'Bert',
      pin: '5678',
      role: 'cashier',
      active: false,
    });
    await h.seed('save_settings', { settings: settingsRecord({ pin_lock: true }) });
  });

  it('admits the right PIN, refuses a wrong one, and locks again', async () => {
    const h = harness();
    await h.open();
    await page().getByText('Kasse gesperrt — bitte anmelden.').waitFor();
    expect(await textOf('.card h1')).toBe('Café Linde');
    await page().locator('.staff-tile').first().waitFor();
    // only active staff
    expect(await page().locator('.staff-tile').allInnerTexts()).toEqual(['Anna']);
    expect(await page().getByPlaceholder('PIN').count()).toBe(0);

    await page().getByRole('button', { name: 'Anna' }).click();
    const pin = page().getByPlaceholder('PIN');
    const login = page().getByRole('button', { name: 'Anmelden' });
    expect(await pin.evaluate((el) => el === document.activeElement)).toBe(true);
    await pin.fill('123');
    expect(await login.isDisabled()).toBe(true);
    await pin.press('Enter');
    expect(h.names()).not.toContain('staff_login');

    await pin.fill('9999');
    await login.click();
    await page().locator('.card .err').waitFor();
    expect(await textOf('.card .err')).toBe(errorOf('staff_login'));
    expect(errorOf('staff_login')).toBe('PIN falsch.');
    expect(await pin.inputValue()).toBe('9999');
    expect(await page().locator('.staff-tile.on').innerText()).toBe('Anna');

    await pin.fill('1234');
    await pin.press('Enter');
    await page().locator('.app .bar').waitFor();
    // The bar shows before the refresh after the login names who is logged in.
    await expect
      .poll(() => textOf('.bar .muted'))
      .toBe('Kasse 1 · eigenständig (ohne Konto) · Anna');
    expect(await page().locator('.err').count()).toBe(0); // the login cleared the old error

    await page().getByRole('button', { name: 'Sperren' }).click();
    await page().getByText('Kasse gesperrt — bitte anmelden.').waitFor();
    expect(h.names()).toContain('staff_logout');
    expect(await page().locator('.staff-tile.on').innerText()).toBe('Anna');
    expect(await page().getByPlaceholder('PIN').inputValue()).toBe('');
  });

  it('a second tap on the chosen tile clears PIN and error and leaves the PIN field focused', async () => {
    const h = harness();
    await h.open();
    const anna = page().getByRole('button', { name: 'Anna' });
    const pin = page().getByPlaceholder('PIN');
    await anna.click();
    await page().keyboard.type('9999');
    await page().keyboard.press('Enter');
    await page().locator('.card .err').waitFor();

    // The wrong PIN and its error go with the tap; digits typed next land in the field.
    await anna.click();
    expect(await pin.inputValue()).toBe('');
    expect(await page().locator('.card .err').count()).toBe(0);
    expect(await pin.evaluate((el) => el === document.activeElement)).toBe(true);
    await page().keyboard.type('12');
    await anna.click();
    expect(await pin.inputValue()).toBe('');
    await page().keyboard.type('1234');
    await page().keyboard.press('Enter');
    await page().locator('.app .bar').waitFor();
    expect(h.calls.filter((c) => c.cmd === 'staff_login').map((c) => c.args)).toEqual([
      { staffId: expect.any(String), pin: '9999' },
      { staffId: expect.any(String), pin: '1234' },
    ]);
  });

  it('after another tile is chosen, typed digits land in the cleared PIN field and Enter logs in', async () => {
    const h = harness();
    const cemId = await h.seed('save_staff', {
      id: null,
      name: 'Cem',
      pin: '4321',
      role: 'cashier',
      active: true,
    });
    await h.open();
    await page().getByRole('button', { name: 'Anna' }).click();
    await page().keyboard.type('12');
    const pin = page().getByPlaceholder('PIN');
    expect(await pin.inputValue()).toBe('12');

    await page().getByRole('button', { name: 'Cem' }).click();
    expect(await pin.inputValue()).toBe('');
    expect(await pin.evaluate((el) => el === document.activeElement)).toBe(true);
    await page().keyboard.type('4321');
    await page().keyboard.press('Enter');
    await page().locator('.app .bar').waitFor();
    expect(h.calls.find((c) => c.cmd === 'staff_login')?.args).toEqual({
      staffId: cemId,
      pin: '4321',
    });
    await expect
      .poll(() => textOf('.bar .muted'))
      .toBe('Kasse 1 · eigenständig (ohne Konto) · Cem');
  });

  it('a step after the staff read that fails keeps the staff: the login, and no other way in', async () => {
    const h = harness();
    await h.seed('save_staff', {
      id: null,
      name: 'Cem',
      pin: '4321',
      role: 'cashier',
      active: true,
    });
    h.override('menu', { err: BUSY });
    await h.open();
    await page().getByRole('button', { name: 'Cem' }).waitFor();
    expect(await page().locator('.staff-tile').allInnerTexts()).toEqual(['Anna', 'Cem']);
    expect(await page().getByRole('button', { name: 'Personal anlegen' }).count()).toBe(0);
    expect(await page().locator('.settings').count()).toBe(0);
    expect(h.names().slice(0, 3)).toEqual(['status', 'staff_list', 'menu']);
  });

  it('a staff read that fails shows its error and no way in', async () => {
    const h = harness();
    h.override('staff_list', { err: BUSY });
    await h.open();
    await page().locator('.card .err').waitFor();
    expect(await textOf('.card .err')).toBe(BUSY);
    expect(await page().locator('.staff-tile').count()).toBe(0);
    expect(await page().getByText('Kein aktives Personal', { exact: false }).count()).toBe(0);
    expect(await page().getByRole('button').count()).toBe(0);
    expect(await page().getByPlaceholder('PIN').count()).toBe(0);
    expect(await page().locator('.settings').count()).toBe(0);
  });

  it('without active staff, offers the staff tab alone and returns to the lock card with the new member', async () => {
    const h = harness();
    // As after restoring a backup whose staff is all gone: the seeded Anna stays
    // hidden from the register, everything else is the real back end.
    h.override('staff_list', async () => {
      const reply = await h.backend.invoke('staff_list', {});
      if ('err' in reply) return reply;
      return { ok: (reply.ok as { name: string }[]).filter((m) => m.name !== 'Anna') };
    });
    await h.open();
    await page().getByText('Kein aktives Personal — bitte zuerst eine Person anlegen.').waitFor();
    expect(await page().getByPlaceholder('PIN').count()).toBe(0);
    expect(await page().getByRole('button', { name: 'Anmelden' }).count()).toBe(0);

    await page().getByRole('button', { name: 'Personal anlegen' }).click();
    await page().locator('.settings').waitFor();
    expect(await page().locator('.set-tabs .tab').allInnerTexts()).toEqual(['Personal']);
    await page().getByRole('button', { name: '+ Mitarbeiter' }).click();
    await page().getByLabel('Name').fill('Cem');
    await page().getByLabel('PIN (4–8 Ziffern)').fill('4321');
    await page().getByRole('button', { name: 'Anlegen' }).click();
    await page().getByText('Mitarbeiter angelegt.').waitFor();

    await page().getByRole('button', { name: 'Zurück zur Kasse' }).click();
    await page().getByText('Kasse gesperrt — bitte anmelden.').waitFor();
    await page().getByRole('button', { name: 'Cem' }).click();
    await page().getByPlaceholder('PIN').fill('4321');
    await page().getByRole('button', { name: 'Anmelden' }).click();
    await page().locator('.app .bar').waitFor();
    await expect
      .poll(() => textOf('.bar .muted'))
      .toBe('Kasse 1 · eigenständig (ohne Konto) · Cem');
  });
});
