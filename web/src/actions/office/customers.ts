// What the customers tab's buttons do.

import { call } from '../../bridge';
import { parsePoints } from '../../format';
import { numbersRead, saveAndClose } from './runner';
import { setOffice, type CustomerForm } from '../../state/back_office';
import type { Customer } from '../../types';

const NEW_CUSTOMER: CustomerForm = {
  id: null,
  name: '',
  phone: '',
  email: '',
  note: '',
  points: '0',
};

function formOf(c: Customer): CustomerForm {
  return {
    id: c.id,
    name: c.name,
    phone: c.phone ?? '',
    email: c.email ?? '',
    note: c.note ?? '',
    points: String(c.loyalty_points),
  };
}

export const newCustomer = () => setOffice({ customerForm: NEW_CUSTOMER });
export const editCustomer = (c: Customer) => setOffice({ customerForm: formOf(c) });
export const closeCustomerForm = () => setOffice({ customerForm: null });
export const deleteCustomer = (c: Customer) => call('delete_customer', { id: c.id });

export async function saveCustomer(f: CustomerForm) {
  if (!numbersRead(f.points)) return;
  await saveAndClose(
    'customerForm',
    () =>
      call('save_customer', {
        id: f.id,
        name: f.name,
        phone: f.phone,
        email: f.email,
        note: f.note,
        loyaltyPoints: parsePoints(f.points),
      }),
    f.id === null ? 'Kunde angelegt.' : 'Kunde gespeichert.',
  );
}
