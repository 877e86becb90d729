// Enter in a one-line field presses the button of the form the field sits in,
// as a tap would. The form's container takes `pressOnEnter` as its key handler
// and marks that one button with `data-enter`; a disabled button (busy, or
// waiting for input) stays untouched, and every action guards itself as well,
// so a double Enter starts it once. A text area keeps Enter for its line breaks,
// a choice and a check box keep their own keys.

import type { KeyboardEvent } from 'react';

const ONE_LINE = new Set(['text', 'search', 'tel', 'email', 'number', 'password', 'url']);

// Whether the key is an Enter that ends typing in a one-line field; a held key
// and a key that closes an input method's composition do not count.
export function isFieldEnter(e: KeyboardEvent): boolean {
  if (e.key !== 'Enter' || e.repeat || e.nativeEvent.isComposing) return false;
  return e.target instanceof HTMLInputElement && ONE_LINE.has(e.target.type);
}

export function pressOnEnter(e: KeyboardEvent<HTMLElement>): void {
  if (e.defaultPrevented || !isFieldEnter(e)) return;
  const button = e.currentTarget.querySelector<HTMLButtonElement>('button[data-enter]');
  if (!button) return;
  e.preventDefault();
  if (!button.disabled) button.click();
}
