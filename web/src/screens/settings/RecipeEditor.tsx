// The recipe of one item, under its row in the menu tab: ingredient amounts per
// portion and the cost of goods they add up to.

import { pressOnEnter } from '../enter';
import { formatMoney, formatQuantity, parseQuantity, strictly } from '../../format';
import { costQuota } from '../../goods';
import { patchEditor, removeLine, setLine } from '../../actions/office/recipe';
import { useOffice } from '../../state/back_office';
import { Field, useBusy } from './parts';

function CostRow({ costCents, priceCents }: { costCents: number; priceCents: number }) {
  const quota = costQuota(costCents, priceCents);
  return (
    <div className="open-row">
      <span className="muted small">Wareneinsatz je Portion · Quote vom Verkaufspreis</span>
      <span>
        <b>{formatMoney(costCents)}</b>
        {quota && (
          <span className="quota" style={{ color: quota.colour }}>
            {quota.text}
          </span>
        )}
      </span>
    </div>
  );
}

export function RecipeEditor() {
  const busy = useBusy();
  const editor = useOffice((s) => s.recipeEditor);
  const ingredients = useOffice((s) => s.ingredients);
  if (!editor?.recipe) return null;
  const { item, recipe, form } = editor;
  // An amount that breaks the number rule keeps "Setzen" disabled.
  const amount = strictly(form.amount, parseQuantity, 0);
  const setForm = (patch: Partial<typeof form>) =>
    patchEditor(item.id, (e) => ({ form: { ...e.form, ...patch } }));
  return (
    <div className="opt-editor">
      <p className="small">
        Rezept für <b>{item.name}</b> — Zutatenmengen je Portion. Daraus rechnet die Kasse
        Wareneinsatz und Quote; bei geführtem Bestand wird beim Bonieren automatisch abgebucht (nie
        im Schulungsmodus).
      </p>
      {ingredients.length === 0 ? (
        <p className="small">
          Noch keine Zutaten angelegt — zuerst im Tab <b>Waren</b> anlegen.
        </p>
      ) : (
        <>
          <div className="set-items">
            {recipe.lines.map((l) => (
              <div key={l.id} className="set-item">
                <span className="ln">{l.ingredient_name}</span>
                <span className="muted">
                  {formatQuantity(l.amount)} {l.unit}
                </span>
                <span className="grow" />
                <span className="lp">{formatMoney(l.cost_cents)}</span>
                <button
                  className="btn"
                  disabled={busy}
                  onClick={() => void removeLine(item.id, l.ingredient_id)}
                >
                  entfernen
                </button>
              </div>
            ))}
          </div>
          <div className="set-form-row" onKeyDown={pressOnEnter}>
            <Field label="Zutat" wide>
              <select
                value={form.ingredientId}
                onChange={(e) => setForm({ ingredientId: e.target.value })}
              >
                <option value="">— wählen —</option>
                {ingredients.map((i) => (
                  <option key={i.id} value={i.id}>
                    {`${i.name} (${i.unit})`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Menge je Portion">
              <input
                inputMode="decimal"
                placeholder="z. B. 250"
                value={form.amount}
                onChange={(e) => setForm({ amount: e.target.value })}
              />
            </Field>
            <button
              className="btn dark"
              data-enter
              disabled={busy || form.ingredientId === '' || !(amount > 0)}
              onClick={() => void setLine(item.id, form.ingredientId, amount)}
            >
              Setzen
            </button>
          </div>
          {recipe.lines.length > 0 && (
            <CostRow costCents={recipe.cost_cents} priceCents={recipe.price_cents} />
          )}
        </>
      )}
    </div>
  );
}
