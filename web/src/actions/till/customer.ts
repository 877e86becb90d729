// The customer of a sale: picking one from the file or creating one at the till.

import { call } from '../../bridge';
import { WRITE, registerLines } from '../../state/lines';
import { setTill, useTill } from '../../state/till';
import { run } from '../run';

export async function openPicker(): Promise<void> {
  // The picker opens also when its list could not load.
  await run(registerLines, { clears: 'error' }, async () =>
    setTill({ customers: await call('customer_list') }),
  );
  setTill({ pickerOpen: true, search: '', newCustomer: null });
}

export async function createCustomer(): Promise<void> {
  const form = useTill.getState().newCustomer;
  if (!form) return;
  const assign = (id: string) => {
    const phone = form.phone.trim();
    setTill({
      customer: {
        id,
        name: form.name.trim(),
        phone: phone || null,
        email: null,
        note: null,
        loyalty_points: 0,
      },
      pointSteps: 0,
      pickerOpen: false,
      newCustomer: null,
    });
  };
  await run(registerLines, { ...WRITE, then: assign }, () =>
    call('save_customer', {
      id: null,
      name: form.name,
      phone: form.phone,
      email: '',
      note: '',
      loyaltyPoints: 0,
    }),
  );
}
