import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { WkInvokeBackend, backendKind, wkInvokePath } from './backend';
import { harness, page, useBrowser } from './setup';
import { STAND_IN_COMMANDS, notFoundText } from './stand_in';

useBrowser();

// What the page's bridge does with one message, sent from inside the page.
function postFromPage(cmd: string): Promise<string> {
  return page().evaluate(
    (text) =>
      (
        window as unknown as { webkit: { messageHandlers: { wk: { postMessage(t: string): Promise<string> } } } }
      ).webkit.messageHandlers.wk.postMessage(text),
    JSON.stringify({ cmd, args: {} }),
  );
}

describe('commands the back end lacks', () => {
  it('a page calling a command that is neither offered nor listed fails its test', async () => {
    const h = harness();
    await h.open();
    await page().getByText('Ohne Konto starten').waitFor();
    const reply = await postFromPage('no_such_command');
    expect(JSON.parse(reply)).toEqual({ err: notFoundText('no_such_command') });
    // Taken here so that this test stays green; left alone it fails in the shared afterEach.
    expect(await h.takeProblems()).toEqual([
      'the page called no_such_command, which the back end does not offer and STAND_IN_COMMANDS does not list',
    ]);
  });

  it('a listed command is answered by the stand-in without a problem', async () => {
    const h = harness();
    await h.open();
    await page().getByText('Ohne Konto starten').waitFor();
    // A listed command the stand-in does not know either: the page gets the refusal.
    const listed = STAND_IN_COMMANDS[STAND_IN_COMMANDS.length - 1];
    const reply = JSON.parse(await postFromPage(listed));
    expect(reply).toEqual({ err: notFoundText(listed) });
    expect(await h.takeProblems()).toEqual([]);
  });

  it.skipIf(backendKind() !== 'wk-invoke')('lists only commands the headless host still refuses', async () => {
    const host = new WkInvokeBackend(wkInvokePath(), mkdtempSync(path.join(tmpdir(), 'wk-web-data-')));
    try {
      const offered: string[] = [];
      for (const cmd of STAND_IN_COMMANDS) {
        const reply = await host.askHost(cmd, {});
        if (!('err' in reply) || reply.err !== notFoundText(cmd)) offered.push(cmd);
      }
      // A command built since must come off the list.
      expect(offered).toEqual([]);
    } finally {
      await host.close();
    }
  });
});
