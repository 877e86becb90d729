import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BAD_REPLY_TEXT,
  CALL_TIMEOUT_MS,
  NO_BRIDGE_TEXT,
  TIMEOUT_TEXT,
  call,
  confirm,
  confirmWarning,
  errorText,
  openFile,
  saveFile,
} from '../../src/bridge';
import { useDamage } from '../../src/state/damage';
import { fakeCall } from './fake_call';

type G = { webkit?: unknown };

// Installs a host whose postMessage answers with `reply(text)`; records what was posted.
function installHost(reply: (text: string) => Promise<unknown>) {
  const posted: string[] = [];
  (globalThis as G).webkit = {
    messageHandlers: {
      wk: {
        postMessage: (text: string) => {
          posted.push(text);
          return reply(text);
        },
      },
    },
  };
  return posted;
}

afterEach(() => {
  delete (globalThis as G).webkit;
  vi.useRealTimers();
});

describe('the damage watch', () => {
  const SENTENCE =
    'Datenbank beschädigt — bitte eine Sicherung wiederherstellen (database disk image is malformed)';
  beforeEach(() => useDamage.setState({ message: null }));

  it('keeps the first damage any command answers, from the sentence on', async () => {
    const replies = [
      { err: 'PIN falsch.' },
      { err: `Bon konnte nicht gebucht werden: ${SENTENCE}` },
      { err: 'Datenbank beschädigt — bitte eine Sicherung wiederherstellen (anders)' },
    ];
    installHost(async () => JSON.stringify(replies.shift()));
    await expect(call('staff_login', { staffId: 'a', pin: '1' })).rejects.toBe('PIN falsch.');
    expect(useDamage.getState().message).toBeNull();
    await expect(call('menu')).rejects.toBe(`Bon konnte nicht gebucht werden: ${SENTENCE}`);
    expect(useDamage.getState().message).toBe(SENTENCE);
    await expect(call('status')).rejects.toContain('(anders)');
    expect(useDamage.getState().message).toBe(SENTENCE);
  });
});

describe('call', () => {
  it('sends the name and an argument object, empty when none is given', async () => {
    const posted = installHost(async () => '{"ok":null}');
    await call('status');
    await call('staff_login', { staffId: 'a', pin: '1234' });
    expect(posted.map((t) => JSON.parse(t))).toEqual([
      { cmd: 'status', args: {} },
      { cmd: 'staff_login', args: { staffId: 'a', pin: '1234' } },
    ]);
  });

  it.each([
    ['{"ok":{"paired":false}}', { paired: false }],
    ['{"ok":null}', null],
    ['{"ok":0}', 0],
    ['{"ok":false}', false],
    ['{"ok":"Kassenlade geöffnet."}', 'Kassenlade geöffnet.'],
    ['{"ok":[1,2]}', [1, 2]],
  ])('resolves %s with its ok value', async (line, value) => {
    installHost(async () => line);
    await expect(call('status')).resolves.toEqual(value);
  });

  it.each([
    ['{"err":"Command foo not found"}', 'Command foo not found'],
    ['{"err":"PIN falsch."}', 'PIN falsch.'],
    [
      '{"err":"invalid args `venueName` for command `start_standalone`: invalid type: null, expected a string"}',
      'invalid args `venueName` for command `start_standalone`: invalid type: null, expected a string',
    ],
  ])('rejects %s with the error text unchanged', async (line, text) => {
    installHost(async () => line);
    await expect(call('status')).rejects.toBe(text);
  });

  it.each([['not json'], ['{"result":1}'], ['42'], ['null']])(
    'rejects the malformed reply %s',
    async (line) => {
      installHost(async () => line);
      await expect(call('status')).rejects.toBe(BAD_REPLY_TEXT);
    },
  );

  it('passes a refusal of the host on as text', async () => {
    installHost(async () => {
      throw new Error('handler gone');
    });
    await expect(call('status')).rejects.toBe('handler gone');
  });

  it('refuses at once when there is no host', async () => {
    await expect(call('status')).rejects.toBe(NO_BRIDGE_TEXT);
  });

  describe('time-out', () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });

    it('gives up on a message the host never answers', async () => {
      installHost(() => new Promise(() => undefined));
      const pending = call('status');
      const outcome = pending.then(
        () => 'resolved',
        (e) => e,
      );
      await vi.advanceTimersByTimeAsync(CALL_TIMEOUT_MS - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toBe(TIMEOUT_TEXT);
    });

    it('does not fire once the answer came', async () => {
      installHost(async () => '{"ok":1}');
      await expect(call('status')).resolves.toBe(1);
      expect(vi.getTimerCount()).toBe(0);
    });
  });
});

describe('errorText', () => {
  it.each([
    ['PIN falsch.', 'PIN falsch.'],
    [new Error('kaputt'), 'kaputt'],
    [42, '42'],
  ])('%s', (e, text) => {
    expect(errorText(e)).toBe(text);
  });
});

describe('confirm', () => {
  it.each([
    // title only: the standard pair, OK means "Ok"
    { opts: 'Titel', answer: 'Ok', buttons: 'OkCancel', result: true },
    { opts: 'Titel', answer: 'Cancel', buttons: 'OkCancel', result: false },
    { opts: 'Titel', answer: null, buttons: 'OkCancel', result: false }, // dialog closed
    // custom labels: the missing one is filled in, OK means the OK label
    {
      opts: { title: 'T', okLabel: 'Löschen' },
      answer: 'Löschen',
      buttons: { ok: 'Löschen', cancel: 'Cancel' },
      result: true,
    },
    {
      opts: { title: 'T', okLabel: 'Löschen' },
      answer: 'Ok',
      buttons: { ok: 'Löschen', cancel: 'Cancel' },
      result: false,
    },
    {
      opts: { title: 'T', cancelLabel: 'Nein' },
      answer: 'Ok',
      buttons: { ok: 'Ok', cancel: 'Nein' },
      result: true,
    },
    {
      opts: { title: 'T', okLabel: 'Ja', cancelLabel: 'Nein' },
      answer: 'Nein',
      buttons: { ok: 'Ja', cancel: 'Nein' },
      result: false,
    },
  ])('$opts answered $answer gives $result', async ({ opts, answer, buttons, result }) => {
    const c = fakeCall({ 'plugin:dialog|message': { ok: answer } });
    await expect(confirm('Wirklich?', opts, c)).resolves.toBe(result);
    expect(c.calls[0].args).toMatchObject({ message: 'Wirklich?', buttons });
  });

  it('asks every back-office question as a warning titled "Wenu Kasse"', async () => {
    const c = fakeCall({ 'plugin:dialog|message': { ok: 'Ok' } });
    await expect(confirmWarning('Artikel löschen?', c)).resolves.toBe(true);
    expect(c.calls).toEqual([
      {
        cmd: 'plugin:dialog|message',
        args: {
          message: 'Artikel löschen?',
          title: 'Wenu Kasse',
          kind: 'warning',
          buttons: 'OkCancel',
        },
      },
    ]);
  });
});

describe('file dialogs', () => {
  const csv = [{ name: 'CSV', extensions: ['csv'] }];

  it('asks for one file and answers the path or null', async () => {
    const c = fakeCall({ 'plugin:dialog|open': { ok: '/home/k/menu.csv' } });
    await expect(openFile(csv, 'Speisekarte', c)).resolves.toBe('/home/k/menu.csv');
    expect(c.calls[0].args).toEqual({
      options: { multiple: false, directory: false, filters: csv, title: 'Speisekarte' },
    });
    await expect(
      openFile(csv, undefined, fakeCall({ 'plugin:dialog|open': { ok: null } })),
    ).resolves.toBeNull();
    await expect(
      openFile(csv, undefined, fakeCall({ 'plugin:dialog|open': { ok: ['/a', '/b'] } })),
    ).resolves.toBeNull();
  });

  it('proposes a file name to save under', async () => {
    const c = fakeCall({ 'plugin:dialog|save': { ok: null } });
    await expect(saveFile('speisekarte.csv', csv, c)).resolves.toBeNull();
    expect(c.calls[0].args).toEqual({ options: { defaultPath: 'speisekarte.csv', filters: csv } });
  });
});
