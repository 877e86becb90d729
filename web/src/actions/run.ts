// The one way a button runs: guard, typed numbers, busy, the lines it clears,
// the work, its message, the reload and where that reload's failure goes. Each
// action states its own rules; the order of the steps is the same everywhere.

import { errorText } from '../bridge';
import { refusedNumber } from '../format';

// Where a run writes: the busy flag and the two message lines of its screen.
export type Lines = {
  setBusy(busy: boolean): void;
  setError(text: string | null): void;
  setInfo(text: string | null): void;
  // A success takes back an error that an earlier attempt of the same corner left.
  settled?(): void;
};

export type Rules<T> = {
  // Starts nothing while this answers true. It is read before the first await,
  // so a second tap that lands before the next render finds the first one.
  held?: () => boolean;
  // Holds the busy flag for the whole run; the drawer, taking a piece off,
  // "Bon" and "drucken" set none.
  busy?: boolean;
  // The lines cleared when the run starts; none when left out.
  clears?: 'error' | 'both';
  // Texts the work reads as numbers: a typed mistake is refused before anything
  // is sent, and the fields keep their text.
  typed?: readonly string[];
  // The success message, from the work's answer; shown before the reload.
  says?: (answer: T) => string | null | undefined;
  // The page's own steps once the work went through (fields emptied), before the reload.
  then?: (answer: T) => void;
  reload?: () => Promise<void>;
  // 'shown' (the default): a failed reload goes to the error line like a failure
  // of the work. 'quiet': the work stands and nothing is shown; the message then
  // waits for the reload and is left out when it fails.
  reloadFailure?: 'shown' | 'quiet';
  // After the reload, still inside the run (the background upload).
  after?: (answer: T) => void;
};

export type Ran<T> = { ok: true; answer: T } | { ok: false };

const NOT_RUN = { ok: false } as const;

// A failure of the work shows its text in the error line and ends the run:
// nothing after it runs and nothing is reloaded. A failure of the reload alone
// leaves the run a success.
export async function run<T>(
  lines: Lines,
  rules: Rules<T>,
  work: () => Promise<T>,
): Promise<Ran<T>> {
  if (rules.held?.()) return NOT_RUN;
  const refused = rules.typed ? refusedNumber(...rules.typed) : null;
  if (refused !== null) {
    lines.setError(refused);
    return NOT_RUN;
  }
  if (rules.busy) lines.setBusy(true);
  try {
    return await steps(lines, rules, work);
  } finally {
    // Also when a step of the page throws: a flag left on would lock the buttons.
    if (rules.busy) lines.setBusy(false);
  }
}

async function steps<T>(lines: Lines, rules: Rules<T>, work: () => Promise<T>): Promise<Ran<T>> {
  if (rules.clears) lines.setError(null);
  if (rules.clears === 'both') lines.setInfo(null);
  let answer: T;
  try {
    answer = await work();
  } catch (e) {
    lines.setError(errorText(e));
    return NOT_RUN;
  }
  lines.settled?.();
  const quiet = rules.reloadFailure === 'quiet';
  const message = rules.says?.(answer);
  if (message && !quiet) lines.setInfo(message);
  rules.then?.(answer);
  if (await reloaded(lines, rules)) {
    if (message && quiet) lines.setInfo(message);
    rules.after?.(answer);
  }
  return { ok: true, answer };
}

// Answers whether the run goes on after its reload.
async function reloaded<T>(lines: Lines, rules: Rules<T>): Promise<boolean> {
  if (!rules.reload) return true;
  if (rules.reloadFailure !== 'quiet') {
    await shown(lines, rules.reload());
    return true;
  }
  try {
    await rules.reload();
    return true;
  } catch {
    return false;
  }
}

// A reload that runs as a step of a larger work: its failure goes to the error
// line, and the work goes on.
export async function shown(lines: Lines, step: Promise<void>): Promise<void> {
  try {
    await step;
  } catch (e) {
    lines.setError(errorText(e));
  }
}
