// What every button of the settings screen goes through: the list reload and
// the action runner that every write uses. Each function takes the command call
// so that unit tests can hand in a scripted one.

import { call as bridgeCall, confirmWarning, type CallFn } from '../../bridge';
import { run, type Lines } from '../run';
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
  await loaded(async () => {
    setOffice({ categories: await call('master_data') });
    setOffice({ settings: await call('get_settings') });
    setOffice({ staff: await call('staff_list') });
    setOffice({ audit: await call('audit_list') });
    setOffice({ ingredients: await call('list_ingredients') });
    setOffice({ suppliers: await call('suppliers_list') });
    setOffice({ vouchers: await call('voucher_list') });
    setOffice({ customers: await call('customer_list') });
  });
}

// Every opening starts with empty lists and closed forms at the given tab.
export function resetOffice(tab: SettingsTab): void {
  useOffice.setState({ ...freshOffice(tab), formSeq: useOffice.getState().formSeq }, true);
}

// Where the settings screen's runs write: its own busy flag and lines.
export const officeLines: Lines = {
  setBusy: (busy) => setOffice({ busy }),
  setError: (error) => setOffice({ error }),
  setInfo: (info) => setOffice({ info }),
};

// A load of the settings screen (a journal, an editor's data): its failure is shown.
export function loaded(work: () => Promise<void>): Promise<unknown> {
  return run(officeLines, {}, work);
}

// Runs one write: nothing while busy, busy on, both lines cleared; on success
// the given text, else the action's own text answer, then the lists reloaded.
// Answers whether the action succeeded.
export async function runAction(
  action: () => Promise<unknown>,
  text?: string,
  call: CallFn = bridgeCall,
): Promise<boolean> {
  const ran = await run(
    officeLines,
    {
      held: () => useOffice.getState().busy,
      busy: true,
      clears: 'both',
      says: (answer) => text ?? (typeof answer === 'string' ? answer : null),
      reload: () => reloadLists(call),
    },
    action,
  );
  return ran.ok;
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
