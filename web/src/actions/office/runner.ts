// What every button of the settings screen goes through: the list reload and
// the action runner that every write uses. Each function takes the command call
// so that unit tests can hand in a scripted one.

import { call as bridgeCall, confirmWarning, errorText, type CallFn } from '../../bridge';
import { refusedNumber } from '../../format';
import {
  freshOffice,
  setOffice,
  useOffice,
  type FormKey,
  type SettingsTab,
} from '../../state/back_office';

// The eight lists, one call after the other, each stored as it arrives. The
// first failure is shown and ends the reload; later lists keep what they had.
export async function reloadLists(call: CallFn = bridgeCall): Promise<void> {
  try {
    setOffice({ categories: await call('master_data') });
    setOffice({ settings: await call('get_settings') });
    setOffice({ staff: await call('staff_list') });
    setOffice({ audit: await call('audit_list') });
    setOffice({ ingredients: await call('list_ingredients') });
    setOffice({ suppliers: await call('suppliers_list') });
    setOffice({ vouchers: await call('voucher_list') });
    setOffice({ customers: await call('customer_list') });
  } catch (e) {
    setOffice({ error: errorText(e) });
  }
}

// Every opening starts with empty lists and closed forms at the given tab.
export function resetOffice(tab: SettingsTab): void {
  useOffice.setState({ ...freshOffice(tab), formSeq: useOffice.getState().formSeq }, true);
}

// Runs one write. The busy flag in the store is set synchronously, before the
// first await, so a second click that lands before the next render finds it set
// and starts nothing. Answers whether the action succeeded.
export async function runAction(
  action: () => Promise<unknown>,
  text?: string,
  call: CallFn = bridgeCall,
): Promise<boolean> {
  if (useOffice.getState().busy) return false;
  setOffice({ busy: true, error: null, info: null });
  let ok = false;
  try {
    const result = await action();
    if (text !== undefined) setOffice({ info: text });
    else if (typeof result === 'string' && result !== '') setOffice({ info: result });
    await reloadLists(call);
    ok = true;
  } catch (e) {
    setOffice({ error: errorText(e) });
  }
  setOffice({ busy: false });
  return ok;
}

// A form with a typed mistake is refused before anything is sent; it stays open
// with everything typed. Answers whether the texts may be read.
export function numbersRead(...texts: string[]): boolean {
  const refused = refusedNumber(...texts);
  if (refused !== null) setOffice({ error: refused, info: null });
  return refused === null;
}

// Saves what a form holds; the form closes only when the save went through, so
// a refused one keeps everything typed. A form opened (or typed into) while the
// save and its reload ran is another one and stays open.
export async function saveAndClose(
  form: FormKey,
  action: () => Promise<unknown>,
  text: string,
  call: CallFn = bridgeCall,
): Promise<void> {
  const saved = useOffice.getState()[form];
  if ((await runAction(action, text, call)) && useOffice.getState()[form] === saved)
    setOffice({ [form]: null });
}

// Asks first; nothing happens on Cancel.
export async function runConfirmed(
  question: string,
  action: () => Promise<unknown>,
  text?: string,
  call: CallFn = bridgeCall,
): Promise<boolean> {
  if (!(await confirmWarning(question, call))) return false;
  return runAction(action, text, call);
}
