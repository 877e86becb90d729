// "Waren": ingredients with their packs and optional stock, manual stock
// movements with their journal, suppliers, and the order proposal.

import { pressOnEnter } from '../enter';
import { formatDayTime, formatMoney, formatQuantity } from '../../format';
import {
  UNITS,
  canSaveIngredient,
  ingredientCount,
  journalChange,
  movementLabel,
  roundedQuantity,
  supplierDeleteQuestion,
} from '../../goods';
import {
  bookMovement,
  closeIngredientForm,
  closeMovementForm,
  closeSupplierForm,
  deleteIngredient,
  deleteSupplier,
  editIngredient,
  editSupplier,
  newIngredient,
  newSupplier,
  openMovement,
  printProposal,
  saveIngredient,
  saveSupplier,
  toggleJournal,
  toggleProposal,
} from '../../actions/office/goods';
import {
  patchForm,
  useOffice,
  type IngredientForm,
  type MovementForm,
  type MovementKind,
  type SupplierForm,
  type Unit,
} from '../../state/back_office';
import type { Ingredient, Supplier, SupplierProposal } from '../../types';
import { Empty, Field, RecordForm, RowActions, useBusy } from './parts';

// --- Forms ------------------------------------------------------------------

function SupplierEdit({ form }: { form: SupplierForm }) {
  const text = (key: 'name' | 'phone' | 'email' | 'note') => ({
    value: form[key],
    onChange: (e: { target: { value: string } }) =>
      patchForm('supplierForm', { [key]: e.target.value }),
  });
  const head = (
    <>
      <b>{form.id === null ? 'Lieferant anlegen' : 'Lieferant bearbeiten'}</b> — für den
      Bestellvorschlag. Bestellt wird beim Lieferanten selbst (Telefon/E-Mail), die Kasse schickt
      nichts ab.
    </>
  );
  return (
    <RecordForm
      head={head}
      isNew={form.id === null}
      name={form.name}
      onSave={() => void saveSupplier(form)}
      onCancel={closeSupplierForm}
    >
      <Field label="Name" wide>
        <input autoFocus placeholder="z. B. Metro, Bäckerei Schmidt" {...text('name')} />
      </Field>
      <Field label="Telefon (optional)">
        <input {...text('phone')} />
      </Field>
      <Field label="E-Mail (optional)">
        <input {...text('email')} />
      </Field>
      <Field label="Notiz (optional)" wide>
        <input placeholder="z. B. Kundennummer, Liefertage" {...text('note')} />
      </Field>
    </RecordForm>
  );
}

function IngredientEdit({ form, suppliers }: { form: IngredientForm; suppliers: Supplier[] }) {
  const set = (patch: Partial<IngredientForm>) => patchForm('ingredientForm', patch);
  const decimal = (
    key: 'packSize' | 'packPrice' | 'stock' | 'lowStock' | 'reorderTarget',
    placeholder: string,
  ) => ({
    inputMode: 'decimal' as const,
    placeholder,
    value: form[key],
    onChange: (e: { target: { value: string } }) => set({ [key]: e.target.value }),
  });
  const u = form.unit;
  return (
    <RecordForm
      isNew={form.id === null}
      name={form.name}
      blocked={!canSaveIngredient(form)}
      onSave={() => void saveIngredient(form)}
      onCancel={closeIngredientForm}
    >
      <Field label="Zutat" wide>
        <input
          autoFocus
          placeholder="z. B. Mozzarella"
          value={form.name}
          onChange={(e) => set({ name: e.target.value })}
        />
      </Field>
      <Field label="Einheit">
        <select value={u} onChange={(e) => set({ unit: e.target.value as Unit })}>
          {UNITS.map((x) => (
            <option key={x.key} value={x.key}>
              {x.label}
            </option>
          ))}
        </select>
      </Field>
      <Field label={`Packungsgröße (${u})`}>
        <input {...decimal('packSize', '1000')} />
      </Field>
      <Field label="Packungspreis €">
        <input {...decimal('packPrice', '8,90')} />
      </Field>
      <Field label={`Bestand (${u}, optional)`}>
        <input {...decimal('stock', 'leer = nicht führen')} />
      </Field>
      <Field label={`Warnung ab (${u})`}>
        <input {...decimal('lowStock', 'optional')} />
      </Field>
      <Field label="Lieferant">
        <select value={form.supplierId} onChange={(e) => set({ supplierId: e.target.value })}>
          <option value="">— kein Lieferant —</option>
          {suppliers.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label={`Zielbestand (${u}, optional)`}>
        <input {...decimal('reorderTarget', 'für den Bestellvorschlag')} />
      </Field>
    </RecordForm>
  );
}

const MOVEMENT_TITLE: Record<MovementKind, string> = {
  zugang: 'Zugang buchen',
  schwund: 'Schwund ausbuchen',
  inventur: 'Inventur: gezählten Ist-Bestand eintragen',
};

function MovementEdit({ form }: { form: MovementForm }) {
  const busy = useBusy();
  const set = (patch: Partial<MovementForm>) => patchForm('movementForm', patch);
  const loss = form.kind === 'schwund';
  return (
    <div className="set-form" onKeyDown={pressOnEnter}>
      <p className="muted small form-head">
        <b>{MOVEMENT_TITLE[form.kind]}</b> — {form.name}. Jede Bewegung landet im Journal und im
        Protokoll.
      </p>
      <div className="set-form-row">
        <Field
          label={
            form.kind === 'inventur' ? `Gezählter Bestand (${form.unit})` : `Menge (${form.unit})`
          }
        >
          <input
            autoFocus
            inputMode="decimal"
            value={form.amount}
            onChange={(e) => set({ amount: e.target.value })}
          />
        </Field>
        <Field label={loss ? 'Grund (Pflicht)' : 'Notiz (optional)'} wide>
          <input
            placeholder={loss ? 'z. B. Bruch, verdorben' : undefined}
            value={form.note}
            onChange={(e) => set({ note: e.target.value })}
          />
        </Field>
        <button
          className="btn dark"
          data-enter
          disabled={busy || form.amount.trim() === ''}
          onClick={() => void bookMovement(form)}
        >
          Buchen
        </button>
        <button className="btn" onClick={closeMovementForm}>
          Abbrechen
        </button>
      </div>
    </div>
  );
}

// --- Shown data -------------------------------------------------------------

function ProposalGroup({ group }: { group: SupplierProposal }) {
  const busy = useBusy();
  return (
    <div className="proposal-group">
      <div className="proposal-head">
        <b>{group.supplier_name}</b>
        {group.phone !== null && <span className="muted"> · {group.phone}</span>}
        {group.email !== null && <span className="muted"> · {group.email}</span>}
        <span className="grow" />
        <button className="btn" disabled={busy} onClick={() => printProposal(group.supplier_id)}>
          Drucken
        </button>
      </div>
      {group.lines.map((l) => (
        <div key={l.ingredient_id} className="set-item">
          <span className="ln">
            {l.packs}× {formatQuantity(l.pack_size)} {l.unit} {l.name}
          </span>
          <span className="muted">
            Bestand {roundedQuantity(l.stock)} → Ziel {roundedQuantity(l.target)} {l.unit}
            {l.target_is_default && ' (Faustregel)'}
          </span>
          <span className="grow" />
          <span className="mono-s">{formatMoney(l.cost_cents)}</span>
        </div>
      ))}
      <p className="muted proposal-total">
        Geschätzter EK gesamt: <b>{formatMoney(group.total_cents)}</b>
      </p>
    </div>
  );
}

function Proposal({ groups }: { groups: SupplierProposal[] }) {
  return (
    <div className="opt-editor">
      <p className="small">
        <b>Bestellvorschlag</b> — alle Zutaten unter der Warnschwelle, aufgefüllt in ganzen
        Packungen bis zum Zielbestand (ohne Zielbestand: Faustregel doppelte Warnschwelle). Ein
        Vorschlag zum Prüfen — kein Auftrag, nichts wird gesendet.
      </p>
      {groups.length === 0 ? (
        <p className="muted small">Nichts zu bestellen — keine Zutat ist „fast leer“.</p>
      ) : (
        // The same supplier may head more than one group.
        groups.map((g, i) => <ProposalGroup key={i} group={g} />)
      )}
    </div>
  );
}

function JournalBox({ ingredients }: { ingredients: Ingredient[] }) {
  const journal = useOffice((s) => s.journal);
  if (!journal) return null;
  const name = ingredients.find((i) => i.id === journal.id)?.name ?? '';
  return (
    <div className="opt-editor">
      <p className="small">
        <b>Bestands-Journal</b> — {name}: letzte manuelle Bewegungen (Zugang/Schwund/Inventur). Der
        laufende Verbrauch beim Bonieren steht über die Bons fest und wird hier nicht einzeln
        gelistet.
      </p>
      {journal.rows.length === 0 ? (
        <p className="muted small">Noch keine manuellen Bewegungen.</p>
      ) : (
        <div className="set-items goods">
          {journal.rows.map((r, i) => (
            <div key={i} className="set-item">
              <span className="muted small mono-s">{formatDayTime(r.at)}</span>
              <span className="chip ok">{movementLabel(r.kind)}</span>
              <span className="ln">{journalChange(r)}</span>
              {r.note && <span className="muted">{r.note}</span>}
              {r.staff && <span className="muted">{r.staff}</span>}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function IngredientRow({ ing }: { ing: Ingredient }) {
  const tracked = ing.stock !== null;
  return (
    <div className="set-item">
      <span className="row-info">
        <span className="ln">{ing.name}</span>
        <span className="muted">
          {formatQuantity(ing.pack_size)} {ing.unit} für {formatMoney(ing.pack_price_cents)}
        </span>
        {ing.stock !== null && (
          <span className="muted">
            Bestand: {roundedQuantity(ing.stock)} {ing.unit}
          </span>
        )}
        {ing.supplier_name && <span className="muted">{ing.supplier_name}</span>}
        {ing.low && <span className="chip storno">fast leer</span>}
      </span>
      <span className="row-actions">
        {tracked && (
          <>
            <button className="btn" onClick={() => openMovement(ing, 'zugang')}>
              Zugang
            </button>
            <button className="btn" onClick={() => openMovement(ing, 'schwund')}>
              Schwund
            </button>
            <button className="btn" onClick={() => openMovement(ing, 'inventur')}>
              Inventur
            </button>
            <button className="btn" onClick={() => void toggleJournal(ing)}>
              Verlauf
            </button>
          </>
        )}
        <RowActions
          onEdit={() => editIngredient(ing)}
          question={`Zutat „${ing.name}“ löschen?`}
          remove={() => deleteIngredient(ing)}
          deleted="Zutat gelöscht."
        />
      </span>
    </div>
  );
}

function SupplierRow({ s }: { s: Supplier }) {
  return (
    <div className="set-item">
      <span className="row-info">
        <span className="ln">{s.name}</span>
        {s.phone && <span className="muted">{s.phone}</span>}
        {s.email && <span className="muted">{s.email}</span>}
        {s.note && <span className="muted">{s.note}</span>}
        <span className="muted">{ingredientCount(s.ingredient_count)}</span>
      </span>
      <span className="row-actions">
        <RowActions
          onEdit={() => editSupplier(s)}
          question={supplierDeleteQuestion(s)}
          remove={() => deleteSupplier(s)}
          deleted="Lieferant gelöscht."
        />
      </span>
    </div>
  );
}

export function GoodsTab() {
  const ingredients = useOffice((s) => s.ingredients);
  const suppliers = useOffice((s) => s.suppliers);
  const supplierForm = useOffice((s) => s.supplierForm);
  const ingredientForm = useOffice((s) => s.ingredientForm);
  const movementForm = useOffice((s) => s.movementForm);
  const proposal = useOffice((s) => s.proposal);
  return (
    <div className="set-panel">
      <div className="set-head-row">
        <p className="muted">
          Zutaten mit Einkaufspreis je Packung — Grundlage für Rezepte, Wareneinsatz und
          Bestandswarnung. Rezepte pflegen Sie am Artikel (Artikel &amp; Kategorien → „Rezept").
          Bestand ist optional: leer lassen = nicht führen.
        </p>
        <div className="actions">
          <button className="btn ghost" onClick={() => void toggleProposal()}>
            Bestellvorschlag
          </button>
          <button className="btn ghost" onClick={newSupplier}>
            + Lieferant
          </button>
          <button className="btn dark" onClick={newIngredient}>
            + Zutat
          </button>
        </div>
      </div>
      {supplierForm && <SupplierEdit form={supplierForm} />}
      {proposal && <Proposal groups={proposal} />}
      {ingredientForm && <IngredientEdit form={ingredientForm} suppliers={suppliers} />}
      {movementForm && <MovementEdit form={movementForm} />}
      <JournalBox ingredients={ingredients} />
      {ingredients.length === 0 && !ingredientForm ? (
        <Empty>
          <span className="muted">Noch keine Zutaten — z. B. „Mozzarella, 1000 g für 8,90 €".</span>
        </Empty>
      ) : (
        <div className="set-items goods">
          {ingredients.map((ing) => (
            <IngredientRow key={ing.id} ing={ing} />
          ))}
        </div>
      )}
      {suppliers.length > 0 && (
        <>
          <p className="muted supplier-head">
            <b>Lieferanten</b> — Zutaten ordnen Sie beim Bearbeiten der Zutat zu.
          </p>
          <div className="set-items goods">
            {suppliers.map((s) => (
              <SupplierRow key={s.id} s={s} />
            ))}
          </div>
        </>
      )}
    </div>
  );
}
