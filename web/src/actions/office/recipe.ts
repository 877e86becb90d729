// What the recipe editor under an item's row does: loading the recipe and
// setting or removing its lines.

import { call } from '../../bridge';
import { loaded, runAction } from './runner';
import {
  EMPTY_RECIPE_LINE,
  setOffice,
  useOffice,
  type RecipeEditor as Editor,
} from '../../state/back_office';
import type { MasterItem } from '../../types';

export function patchEditor(itemId: string, patch: (e: Editor) => Partial<Editor>) {
  const editor = useOffice.getState().recipeEditor;
  if (editor?.item.id !== itemId) return;
  setOffice({ recipeEditor: { ...editor, ...patch(editor) } });
}

// Loads the item's recipe (first the ingredients to choose from, when asked);
// an editor closed or moved meanwhile keeps its own.
async function loadRecipe(itemId: string, withIngredients: boolean) {
  await loaded(async () => {
    if (withIngredients) setOffice({ ingredients: await call('list_ingredients') });
    const recipe = await call('item_recipe', { itemId });
    patchEditor(itemId, () => ({ recipe }));
  });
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

export async function setLine(itemId: string, ingredientId: string, amount: number) {
  const ok = await runAction(
    () => call('set_recipe_line', { itemId, ingredientId, amount }),
    'Zutat gesetzt.',
  );
  if (!ok) return;
  patchEditor(itemId, () => ({ form: EMPTY_RECIPE_LINE }));
  await loadRecipe(itemId, false);
}

// Removing asks nothing; the recipe is read again also after a failure, so the
// editor shows what is stored.
export async function removeLine(itemId: string, ingredientId: string) {
  await runAction(() => call('set_recipe_line', { itemId, ingredientId, amount: 0 }));
  await loadRecipe(itemId, false);
}
