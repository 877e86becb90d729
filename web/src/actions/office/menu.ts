// What the menu tab's buttons do: categories and items, their order, and the
// forms that edit them.

import { call, confirmWarning } from '../../bridge';
import { moneyInputText, parseMoney } from '../../format';
import { numbersRead, runAction, runConfirmed, saveAndClose } from './runner';
import {
  nextFormSeq,
  setOffice,
  useOffice,
  type CategoryForm,
  type ItemForm,
} from '../../state/back_office';
import type { MasterCategory, MasterItem } from '../../types';

// "19 %", or "19 % / außer Haus 7 %" when the take-away rate differs.
export function taxLabel(item: Pick<MasterItem, 'tax_rate' | 'takeaway_tax_rate'>): string {
  const t = item.takeaway_tax_rate;
  if (t === null || t === item.tax_rate) return `${item.tax_rate} %`;
  return `${item.tax_rate} % / außer Haus ${t} %`;
}

function newItemForm(categoryId: string): ItemForm {
  return {
    seq: nextFormSeq(),
    id: null,
    categoryId,
    name: '',
    price: '',
    tax: '19',
    takeaway: 'same',
    available: true,
    station: 'kueche',
  };
}

function itemFormOf(item: MasterItem, categoryId: string): ItemForm {
  return {
    seq: nextFormSeq(),
    id: item.id,
    categoryId,
    name: item.name,
    price: moneyInputText(item.price_cents),
    tax: String(item.tax_rate),
    takeaway: item.takeaway_tax_rate === null ? 'same' : String(item.takeaway_tax_rate),
    available: item.available,
    station: item.station === 'bar' ? 'bar' : 'kueche',
  };
}

export const newCategory = () =>
  setOffice({ categoryForm: { id: null, name: '' }, itemForm: null });
export const renameCategory = (c: MasterCategory) =>
  setOffice({ categoryForm: { id: c.id, name: c.name } });
export const closeCategoryForm = () => setOffice({ categoryForm: null });
export const newItem = (categoryId: string) =>
  setOffice({ itemForm: newItemForm(categoryId), categoryForm: null });
export const editItem = (item: MasterItem, categoryId: string) =>
  setOffice({ itemForm: itemFormOf(item, categoryId), categoryForm: null });
export const closeItemForm = () => setOffice({ itemForm: null });

export function saveCategory(form: CategoryForm) {
  return saveAndClose(
    'categoryForm',
    () => call('save_category', { id: form.id, name: form.name }),
    form.id === null ? 'Kategorie angelegt.' : 'Kategorie umbenannt.',
  );
}

export function deleteCategory(c: MasterCategory) {
  if (c.items.length > 0) {
    setOffice({
      error: `Die Kategorie „${c.name}“ enthält noch ${c.items.length} Artikel. Bitte zuerst die Artikel löschen oder verschieben.`,
    });
    return;
  }
  void runConfirmed(
    `Kategorie „${c.name}“ löschen?`,
    () => call('delete_category', { id: c.id }),
    'Kategorie gelöscht.',
  );
}

export async function saveItem(f: ItemForm) {
  if (!numbersRead(f.price)) return;
  await saveAndClose(
    'itemForm',
    () =>
      call('save_item', {
        id: f.id,
        categoryId: f.categoryId,
        name: f.name,
        priceCents: parseMoney(f.price),
        taxRate: Number(f.tax),
        takeawayTaxRate: f.takeaway === 'same' ? null : Number(f.takeaway),
        available: f.available,
        station: f.station,
      }),
    f.id === null ? 'Artikel angelegt.' : 'Artikel gespeichert.',
  );
}

export async function deleteItem(item: MasterItem) {
  if (!(await confirmWarning(`Artikel „${item.name}“ löschen?`))) return;
  if (useOffice.getState().optionsEditor?.item.id === item.id) setOffice({ optionsEditor: null });
  await runAction(
    () => call('delete_item', { id: item.id }),
    'Artikel gelöscht. Gebuchte Bons bleiben unverändert.',
  );
}

export type MoveCmd = 'move_category' | 'move_item';

export function moveEntry(cmd: MoveCmd, id: string, up: boolean) {
  void runAction(() => call(cmd, { id, up }));
}
