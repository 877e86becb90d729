// The recipe of one item, under its row in the menu tab: ingredient amounts per
// portion and the cost of goods they add up to.

import { call, errorText } from '../../bridge';
import { formatMoney, formatQuantity, parseQuantity } from '../../format';
import { costQuota } from '../../goods';
import { runAction } from '../../office';
import { EMPTY_RECIPE_LINE, setOffice, useOffice, type RecipeEditor as Editor } from '../../state/back_office';
import type { MasterItem } from '../../types';
import { Field, useBusy } from './parts';

function patchEditor(itemId: string, patch: (e: Editor) => Partial<Editor>) {
  const editor = useOffice.getState().recipeEditor;
  if (editor?.item.id !== itemId) return;
  setOffice({ recipeEditor: { ...editor, ...patch(editor) } });
}

// Loads the item's recipe (first the ingredients to choose from, when asked);
// an editor closed or moved meanwhile keeps its own.
async function loadRecipe(itemId: string, withIngredients: boolean) {
  try {
    if (withIngredients) setOffice({ ingredients: await call('list_ingredients') });
    const recipe = await call('item_recipe', { itemId });
    patchEditor(itemId, () => ({ recipe }));
  } catch (e) {
    setOffice({ error: errorText(e) });
  }
}

// "Rezept": opens the editor on the item, or closes it when it is open there.
// Only one editor is open in the tab, so the options editor closes.
export function toggleRecipe(item: MasterItem) {
  const open = useOffice.getState().recipeEditor?.item.id === item.id;
  setOffice({
    error: null,
    info: null,
    itemForm: null,
    categoryForm: null,
    optionsEditor: null,
    recipeEditor: open ? null : { item, recipe: null, form: EMPTY_RECIPE_LINE },
  });
  if (!open) void loadRecipe(item.id, true);
}

async function setLine(itemId: string, ingredientId: string, amount: number) {
  const ok = await runAction(() => call('set_recipe_line', { itemId, ingredientId, amount }), 'Zutat gesetzt.');
  if (!ok) return;
  patchEditor(itemId, () => ({ form: EMPTY_RECIPE_LINE }));
  await loadRecipe(itemId, false);
}

// Removing asks nothing; the recipe is read again also after a failure, so the
// editor shows what is stored.
async function removeLine(itemId: string, ingredientId: string) {
  await runAction(() => call('set_recipe_line', { itemId, ingredientId, amount: 0 }));
  await loadRecipe(itemId, false);
}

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
  const amount = parseQuantity(form.amount);
  const setForm = (patch: Partial<typeof form>) => patchEditor(item.id, (e) => ({ form: { ...e.form, ...patch } }));
  return (
    <div className="opt-editor">
      <p className="small">
        Rezept für <b>{item.name}</b> — Zutatenmengen je Portion. Daraus rechnet die Kasse Wareneinsatz und Quote; bei
        geführtem Bestand wird beim Bonieren automatisch abgebucht (nie im Schulungsmodus).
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
                <button className="btn" disabled={busy} onClick={() => void removeLine(item.id, l.ingredient_id)}>
                  entfernen
                </button>
              </div>
            ))}
          </div>
          <div className="set-form-row">
            <Field label="Zutat" wide>
              <select value={form.ingredientId} onChange={(e) => setForm({ ingredientId: e.target.value })}>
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
              disabled={busy || form.ingredientId === '' || !(amount > 0)}
              onClick={() => void setLine(item.id, form.ingredientId, amount)}
            >
              Setzen
            </button>
          </div>
          {recipe.lines.length > 0 && <CostRow costCents={recipe.cost_cents} priceCents={recipe.price_cents} />}
        </>
      )}
    </div>
  );
}
