// "Personal": staff members with their roles and PINs. The PIN is never shown;
// the back end stores only its hash.

import { call } from '../../bridge';
import { runAction, runConfirmed } from '../../office';
import { patchForm, setOffice, useOffice, type StaffForm } from '../../state/back_office';
import type { StaffMember } from '../../types';
import { Check, Empty, Field, SaveButtons, useBusy } from './parts';

const NEW_MEMBER: StaffForm = { id: null, name: '', pin: '', role: 'cashier', active: true };

function formOf(m: StaffMember): StaffForm {
  return { id: m.id, name: m.name, pin: '', role: m.role === 'manager' ? 'manager' : 'cashier', active: m.active };
}

async function saveStaff(f: StaffForm) {
  const ok = await runAction(
    () => call('save_staff', { id: f.id, name: f.name, pin: f.pin, role: f.role, active: f.active }),
    f.id === null ? 'Mitarbeiter angelegt.' : 'Mitarbeiter gespeichert.',
  );
  if (ok) setOffice({ staffForm: null });
}

function StaffEdit({ form }: { form: StaffForm }) {
  const set = (patch: Partial<StaffForm>) => patchForm('staffForm', patch);
  return (
    <div className="set-form">
      <div className="set-form-row">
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
      </div>
      <SaveButtons
        isNew={form.id === null}
        name={form.name}
        onSave={() => void saveStaff(form)}
        onCancel={() => setOffice({ staffForm: null })}
      />
    </div>
  );
}

function StaffRow({ m }: { m: StaffMember }) {
  const busy = useBusy();
  return (
    <div className="set-item">
      <span className={m.active ? 'ln' : 'ln off'}>{m.name}</span>
      <span className="muted">{m.role === 'manager' ? 'Leitung' : 'Kasse'}</span>
      {!m.active && <span className="chip storno">inaktiv</span>}
      <span className="grow" />
      <button className="btn" onClick={() => setOffice({ staffForm: formOf(m) })}>
        bearbeiten
      </button>
      <button
        className="btn"
        disabled={busy}
        onClick={() =>
          void runConfirmed(`Mitarbeiter „${m.name}“ löschen?`, () => call('delete_staff', { id: m.id }), 'Mitarbeiter gelöscht.')
        }
      >
        löschen
      </button>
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
