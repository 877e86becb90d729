// "Kunden": the customer file with loyalty points.

import {
  closeCustomerForm,
  deleteCustomer,
  editCustomer,
  newCustomer,
  saveCustomer,
} from '../../actions/office/customers';
import { patchForm, setOffice, useOffice, type CustomerForm } from '../../state/back_office';
import type { Customer } from '../../types';
import { Empty, Field, RecordForm, RowActions } from './parts';

// Above this many customers the list gets a search field.
const SEARCH_FROM = 6;

// Name or phone contains the text, regardless of case.
export function matchesSearch(c: Customer, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (q === '') return true;
  return c.name.toLowerCase().includes(q) || (c.phone ?? '').toLowerCase().includes(q);
}

function CustomerEdit({ form }: { form: CustomerForm }) {
  const set = (patch: Partial<CustomerForm>) => patchForm('customerForm', patch);
  const text = (key: 'name' | 'phone' | 'email' | 'note') => ({
    value: form[key],
    onChange: (e: { target: { value: string } }) => set({ [key]: e.target.value }),
  });
  return (
    <RecordForm
      isNew={form.id === null}
      name={form.name}
      onSave={() => void saveCustomer(form)}
      onCancel={closeCustomerForm}
    >
      <Field label="Name" wide>
        <input autoFocus placeholder="z. B. Maria Muster" {...text('name')} />
      </Field>
      <Field label="Telefon">
        <input placeholder="optional" {...text('phone')} />
      </Field>
      <Field label="E-Mail">
        <input placeholder="optional" {...text('email')} />
      </Field>
      <Field label="Notiz" full>
        <input placeholder="optional — z. B. Stammtisch dienstags" {...text('note')} />
      </Field>
      <Field label="Treuepunkte">
        <input
          inputMode="numeric"
          value={form.points}
          onChange={(e) => set({ points: e.target.value })}
        />
      </Field>
    </RecordForm>
  );
}

function CustomerRow({ c }: { c: Customer }) {
  return (
    <div className="set-item">
      <span className="ln">{c.name}</span>
      {c.phone && <span className="muted">{c.phone}</span>}
      {c.note && <span className="muted">{c.note}</span>}
      <span className="chip ok">{c.loyalty_points} P</span>
      <span className="grow" />
      <RowActions
        onEdit={() => editCustomer(c)}
        question={`Kunde „${c.name}“ löschen?`}
        remove={() => deleteCustomer(c)}
        deleted="Kunde gelöscht."
      />
    </div>
  );
}

export function CustomersTab() {
  const customers = useOffice((s) => s.customers);
  const form = useOffice((s) => s.customerForm);
  const search = useOffice((s) => s.search);
  const searching = customers.length >= SEARCH_FROM;
  const shown = searching ? customers.filter((c) => matchesSearch(c, search)) : customers;
  return (
    <div className="set-panel">
      <div className="set-head-row">
        <p className="muted">
          Kundenkartei — Kunden lassen sich beim Kassieren dem Bon zuordnen. Mit eingeschaltetem
          Treueprogramm (Betrieb &amp; Bon) sammeln sie <b>1 Punkt je 1 €</b> Warenwert;{' '}
          <b>100 Punkte = 5 € Rabatt</b>. Eine Punkte-Änderung von Hand wird als Korrektur
          protokolliert.
        </p>
        <button className="btn dark" onClick={newCustomer}>
          + Kunde
        </button>
      </div>
      {form && <CustomerEdit form={form} />}
      {customers.length === 0 && !form ? (
        <Empty>Noch keine Kunden angelegt.</Empty>
      ) : (
        <>
          {searching && (
            <input
              className="set-search"
              placeholder="Suchen (Name oder Telefon) …"
              value={search}
              onChange={(e) => setOffice({ search: e.target.value })}
            />
          )}
          <div className="set-items">
            {shown.map((c) => (
              <CustomerRow key={c.id} c={c} />
            ))}
          </div>
        </>
      )}
    </div>
  );
}
