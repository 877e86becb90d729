// What the option editor under an item's row does: loading the item's groups,
// adding and deleting groups and options.

import { call, confirmWarning } from '../../bridge';
import { isNumberText, parseSignedCents } from '../../format';
import { loaded, numbersRead, runAction } from './runner';
import {
  EMPTY_GROUP,
  setOffice,
  useOffice,
  type OptionsEditor as Editor,
} from '../../state/back_office';
import type { MasterItem, OptionGroup } from '../../types';

export function patchEditor(
  itemId: string,
  patch: Partial<Editor> | ((e: Editor) => Partial<Editor>),
) {
  const editor = useOffice.getState().optionsEditor;
  if (editor?.item.id !== itemId) return;
  setOffice({
    optionsEditor: { ...editor, ...(typeof patch === 'function' ? patch(editor) : patch) },
  });
}

// Loads the groups of the open item; an editor closed or moved meanwhile keeps its own.
async function loadGroups(itemId: string) {
  await loaded(async () => {
    const groups = await call('item_options', { itemId });
    patchEditor(itemId, { groups });
  });
}

// "Optionen": opens the editor on the item, or closes it when it is open there.
// Only one editor is open in the tab, so the recipe editor closes.
export function toggleOptions(item: MasterItem) {
  const open = useOffice.getState().optionsEditor?.item.id === item.id;
  setOffice({
    error: null,
    info: null,
    itemForm: null,
    categoryForm: null,
    recipeEditor: null,
    optionsEditor: open ? null : { item, groups: null, newGroup: EMPTY_GROUP, newOption: null },
  });
  if (!open) void loadGroups(item.id);
}

export async function addGroup(editor: Editor) {
  const { name, kind, required } = editor.newGroup;
  const itemId = editor.item.id;
  const ok = await runAction(
    () =>
      call('save_option_group', {
        id: null,
        itemId,
        name,
        kind,
        required: kind === 'single' && required,
      }),
    'Gruppe angelegt.',
  );
  if (!ok) return;
  patchEditor(itemId, { newGroup: EMPTY_GROUP });
  await loadGroups(itemId);
}

export async function deleteGroup(itemId: string, g: OptionGroup) {
  if (!(await confirmWarning(`Gruppe „${g.name}“ mit ${g.options.length} Option(en) löschen?`)))
    return;
  await runAction(() => call('delete_option_group', { id: g.id }));
  await loadGroups(itemId);
}

export async function addOption(
  itemId: string,
  form: { groupId: string; name: string; delta: string },
) {
  // The typographic minus is a sign here, as the option chips write it.
  if (!isNumberText(form.delta.replace('\u2212', '-')) && !numbersRead(form.delta)) return;
  const ok = await runAction(
    () =>
      call('save_option', {
        id: null,
        groupId: form.groupId,
        name: form.name,
        priceDeltaCents: parseSignedCents(form.delta),
      }),
    'Option angelegt.',
  );
  if (!ok) return;
  patchEditor(itemId, { newOption: null });
  await loadGroups(itemId);
}

export async function deleteOption(itemId: string, id: string) {
  await runAction(() => call('delete_option', { id }));
  await loadGroups(itemId);
}
