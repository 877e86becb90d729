// What the goods tab and the recipe editor compute themselves: reading the
// ingredient form into the save arguments, the rounded quantity texts, and the
// cost quota with its colour. Stock arithmetic and the proposal stay with the
// back end.

import type { ArgsOf } from './commands';
import { formatQuantity, moneyInputText, parseQuantity, strictly } from './format';
import type { IngredientForm, Unit } from './state/back_office';
import type { Ingredient, InventoryEntry, Supplier } from './types';

export const UNITS: { key: Unit; label: string }[] = [
  { key: 'g', label: 'Gramm (g)' },
  { key: 'ml', label: 'Milliliter (ml)' },
  { key: 'Stk', label: 'Stück' },
];

// Stock, targets and movements: two decimals at most, an exact half up.
export function roundedQuantity(n: number): string {
  return formatQuantity(Math.round(n * 100) / 100);
}

// A blank field means "not kept" (null); anything else is read as a quantity.
export function optionalQuantity(text: string): number | null {
  return text.trim() === '' ? null : parseQuantity(text);
}

// The pack price may come out negative; the back end refuses that with its own text.
export function packPriceCents(text: string): number {
  return Math.round(parseQuantity(text) * 100) || 0;
}

export const NEW_INGREDIENT: IngredientForm = {
  id: null,
  name: '',
  unit: 'g',
  packSize: '1000',
  packPrice: '',
  stock: '',
  lowStock: '',
  supplierId: '',
  reorderTarget: '',
};

const unitOf = (u: string): Unit => (u === 'ml' || u === 'Stk' ? u : 'g');
const optionalText = (n: number | null) => (n === null ? '' : formatQuantity(n));

export function ingredientFormOf(i: Ingredient): IngredientForm {
  return {
    id: i.id,
    name: i.name,
    unit: unitOf(i.unit),
    packSize: formatQuantity(i.pack_size),
    packPrice: moneyInputText(i.pack_price_cents),
    stock: optionalText(i.stock),
    lowStock: optionalText(i.low_stock),
    supplierId: i.supplier_id ?? '',
    reorderTarget: optionalText(i.reorder_target),
  };
}

// A pack size that breaks the number rule keeps the button disabled.
export function canSaveIngredient(f: IngredientForm): boolean {
  return f.name.trim() !== '' && strictly(f.packSize, parseQuantity, 0) > 0;
}

export function ingredientArgs(f: IngredientForm): ArgsOf<'save_ingredient'> {
  return {
    id: f.id,
    name: f.name,
    unit: f.unit,
    packSize: parseQuantity(f.packSize),
    packPriceCents: packPriceCents(f.packPrice),
    stock: optionalQuantity(f.stock),
    lowStock: optionalQuantity(f.lowStock),
    supplierId: f.supplierId === '' ? null : f.supplierId,
    reorderTarget: optionalQuantity(f.reorderTarget),
  };
}

// "0 Zutaten", "1 Zutat", "3 Zutaten".
export function ingredientCount(n: number): string {
  return `${n} Zutat${n === 1 ? '' : 'en'}`;
}

export function supplierDeleteQuestion(s: Supplier): string {
  const loses =
    s.ingredient_count > 0 ? ` ${s.ingredient_count} Zutat(en) verlieren die Zuordnung.` : '';
  return `Lieferant „${s.name}“ löschen?${loses}`;
}

// "+500 → Bestand 1500", "-2,5 → Bestand 3".
export function journalChange(e: Pick<InventoryEntry, 'delta' | 'stock_after'>): string {
  return `${e.delta >= 0 ? '+' : ''}${roundedQuantity(e.delta)} → Bestand ${roundedQuantity(e.stock_after)}`;
}

export function movementLabel(kind: string): string {
  if (kind === 'zugang') return 'Zugang';
  if (kind === 'schwund') return 'Schwund';
  return 'Inventur';
}

export const GREEN = '#059669';
export const AMBER = '#d97706';
export const RED = '#dc2626';

// The cost of goods as a share of the sale price, or null without a price.
// The thresholds compare in whole cents, so 30 % of a price is green exactly.
export function costQuota(
  costCents: number,
  priceCents: number,
): { text: string; colour: string } | null {
  if (priceCents <= 0) return null;
  const text = `${((costCents / priceCents) * 100).toFixed(1).replace('.', ',')} %`;
  let colour = RED;
  if (costCents * 10 <= priceCents * 3) colour = GREEN;
  else if (costCents * 10 <= priceCents * 4) colour = AMBER;
  return { text, colour };
}
