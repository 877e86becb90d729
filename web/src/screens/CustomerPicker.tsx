// Choosing the sale's customer from the file, or creating one at the till.

import { createCustomer } from '../actions/till/customer';
import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { setTill, useTill } from '../state/till';
import type { Customer } from '../types';
import { isFieldEnter, pressOnEnter } from './enter';

const MAX_PICKER_ENTRIES = 8;

export function CustomerPicker() {
  const busy = useLines((s) => s.busy);
  const loyaltyOn = useRegister((s) => s.flags.loyalty_enabled);
  const { customers, search, newCustomer } = useTill();
  if (newCustomer) {
    return (
      <div className="pad" onKeyDown={pressOnEnter}>
        <label className="given text">
          <span>Name des Kunden</span>
          {/* Its own key: reusing the search field's element would skip the focus. */}
          <input
            key="new-name"
            autoFocus
            placeholder="z. B. Maria Muster"
            value={newCustomer.name}
            onChange={(e) => setTill({ newCustomer: { ...newCustomer, name: e.target.value } })}
          />
        </label>
        <label className="given text">
          <span>Telefon (optional)</span>
          <input
            value={newCustomer.phone}
            onChange={(e) => setTill({ newCustomer: { ...newCustomer, phone: e.target.value } })}
          />
        </label>
        <div className="pay">
          <button className="btn" onClick={() => setTill({ newCustomer: null })}>
            Zurück
          </button>
          <button
            className="btn dark"
            data-enter
            disabled={busy || newCustomer.name.trim() === ''}
            onClick={() => void createCustomer()}
          >
            Anlegen &amp; zuordnen
          </button>
        </div>
      </div>
    );
  }
  const needle = search.trim().toLowerCase();
  const found = customers
    .filter(
      (c) =>
        needle === '' ||
        c.name.toLowerCase().includes(needle) ||
        (c.phone ?? '').toLowerCase().includes(needle),
    )
    .slice(0, MAX_PICKER_ENTRIES);
  const pick = (c: Customer) => setTill({ customer: c, pointSteps: 0, pickerOpen: false });
  return (
    <div className="pad">
      <label className="given text">
        <span>Kunde suchen</span>
        <input
          autoFocus
          placeholder="Name oder Telefon …"
          value={search}
          onChange={(e) => setTill({ search: e.target.value })}
          onKeyDown={(e) => {
            // The search's own action: the one customer it found.
            if (isFieldEnter(e) && found.length === 1) pick(found[0]);
          }}
        />
      </label>
      {customers.length === 0 ? (
        <p className="small muted">Noch keine Kunden in der Kartei.</p>
      ) : (
        <div className="cust-list">
          {found.map((c) => (
            <button key={c.id} onClick={() => pick(c)}>
              <b>{c.name}</b>
              {c.phone && (
                <>
                  {' '}
                  <span className="muted keep">{c.phone}</span>
                </>
              )}
              {loyaltyOn && (
                <>
                  {' '}
                  <span className="muted keep">{c.loyalty_points} P</span>
                </>
              )}
            </button>
          ))}
        </div>
      )}
      <div className="pay">
        <button className="btn" onClick={() => setTill({ pickerOpen: false })}>
          Zurück
        </button>
        <button
          className="btn"
          onClick={() => setTill({ newCustomer: { name: search, phone: '' } })}
        >
          + Neuer Kunde
        </button>
      </div>
    </div>
  );
}
