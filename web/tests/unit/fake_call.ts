import type { Args, CallFn } from '../../src/bridge';

// An answer for a command: a value, a rejection text, or a function of the arguments.
export type Scripted = { ok: unknown } | { err: string } | ((args: Args) => unknown);

// Typed like the page's call, and callable with any name so that wrappers in tests can
// pass names through.
export type FakeCall = CallFn &
  ((cmd: string, args?: Args) => Promise<unknown>) & {
    calls: { cmd: string; args: Args }[];
    names(): string[];
  };

// Answers commands from a script; an unscripted name is refused like the shell does.
export function fakeCall(script: Record<string, Scripted>): FakeCall {
  const calls: { cmd: string; args: Args }[] = [];
  const fn = (async (cmd: string, args: Args = {}) => {
    calls.push({ cmd, args });
    const entry = script[cmd];
    if (entry === undefined) throw `Command ${cmd} not found`;
    if (typeof entry === 'function') return entry(args);
    if ('err' in entry) throw entry.err;
    return entry.ok;
  }) as FakeCall;
  fn.calls = calls;
  fn.names = () => calls.map((c) => c.cmd);
  return fn;
}
