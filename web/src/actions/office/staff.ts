// What the staff tab's buttons do. The PIN is never shown; a member's form
// starts with an empty one, which keeps the stored PIN.

import { call } from '../../bridge';
import { saveAndClose } from './runner';
import { setOffice, type StaffForm } from '../../state/back_office';
import type { StaffMember } from '../../types';

const NEW_MEMBER: StaffForm = { id: null, name: '', pin: '', role: 'cashier', active: true };

function formOf(m: StaffMember): StaffForm {
  return {
    id: m.id,
    name: m.name,
    pin: '',
    role: m.role === 'manager' ? 'manager' : 'cashier',
    active: m.active,
  };
}

export const newMember = () => setOffice({ staffForm: NEW_MEMBER });
export const editMember = (m: StaffMember) => setOffice({ staffForm: formOf(m) });
export const closeStaffForm = () => setOffice({ staffForm: null });
export const deleteMember = (m: StaffMember) => call('delete_staff', { id: m.id });

export function saveStaff(f: StaffForm) {
  return saveAndClose(
    'staffForm',
    () =>
      call('save_staff', { id: f.id, name: f.name, pin: f.pin, role: f.role, active: f.active }),
    f.id === null ? 'Mitarbeiter angelegt.' : 'Mitarbeiter gespeichert.',
  );
}
