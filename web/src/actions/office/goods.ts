// What the goods tab's buttons do: ingredients, suppliers, stock movements,
// the journal and the order proposal.

import { call } from '../../bridge';
import { parseQuantity } from '../../format';
import { NEW_INGREDIENT, ingredientArgs, ingredientFormOf } from '../../goods';
import { loaded, numbersRead, runAction, saveAndClose } from './runner';
import {
  nextFormSeq,
  setOffice,
  useOffice,
  type IngredientForm,
  type MovementForm,
  type MovementKind,
  type SupplierForm,
} from '../../state/back_office';
import type { Ingredient, Supplier } from '../../types';

export const NEW_SUPPLIER: SupplierForm = { id: null, name: '', phone: '', email: '', note: '' };

// Shown or hidden; loaded anew each time it is shown, never refreshed meanwhile.
export async function toggleProposal() {
  setOffice({ supplierForm: null });
  if (useOffice.getState().proposal !== null) {
    setOffice({ proposal: null });
    return;
  }
  await loaded(async () => setOffice({ proposal: await call('order_proposal') }));
}

export async function toggleJournal(ing: Ingredient) {
  const shown = useOffice.getState().journal?.id === ing.id;
  setOffice({ movementForm: null, ...(shown ? { journal: null } : {}) });
  if (shown) return;
  await loaded(async () => {
    const rows = await call('inventory_journal', { id: ing.id });
    setOffice({ journal: { id: ing.id, rows } });
  });
}

export function openMovement(ing: Ingredient, kind: MovementKind) {
  const form: MovementForm = {
    seq: nextFormSeq(),
    id: ing.id,
    name: ing.name,
    unit: ing.unit,
    kind,
    amount: '',
    note: '',
  };
  setOffice({ movementForm: form, journal: null });
}

// A form opened while the booking ran stays open.
export async function bookMovement(f: MovementForm) {
  if (!numbersRead(f.amount)) return;
  const ok = await runAction(() =>
    call('inventory_adjust', {
      id: f.id,
      kind: f.kind,
      amount: parseQuantity(f.amount),
      note: f.note,
    }),
  );
  if (ok && useOffice.getState().movementForm?.seq === f.seq) setOffice({ movementForm: null });
}

export const saveSupplier = (f: SupplierForm) =>
  saveAndClose(
    'supplierForm',
    () =>
      call('supplier_save', {
        id: f.id,
        name: f.name,
        phone: f.phone,
        email: f.email,
        note: f.note,
      }),
    f.id === null ? 'Lieferant angelegt.' : 'Lieferant gespeichert.',
  );

export async function saveIngredient(f: IngredientForm) {
  if (!numbersRead(f.packSize, f.packPrice, f.stock, f.lowStock, f.reorderTarget)) return;
  await saveAndClose(
    'ingredientForm',
    () => call('save_ingredient', ingredientArgs(f)),
    f.id === null ? 'Zutat angelegt.' : 'Zutat gespeichert.',
  );
}

export function supplierFormOf(s: Supplier): SupplierForm {
  return { id: s.id, name: s.name, phone: s.phone ?? '', email: s.email ?? '', note: s.note ?? '' };
}

export const newSupplier = () => setOffice({ proposal: null, supplierForm: NEW_SUPPLIER });
export const editSupplier = (s: Supplier) => setOffice({ supplierForm: supplierFormOf(s) });
export const closeSupplierForm = () => setOffice({ supplierForm: null });
export const deleteSupplier = (s: Supplier) => call('supplier_delete', { id: s.id });

export const newIngredient = () => setOffice({ ingredientForm: NEW_INGREDIENT });
export const editIngredient = (ing: Ingredient) =>
  setOffice({ ingredientForm: ingredientFormOf(ing) });
export const closeIngredientForm = () => setOffice({ ingredientForm: null });
export const deleteIngredient = (ing: Ingredient) => call('delete_ingredient', { id: ing.id });

export const closeMovementForm = () => setOffice({ movementForm: null });

export function printProposal(supplierId: string | null) {
  void runAction(() => call('order_proposal_print', { supplierId }));
}
