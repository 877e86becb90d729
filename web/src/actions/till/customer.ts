// The customer of a sale: picking one from the file or creating one at the till.

import { call, errorText } from '../../bridge';
import { setBusy, setError, useLines } from '../../state/lines';
import { setTill, useTill } from '../../state/till';

export async function openPicker(): Promise<void> {
  setError(null);
  try {
    setTill({ customers: await call('customer_list') });
  } catch (e) {
    setError(errorText(e));
  }
  setTill({ pickerOpen: true, search: '', newCustomer: null });
}

export async function createCustomer(): Promise<void> {
  const form = useTill.getState().newCustomer;
  if (!form || useLines.getState().busy) return;
  setBusy(true);
  setError(null);
  try {
    const id = await call('save_customer', {
      id: null,
      name: form.name,
      phone: form.phone,
      email: '',
      note: '',
      loyaltyPoints: 0,
    });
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
  } catch (e) {
    setError(errorText(e));
  }
  setBusy(false);
}
