// "Personal": staff members with their roles and PINs. The PIN is never shown;
// the back end stores only its hash.

import {
  closeStaffForm,
  deleteMember,
  editMember,
  newMember,
  saveStaff,
} from '../../actions/office/staff';
import { patchForm, useOffice, type StaffForm } from '../../state/back_office';
import type { StaffMember } from '../../types';
import { Check, Empty, Field, RecordForm, RowActions } from './parts';

function StaffEdit({ form }: { form: StaffForm }) {
  const set = (patch: Partial<StaffForm>) => patchForm('staffForm', patch);
  return (
    <RecordForm
      isNew={form.id === null}
      name={form.name}
      onSave={() => void saveStaff(form)}
      onCancel={closeStaffForm}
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
        <select
          value={form.role}
          onChange={(e) => set({ role: e.target.value === 'manager' ? 'manager' : 'cashier' })}
        >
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
        onEdit={() => editMember(m)}
        question={`Mitarbeiter „${m.name}“ löschen?`}
        remove={() => deleteMember(m)}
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
        <button className="btn dark" onClick={newMember}>
          + Mitarbeiter
        </button>
      </div>
      {form && <StaffEdit form={form} />}
      {staff.length === 0 && !form ? (
        <Empty>
          <span className="muted">
            Noch kein Personal angelegt — für den Betrieb der Kasse nicht nötig.
          </span>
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
