// "Artikel & Kategorien": categories, items and their option groups.

import { pressOnEnter } from '../enter';
import { formatMoney } from '../../format';
import {
  closeCategoryForm,
  closeItemForm,
  deleteCategory,
  deleteItem,
  editItem,
  moveEntry,
  newCategory,
  newItem,
  renameCategory,
  saveCategory,
  saveItem,
  taxLabel,
  type MoveCmd,
} from '../../actions/office/menu';
import { patchForm, useOffice, type CategoryForm, type ItemForm } from '../../state/back_office';
import type { MasterCategory, MasterItem } from '../../types';
import { toggleOptions } from '../../actions/office/options';
import { toggleRecipe } from '../../actions/office/recipe';
import { OptionsEditor } from './OptionsEditor';
import { RecipeEditor } from './RecipeEditor';
import { Check, Empty, Field, SaveButtons, useBusy } from './parts';

const TAX_RATES = ['19', '7', '0'];

const move = (cmd: MoveCmd, id: string, up: boolean) => () => moveEntry(cmd, id, up);

function Arrows(p: { cmd: MoveCmd; id: string; first: boolean; last: boolean }) {
  const busy = useBusy();
  return (
    <>
      <button
        className="icon-btn"
        title="nach oben"
        disabled={busy || p.first}
        onClick={move(p.cmd, p.id, true)}
      >
        ↑
      </button>
      <button
        className="icon-btn"
        title="nach unten"
        disabled={busy || p.last}
        onClick={move(p.cmd, p.id, false)}
      >
        ↓
      </button>
    </>
  );
}

function CategoryNameForm({ form }: { form: CategoryForm }) {
  return (
    <div className="set-form" onKeyDown={pressOnEnter}>
      <div className="set-form-row">
        <Field label="Name der Kategorie" wide>
          <input
            autoFocus
            placeholder="z. B. Getränke"
            value={form.name}
            onChange={(e) => patchForm('categoryForm', { name: e.target.value })}
          />
        </Field>
      </div>
      <SaveButtons
        isNew
        name={form.name}
        onSave={() => void saveCategory(form)}
        onCancel={closeCategoryForm}
      />
    </div>
  );
}

function RenameHead({ form }: { form: CategoryForm }) {
  const busy = useBusy();
  return (
    <div className="set-cat-head" onKeyDown={pressOnEnter}>
      <input
        className="cat-name-input"
        autoFocus
        value={form.name}
        onChange={(e) => patchForm('categoryForm', { name: e.target.value })}
      />
      <button
        className="btn dark"
        data-enter
        disabled={busy || form.name.trim() === ''}
        onClick={() => void saveCategory(form)}
      >
        Speichern
      </button>
      <button className="btn" onClick={closeCategoryForm}>
        Abbrechen
      </button>
    </div>
  );
}

function TaxSelect(p: { value: string; withSame: boolean; onChange(v: string): void }) {
  // A rate the choices lack (from a CSV import, say) stays selectable, so an
  // untouched choice saves it unchanged.
  const extra = p.value !== 'same' && !TAX_RATES.includes(p.value) ? [p.value] : [];
  return (
    <select value={p.value} onChange={(e) => p.onChange(e.target.value)}>
      {p.withSame && <option value="same">wie im Haus</option>}
      {[...TAX_RATES, ...extra].map((r) => (
        <option key={r} value={r}>
          {r} %
        </option>
      ))}
    </select>
  );
}

function ItemEditForm({ form, categories }: { form: ItemForm; categories: MasterCategory[] }) {
  const set = (patch: Partial<ItemForm>) => patchForm('itemForm', patch);
  return (
    <div className="set-form item-form" onKeyDown={pressOnEnter}>
      <div className="set-form-row">
        <Field label="Artikelname" wide>
          <input
            autoFocus
            placeholder="z. B. Cola 0,33 l"
            value={form.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </Field>
        <Field label="Preis (€, brutto)">
          <input
            inputMode="decimal"
            placeholder="0,00"
            value={form.price}
            onChange={(e) => set({ price: e.target.value })}
          />
        </Field>
        <Field label="Kategorie">
          <select value={form.categoryId} onChange={(e) => set({ categoryId: e.target.value })}>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="MwSt. im Haus">
          <TaxSelect value={form.tax} withSame={false} onChange={(tax) => set({ tax })} />
        </Field>
        <Field label="MwSt. außer Haus">
          <TaxSelect value={form.takeaway} withSame onChange={(takeaway) => set({ takeaway })} />
        </Field>
        <Field label="Küchendisplay-Station">
          <select
            value={form.station}
            onChange={(e) => set({ station: e.target.value === 'bar' ? 'bar' : 'kueche' })}
          >
            <option value="kueche">Küche</option>
            <option value="bar">Bar</option>
          </select>
        </Field>
        <Check checked={form.available} onChange={(available) => set({ available })}>
          in der Kasse sichtbar
        </Check>
      </div>
      <div className="set-form-row">
        <span className="muted small">Schnellwahl:</span>
        <button className="qb" onClick={() => set({ tax: '19', takeaway: '7' })}>
          Speise (19 % / außer Haus 7 %)
        </button>
        <button className="qb" onClick={() => set({ tax: '19', takeaway: 'same' })}>
          Getränk (19 %)
        </button>
        <button className="qb" onClick={() => set({ tax: '7', takeaway: 'same' })}>
          ermäßigt (7 %)
        </button>
      </div>
      <SaveButtons
        isNew={form.id === null}
        name={form.name}
        onSave={() => void saveItem(form)}
        onCancel={closeItemForm}
      />
    </div>
  );
}

function ItemRow(p: { item: MasterItem; categoryId: string; first: boolean; last: boolean }) {
  const busy = useBusy();
  const { item } = p;
  return (
    <div className="set-item">
      <span className={item.available ? 'ln' : 'ln off'} title={item.name}>
        {item.name}
      </span>
      <span className="muted tax">{taxLabel(item)}</span>
      <span className="lp">{formatMoney(item.price_cents)}</span>
      {!item.available && <span className="chip storno">ausgeblendet</span>}
      <span className="grow" />
      <Arrows cmd="move_item" id={item.id} first={p.first} last={p.last} />
      <button className="btn" onClick={() => toggleOptions(item)}>
        Optionen
      </button>
      <button className="btn" onClick={() => toggleRecipe(item)}>
        Rezept
      </button>
      <button className="btn" onClick={() => editItem(item, p.categoryId)}>
        bearbeiten
      </button>
      <button className="btn" disabled={busy} onClick={() => void deleteItem(item)}>
        löschen
      </button>
    </div>
  );
}

function CategoryBox(p: {
  cat: MasterCategory;
  first: boolean;
  last: boolean;
  categories: MasterCategory[];
}) {
  const busy = useBusy();
  const categoryForm = useOffice((s) => s.categoryForm);
  const itemForm = useOffice((s) => s.itemForm);
  const editorItemId = useOffice((s) => s.optionsEditor?.item.id ?? null);
  const recipeItemId = useOffice((s) => s.recipeEditor?.item.id ?? null);
  const { cat } = p;
  const renaming = categoryForm !== null && categoryForm.id === cat.id;
  return (
    <div className="set-cat">
      {renaming ? (
        <RenameHead form={categoryForm} />
      ) : (
        <div className="set-cat-head">
          <h3>{cat.name}</h3>
          <span className="muted small">{cat.items.length} Artikel</span>
          <span className="grow" />
          <Arrows cmd="move_category" id={cat.id} first={p.first} last={p.last} />
          <button className="btn" onClick={() => renameCategory(cat)}>
            umbenennen
          </button>
          <button className="btn" disabled={busy} onClick={() => deleteCategory(cat)}>
            löschen
          </button>
          <button className="btn" onClick={() => newItem(cat.id)}>
            + Artikel
          </button>
        </div>
      )}
      {itemForm !== null && itemForm.id === null && itemForm.categoryId === cat.id && (
        <ItemEditForm key={itemForm.seq} form={itemForm} categories={p.categories} />
      )}
      <div className="set-items">
        {cat.items.map((item, i) =>
          itemForm !== null && itemForm.id === item.id ? (
            <ItemEditForm
              key={`${item.id}-${itemForm.seq}`}
              form={itemForm}
              categories={p.categories}
            />
          ) : (
            <div key={item.id}>
              <ItemRow
                item={item}
                categoryId={cat.id}
                first={i === 0}
                last={i === cat.items.length - 1}
              />
              {editorItemId === item.id && <OptionsEditor />}
              {recipeItemId === item.id && <RecipeEditor />}
            </div>
          ),
        )}
      </div>
    </div>
  );
}

export function MenuTab() {
  const categories = useOffice((s) => s.categories);
  const categoryForm = useOffice((s) => s.categoryForm);
  const creating = categoryForm !== null && categoryForm.id === null;
  return (
    <div>
      <div className="set-head-row">
        <p className="muted">
          Artikel und Kategorien liegen lokal auf dieser Kasse — kein Konto, kein Internet nötig.
        </p>
        <button className="btn dark" onClick={newCategory}>
          + Kategorie
        </button>
      </div>
      {creating && <CategoryNameForm form={categoryForm} />}
      {categories.length === 0 && !creating && (
        <Empty>
          <p>
            <b>Noch keine Artikel.</b>
          </p>
          <p className="muted">
            Legen Sie zuerst eine Kategorie an (z. B. „Getränke“), dann die Artikel darin. Oder
            importieren Sie eine Speisekarte als CSV unter <b>Daten</b>.
          </p>
        </Empty>
      )}
      {categories.map((cat, i) => (
        <CategoryBox
          key={cat.id}
          cat={cat}
          first={i === 0}
          last={i === categories.length - 1}
          categories={categories}
        />
      ))}
    </div>
  );
}
