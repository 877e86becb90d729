// Whether the register has answered that its database file is damaged. From the first
// such answer on, whatever the command was, the page shows the damage and the one way
// out, the restore; the restore starts the page anew.

import { create } from 'zustand';

// The sentence the register answers while its database file is damaged.
export const DAMAGED_TEXT = 'Datenbank beschädigt — bitte eine Sicherung wiederherstellen';

export const useDamage = create<{ message: string | null }>()(() => ({ message: null }));

// Looks at a command's error text; the first that reports damage is kept, from the
// sentence on (a command may put its own words in front).
export function noteCommandError(text: string): void {
  const at = text.indexOf(DAMAGED_TEXT);
  if (at < 0 || useDamage.getState().message !== null) return;
  useDamage.setState({ message: text.slice(at) });
}
