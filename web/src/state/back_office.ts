// The settings screen: whether it replaces the register and at which tab it
// opens, and, while it is open, its own lists, message lines and forms. The
// screen state is dropped on every opening, so nothing outlives a close.

import { create } from 'zustand';
import type {
  AuditEntry,
  Customer,
  Ingredient,
  InventoryEntry,
  MasterCategory,
  MasterItem,
  OptionGroup,
  RecipeCost,
  Settings,
  StaffMember,
  Supplier,
  SupplierProposal,
  Voucher,
} from '../types';

export type SettingsTab =
  'artikel' | 'waren' | 'kunden' | 'gutscheine' | 'betrieb' | 'personal' | 'daten' | 'protokoll';

// `staffSetup`: opened from the lock card of a register that has the PIN lock
// on but nobody who could log in; only the staff tab is offered then.
export type BackOfficeSlice = { open: boolean; tab: SettingsTab; staffSetup: boolean };

export const useBackOffice = create<BackOfficeSlice>()(() => ({
  open: false,
  tab: 'artikel',
  staffSetup: false,
}));

// The eight lists that every successful action reloads.
export type OfficeLists = {
  categories: MasterCategory[];
  settings: Settings | null;
  staff: StaffMember[];
  audit: AuditEntry[];
  ingredients: Ingredient[];
  suppliers: Supplier[];
  vouchers: Voucher[];
  customers: Customer[];
};

export type TaxChoice = '19' | '7' | '0' | string;

export type CategoryForm = { id: string | null; name: string };
export type ItemForm = {
  // The opening's number: a form opened anew in place of another mounts afresh
  // and takes the focus.
  seq: number;
  id: string | null;
  categoryId: string;
  name: string;
  price: string;
  tax: TaxChoice;
  takeaway: 'same' | TaxChoice;
  available: boolean;
  station: 'kueche' | 'bar';
};
export type NewGroupForm = { name: string; kind: 'single' | 'multi'; required: boolean };
export type NewOptionForm = { groupId: string; name: string; delta: string };
export type OptionsEditor = {
  item: MasterItem;
  groups: OptionGroup[] | null; // null until the first load answers
  newGroup: NewGroupForm;
  newOption: NewOptionForm | null;
};
export type RecipeLineForm = { ingredientId: string; amount: string };
export type RecipeEditor = {
  item: MasterItem;
  recipe: RecipeCost | null; // null until the first load answers
  form: RecipeLineForm;
};
export type CustomerForm = {
  id: string | null;
  name: string;
  phone: string;
  email: string;
  note: string;
  points: string;
};
export type StaffForm = {
  id: string | null;
  name: string;
  pin: string;
  role: 'cashier' | 'manager';
  active: boolean;
};

export type Unit = 'g' | 'ml' | 'Stk';
export type IngredientForm = {
  id: string | null;
  name: string;
  unit: Unit;
  packSize: string;
  packPrice: string;
  stock: string;
  lowStock: string;
  supplierId: string; // '' for no supplier
  reorderTarget: string;
};
export type SupplierForm = {
  id: string | null;
  name: string;
  phone: string;
  email: string;
  note: string;
};
export type MovementKind = 'zugang' | 'schwund' | 'inventur';
// `seq` tells a form apart from a later one opened on the same ingredient and kind.
export type MovementForm = {
  seq: number;
  id: string;
  name: string;
  unit: string;
  kind: MovementKind;
  amount: string;
  note: string;
};
export type Journal = { id: string; rows: InventoryEntry[] };

export type OfficeSlice = OfficeLists & {
  tab: SettingsTab;
  info: string | null;
  error: string | null;
  busy: boolean;
  categoryForm: CategoryForm | null;
  itemForm: ItemForm | null;
  optionsEditor: OptionsEditor | null;
  recipeEditor: RecipeEditor | null;
  ingredientForm: IngredientForm | null;
  supplierForm: SupplierForm | null;
  movementForm: MovementForm | null;
  // The last opened form's `seq` (movements, items); kept across openings of the
  // screen, so no two forms share one.
  formSeq: number;
  journal: Journal | null;
  proposal: SupplierProposal[] | null;
  customerForm: CustomerForm | null;
  search: string;
  staffForm: StaffForm | null;
  pairCode: string;
};

export const EMPTY_GROUP: NewGroupForm = { name: '', kind: 'single', required: false };
export const EMPTY_RECIPE_LINE: RecipeLineForm = { ingredientId: '', amount: '' };

export function freshOffice(tab: SettingsTab): OfficeSlice {
  return {
    tab,
    categories: [],
    settings: null,
    staff: [],
    audit: [],
    ingredients: [],
    suppliers: [],
    vouchers: [],
    customers: [],
    info: null,
    error: null,
    busy: false,
    categoryForm: null,
    itemForm: null,
    optionsEditor: null,
    recipeEditor: null,
    ingredientForm: null,
    supplierForm: null,
    movementForm: null,
    formSeq: 0,
    journal: null,
    proposal: null,
    customerForm: null,
    search: '',
    staffForm: null,
    pairCode: '',
  };
}

export const useOffice = create<OfficeSlice>()(() => freshOffice('artikel'));

export const setOffice = (patch: Partial<OfficeSlice>) => useOffice.setState(patch);

// The `seq` of a form being opened.
export function nextFormSeq(): number {
  const seq = useOffice.getState().formSeq + 1;
  useOffice.setState({ formSeq: seq });
  return seq;
}

export type FormKey =
  | 'categoryForm'
  | 'itemForm'
  | 'customerForm'
  | 'staffForm'
  | 'ingredientForm'
  | 'supplierForm'
  | 'movementForm';

// Changes fields of an open form from the store's current value, not from a
// render's copy: two quick edits in a row must both land.
export function patchForm<K extends FormKey>(
  key: K,
  patch: Partial<NonNullable<OfficeSlice[K]>>,
): void {
  const current = useOffice.getState()[key];
  if (current) useOffice.setState({ [key]: { ...current, ...patch } } as Partial<OfficeSlice>);
}
