// "Personal": staff members with their roles and PINs. The PIN is never shown;
// the back end stores only its hash.

import { call } from '../../bridge';
import { saveAndClose } from '../../office';
import { patchForm, setOffice, useOffice, type StaffForm } from '../../state/back_office';
import type { StaffMember } from '../../types';
import { Check, Empty, Field, RecordForm, RowActions } from './parts';

const NEW_MEMBER: StaffForm = { id: null, name: '', pin: '', role: 'cashier', active: true };

function formOf(m: StaffMember): StaffForm {
  return { id: m.id, name: m.name, pin: '', role: m.role === 'manager' ? 'manager' : 'cashier', active: m.active };
}

function saveStaff(f: StaffForm) {
  return saveAndClose(
    'staffForm',
    () => call('save_staff', { id: f.id, name: f.name, pin: f.pin, role: f.role, active: f.active }),
    f.id === null ? 'Mitarbeiter angelegt.' : 'Mitarbeiter gespeichert.',
  );
}

function StaffEdit({ form }: { form: StaffForm }) {
  const set = (patch: Partial<StaffForm>) => patchForm('staffForm', patch);
  return (
    <RecordForm
      isNew={form.id === null}
      name={form.name}
      onSave={() => void saveStaff(form)}
      onCancel={() => setOffice({ staffForm: null })}
    >
      <Field label="Name" wide>
        <input autoFocus value={form.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label={form.id === null ? 'PIN (4–8 Ziffern)' : 'Neue PIN (leer = behalten)'}>
        <input
          type="password"
          inputMode="numeric"
          autoComplete="off"
          placeholder="••••"
          value={form.pin}
          onChange={(e) => set({ pin: e.target.value })}
        />
      </Field>
      <Field label="Rolle">
        <select value={form.role} onChange={(e) => set({ role: e.target.value === 'manager' ? 'manager' : 'cashier' })}>
          <option value="cashier">Kasse</option>
          <option value="manager">Leitung</option>
        </select>
      </Field>
      <Check checked={form.active} onChange={(active) => set({ active })}>
        aktiv
      </Check>
    </RecordForm>
  );
}

function StaffRow({ m }: { m: StaffMember }) {
  return (
    <div className="set-item">
      <span className={m.active ? 'ln' : 'ln off'}>{m.name}</span>
      <span className="muted">{m.role === 'manager' ? 'Leitung' : 'Kasse'}</span>
      {!m.active && <span className="chip storno">inaktiv</span>}
      <span className="grow" />
      <RowActions
        onEdit={() => setOffice({ staffForm: formOf(m) })}
        question={`Mitarbeiter „${m.name}“ löschen?`}
        remove={() => call('delete_staff', { id: m.id })}
        deleted="Mitarbeiter gelöscht."
      />
    </div>
  );
}

export function StaffTab() {
  const staff = useOffice((s) => s.staff);
  const form = useOffice((s) => s.staffForm);
  return (
    <div className="set-panel">
      <div className="set-head-row">
        <p className="muted">Mitarbeiter mit PIN — wird lokal gespeichert.</p>
        <button className="btn dark" onClick={() => setOffice({ staffForm: NEW_MEMBER })}>
          + Mitarbeiter
        </button>
      </div>
      {form && <StaffEdit form={form} />}
      {staff.length === 0 && !form ? (
        <Empty>
          <span className="muted">Noch kein Personal angelegt — für den Betrieb der Kasse nicht nötig.</span>
        </Empty>
      ) : (
        <div className="set-items">
          {staff.map((m) => (
            <StaffRow key={m.id} m={m} />
          ))}
        </div>
      )}
    </div>
  );
}
