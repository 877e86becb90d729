// The one runner every button goes through: which steps happen in which order,
// for each combination of rules the actions use.
import { describe, expect, it } from 'vitest';
import { run, type Lines, type Rules } from '../../src/actions/run';

type Outcome = { ok: string } | { err: string };

// Lines whose every write lands in one ordered log, with a reload that answers as told.
function logged(reload: Outcome = { ok: '' }) {
  const log: string[] = [];
  let busy = false;
  const lines: Lines = {
    setBusy: (b) => {
      busy = b;
      log.push(`busy:${b}`);
    },
    setError: (t) => log.push(`error:${t}`),
    setInfo: (t) => log.push(`info:${t}`),
    settled: () => log.push('settled'),
  };
  const reloadStep = async () => {
    log.push('reload');
    if ('err' in reload) throw reload.err;
  };
  return { log, lines, reloadStep, isBusy: () => busy };
}

describe('the runner', () => {
  it.each<{
    name: string;
    rules: Omit<Rules<string>, 'reload' | 'then' | 'after'>;
    work: Outcome;
    reload?: Outcome | null;
    ok: boolean;
    log: string[];
  }>([
    {
      name: 'a write that goes through: busy, cleared, message, own steps, reload, after',
      rules: { busy: true, clears: 'error', says: (a) => `gebucht ${a}` },
      work: { ok: 'B-7' },
      ok: true,
      log: [
        'busy:true',
        'error:null',
        'work',
        'settled',
        'info:gebucht B-7',
        'then:B-7',
        'reload',
        'after:B-7',
        'busy:false',
      ],
    },
    {
      name: 'clearing both lines',
      rules: { busy: true, clears: 'both' },
      work: { ok: 'x' },
      ok: true,
      log: [
        'busy:true',
        'error:null',
        'info:null',
        'work',
        'settled',
        'then:x',
        'reload',
        'after:x',
        'busy:false',
      ],
    },
    {
      name: 'a failed work shows its text and runs nothing after it',
      rules: { busy: true, clears: 'error', says: () => 'nie' },
      work: { err: 'Keine Schicht geöffnet.' },
      ok: false,
      log: ['busy:true', 'error:null', 'work', 'error:Keine Schicht geöffnet.', 'busy:false'],
    },
    {
      name: 'a failed reload is shown like the work’s own failure, and the run still counts',
      rules: { busy: true, says: () => 'Storniert.' },
      work: { ok: 'x' },
      reload: { err: 'Datenbank gesperrt' },
      ok: true,
      log: [
        'busy:true',
        'work',
        'settled',
        'info:Storniert.',
        'then:x',
        'reload',
        'error:Datenbank gesperrt',
        'after:x',
        'busy:false',
      ],
    },
    {
      name: 'a quiet reload lets the message wait for it',
      rules: { says: () => 'Gespeichert.', reloadFailure: 'quiet' },
      work: { ok: 'x' },
      ok: true,
      log: ['work', 'settled', 'then:x', 'reload', 'info:Gespeichert.', 'after:x'],
    },
    {
      name: 'a quiet reload that fails shows nothing and ends the run',
      rules: { says: () => 'Gespeichert.', reloadFailure: 'quiet' },
      work: { ok: 'x' },
      reload: { err: 'Datenbank gesperrt' },
      ok: true,
      log: ['work', 'settled', 'then:x', 'reload'],
    },
    {
      name: 'without busy, clearing or reload: only the work and its message',
      rules: { says: (a) => a },
      work: { ok: 'Schublade geöffnet.' },
      reload: null,
      ok: true,
      log: [
        'work',
        'settled',
        'info:Schublade geöffnet.',
        'then:Schublade geöffnet.',
        'after:Schublade geöffnet.',
      ],
    },
    {
      name: 'an empty message is not shown',
      rules: { says: (a) => a },
      work: { ok: '' },
      reload: null,
      ok: true,
      log: ['work', 'settled', 'then:', 'after:'],
    },
    {
      name: 'a typed mistake is refused before anything else',
      rules: { busy: true, clears: 'both', typed: ['12,50', 'zwei'] },
      work: { ok: 'x' },
      ok: false,
      log: ['error:Keine gültige Zahl: „zwei“.'],
    },
    {
      name: 'a held guard starts nothing',
      rules: { held: () => true, busy: true, clears: 'both', typed: ['zwei'] },
      work: { ok: 'x' },
      ok: false,
      log: [],
    },
  ])('$name', async ({ rules, work, reload, ok, log }) => {
    const l = logged(reload ?? undefined);
    const ran = await run(
      l.lines,
      {
        ...rules,
        then: (a) => l.log.push(`then:${a}`),
        after: (a) => l.log.push(`after:${a}`),
        ...(reload === null ? {} : { reload: l.reloadStep }),
      },
      async () => {
        l.log.push('work');
        if ('err' in work) throw work.err;
        return work.ok;
      },
    );
    expect(ran.ok).toBe(ok);
    if (ran.ok && 'ok' in work) expect(ran.answer).toBe(work.ok);
    expect(l.log).toEqual(log);
  });

  it('a second tap before the first answer starts nothing; the next one after it runs', async () => {
    const l = logged();
    let release!: () => void;
    let runs = 0;
    const tap = () =>
      run(l.lines, { held: l.isBusy, busy: true }, () => {
        runs++;
        return new Promise<void>((r) => (release = r));
      });
    const first = tap();
    expect((await tap()).ok).toBe(false);
    release();
    expect((await first).ok).toBe(true);
    expect(runs).toBe(1);
    const third = tap();
    release();
    await third;
    expect(runs).toBe(2);
  });

  it('a step of the page that throws still lets go of busy, so the next tap runs', async () => {
    const l = logged();
    const rules = {
      held: l.isBusy,
      busy: true,
      then: () => {
        throw new Error('kaputt');
      },
    };
    await expect(run(l.lines, rules, async () => 'x')).rejects.toThrow('kaputt');
    expect(l.isBusy()).toBe(false);
    expect((await run(l.lines, { held: l.isBusy, busy: true }, async () => 'y')).ok).toBe(true);
  });

  it('without busy the run holds nothing, so a tap beside a running write goes through', async () => {
    const l = logged();
    let release!: () => void;
    const write = run(
      l.lines,
      { held: l.isBusy, busy: true },
      () => new Promise<void>((r) => (release = r)),
    );
    const beside = await run(l.lines, {}, async () => 'Schublade geöffnet.');
    expect(beside.ok).toBe(true);
    release();
    await write;
    expect(l.log.filter((e) => e.startsWith('busy'))).toEqual(['busy:true', 'busy:false']);
  });
});
