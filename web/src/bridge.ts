// The one way to reach the window host: commands of the back end and the
// shell's dialogs both travel as a JSON message through the `wk` handler.

import type {
  AnswerOf,
  ArgsParam,
  CommandName,
  DialogKind,
  FileFilter,
  MessageArgs,
  MessageButtons,
  OpenDialogOptions,
} from './commands';
import { noteCommandError } from './state/damage';

export type { DialogKind, FileFilter, MessageButtons } from './commands';

type ReplyHandler = { postMessage(text: string): Promise<unknown> };

// A message the host cannot answer never settles on its own; give up after this.
export const CALL_TIMEOUT_MS = 60_000;

export const TIMEOUT_TEXT = 'Keine Antwort vom Programm (Zeitüberschreitung).';
export const NO_BRIDGE_TEXT = 'Keine Verbindung zum Programm.';
export const BAD_REPLY_TEXT = 'Unverständliche Antwort vom Programm.';

export type Args = Record<string, unknown>;
// The shape of `call`; helpers take one so that tests can hand in a scripted one.
export type CallFn = <C extends CommandName>(cmd: C, ...args: ArgsParam<C>) => Promise<AnswerOf<C>>;

function handler(): ReplyHandler | null {
  const g = globalThis as { webkit?: { messageHandlers?: { wk?: ReplyHandler } } };
  return g.webkit?.messageHandlers?.wk ?? null;
}

// Turns the host's reply line into the result, or throws the error text unchanged.
export function unwrapReply(reply: unknown): unknown {
  let parsed: unknown = reply;
  if (typeof reply === 'string') {
    try {
      parsed = JSON.parse(reply);
    } catch {
      throw BAD_REPLY_TEXT;
    }
  }
  if (parsed !== null && typeof parsed === 'object') {
    const obj = parsed as Record<string, unknown>;
    if ('ok' in obj) return obj.ok;
    if ('err' in obj) throw typeof obj.err === 'string' ? obj.err : JSON.stringify(obj.err);
  }
  throw BAD_REPLY_TEXT;
}

// Calls a command; resolves with its JSON answer or rejects with its error text.
// Every error passes the damage watch: a damaged database shows whichever command met it.
export function call<C extends CommandName>(cmd: C, ...rest: ArgsParam<C>): Promise<AnswerOf<C>> {
  return (send(cmd, rest[0] ?? {}) as Promise<AnswerOf<C>>).catch((e: unknown) => {
    noteCommandError(errorText(e));
    throw e;
  });
}

function send(cmd: string, args: object): Promise<unknown> {
  const wk = handler();
  if (!wk) return Promise.reject(NO_BRIDGE_TEXT);
  return new Promise<unknown>((resolve, reject) => {
    const timer = setTimeout(() => reject(TIMEOUT_TEXT), CALL_TIMEOUT_MS);
    const settle = (fn: () => void) => {
      clearTimeout(timer);
      try {
        fn();
      } catch (e) {
        reject(e);
      }
    };
    let sent: Promise<unknown>;
    try {
      sent = Promise.resolve(wk.postMessage(JSON.stringify({ cmd, args })));
    } catch (e) {
      settle(() => reject(errorText(e)));
      return;
    }
    sent.then(
      (reply) => settle(() => resolve(unwrapReply(reply))),
      (e) => settle(() => reject(errorText(e))),
    );
  });
}

// The text for the error line: rejections carry plain strings, but be safe.
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// --- Shell dialogs ---------------------------------------------------------

// Asks for one file to open; null when the user cancels.
export async function openFile(
  filters: FileFilter[],
  title?: string,
  callFn: CallFn = call,
): Promise<string | null> {
  const options: OpenDialogOptions = { multiple: false, directory: false, filters };
  if (title !== undefined) options.title = title;
  const path = await callFn('plugin:dialog|open', { options });
  return typeof path === 'string' ? path : null;
}

// Asks where to save; null when the user cancels.
export async function saveFile(
  defaultPath: string,
  filters: FileFilter[],
  callFn: CallFn = call,
): Promise<string | null> {
  const path = await callFn('plugin:dialog|save', { options: { defaultPath, filters } });
  return typeof path === 'string' ? path : null;
}

// Shows a message box; answers the label of the button pressed.
export async function message(
  text: string,
  opts: { title?: string; kind?: DialogKind; buttons?: MessageButtons } = {},
  callFn: CallFn = call,
): Promise<string | null> {
  const args: MessageArgs = { message: text };
  if (opts.title !== undefined) args.title = opts.title;
  if (opts.kind !== undefined) args.kind = opts.kind;
  if (opts.buttons !== undefined) args.buttons = opts.buttons;
  const answer = await callFn('plugin:dialog|message', args);
  return typeof answer === 'string' ? answer : null;
}

export type ConfirmOptions = {
  title: string;
  kind?: DialogKind;
  okLabel?: string;
  cancelLabel?: string;
};

// OK/Cancel question. Closing the dialog counts as Cancel.
export async function confirm(
  text: string,
  titleOrOpts: string | ConfirmOptions,
  callFn: CallFn = call,
): Promise<boolean> {
  const opts: ConfirmOptions =
    typeof titleOrOpts === 'string' ? { title: titleOrOpts } : titleOrOpts;
  const custom = opts.okLabel !== undefined || opts.cancelLabel !== undefined;
  const okLabel = custom ? (opts.okLabel ?? 'Ok') : 'Ok';
  const buttons: MessageButtons = custom
    ? { ok: okLabel, cancel: opts.cancelLabel ?? 'Cancel' }
    : 'OkCancel';
  const answer = await message(text, { title: opts.title, kind: opts.kind, buttons }, callFn);
  return answer === okLabel;
}

// Every confirmation of the back office asks the same way.
export function confirmWarning(text: string, callFn: CallFn = call): Promise<boolean> {
  return confirm(text, { title: 'Wenu Kasse', kind: 'warning' }, callFn);
}
