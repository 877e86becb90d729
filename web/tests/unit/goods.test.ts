import { describe, expect, it } from 'vitest';
import {
  AMBER,
  GREEN,
  NEW_INGREDIENT,
  RED,
  canSaveIngredient,
  costQuota,
  ingredientArgs,
  ingredientCount,
  ingredientFormOf,
  journalChange,
  roundedQuantity,
  supplierDeleteQuestion,
} from '../../src/goods';
import type { Ingredient } from '../../src/types';

describe('rounded quantities (stock, targets, movements)', () => {
  it.each([
    [1500, '1500'],
    [2.5, '2,5'],
    [1234.567, '1234,57'],
    [0.125, '0,13'], // an exact half goes up, unlike the printed proposal
    [2.675, '2,68'], // times 100 it is exactly 267.5 in floating point
    [1.005, '1'], // times 100 it lies just below the half
    [0.1 + 0.2, '0,3'],
    [0.004, '0'],
    [-0.004, '0'],
    [-2.5, '-2,5'],
    [-1.005, '-1'],
  ])('%d shows as %s', (n, text) => {
    expect(roundedQuantity(n)).toBe(text);
  });
});

describe('ingredient form', () => {
  const form = (over: Partial<typeof NEW_INGREDIENT>) => ({
    ...NEW_INGREDIENT,
    name: 'Mehl',
    ...over,
  });

  it('sends a new ingredient with only the required fields and nulls for the optional ones', () => {
    expect(ingredientArgs(form({ packPrice: '1,20' }))).toEqual({
      id: null,
      name: 'Mehl',
      unit: 'g',
      packSize: 1000,
      packPriceCents: 120,
      stock: null,
      lowStock: null,
      supplierId: null,
      reorderTarget: null,
    });
  });

  it.each([
    ['blanks mean the stock is not kept', { stock: '   ' }, { stock: null }],
    [
      'a comma is the decimal separator',
      { stock: '2,5', lowStock: '0,5', reorderTarget: '10' },
      { stock: 2.5, lowStock: 0.5, reorderTarget: 10 },
    ],
    ['negative stock stays negative', { stock: '-3' }, { stock: -3 }],
    ['a pack size of 0,5', { packSize: '0,5' }, { packSize: 0.5 }],
    [
      'a negative pack price goes to the back end as is',
      { packPrice: '-1' },
      { packPriceCents: -100 },
    ],
    ['a pack price rounds to whole cents', { packPrice: '8,899' }, { packPriceCents: 890 }],
    ['an empty pack price is 0', { packPrice: '' }, { packPriceCents: 0 }],
    ['a chosen supplier goes by its id', { supplierId: 's1' }, { supplierId: 's1' }],
    ['the name goes as typed', { name: '  Käse ' }, { name: '  Käse ' }],
  ])('%s', (_case, over, sent) => {
    expect(ingredientArgs(form(over))).toMatchObject(sent);
  });

  it.each([
    ['1000', 'Mehl', true],
    ['0,5', 'Mehl', true],
    ['0', 'Mehl', false],
    ['-1', 'Mehl', false],
    ['abc', 'Mehl', false],
    ['1e3', 'Mehl', false], // breaks the number rule, whatever Number() makes of it
    ['', 'Mehl', false],
    ['1000', '   ', false],
  ])('pack size %j with name %j can be saved: %s', (packSize, name, ok) => {
    expect(canSaveIngredient(form({ packSize, name }))).toBe(ok);
  });

  it('opens a stored ingredient with its values unrounded, and saves them unchanged', () => {
    const stored: Ingredient = {
      id: 'i1',
      name: 'Milch',
      unit: 'ml',
      pack_size: 2.5,
      pack_price_cents: 119,
      stock: 1234.567,
      low_stock: null,
      low: false,
      supplier_id: null,
      supplier_name: null,
      reorder_target: 0.25,
    };
    const f = ingredientFormOf(stored);
    expect(f).toEqual({
      id: 'i1',
      name: 'Milch',
      unit: 'ml',
      packSize: '2,5',
      packPrice: '1,19',
      stock: '1234,567',
      lowStock: '',
      supplierId: '',
      reorderTarget: '0,25',
    });
    expect(ingredientArgs(f)).toEqual({
      id: 'i1',
      name: 'Milch',
      unit: 'ml',
      packSize: 2.5,
      packPriceCents: 119,
      stock: 1234.567,
      lowStock: null,
      supplierId: null,
      reorderTarget: 0.25,
    });
  });
});

describe('supplier texts', () => {
  it.each([
    [0, '0 Zutaten'],
    [1, '1 Zutat'],
    [3, '3 Zutaten'],
  ])('%i ingredients read %s', (n, text) => {
    expect(ingredientCount(n)).toBe(text);
  });

  it.each([
    [0, 'Lieferant „Metro“ löschen?'],
    [2, 'Lieferant „Metro“ löschen? 2 Zutat(en) verlieren die Zuordnung.'],
  ])('deleting a supplier of %i ingredients asks %j', (n, question) => {
    const s = { id: 's', name: 'Metro', phone: null, email: null, note: null, ingredient_count: n };
    expect(supplierDeleteQuestion(s)).toBe(question);
  });
});

describe('journal change', () => {
  it.each([
    [500, 1500, '+500 → Bestand 1500'],
    [-2.5, 3, '-2,5 → Bestand 3'],
    [0, 7, '+0 → Bestand 7'],
    [-5, 0, '-5 → Bestand 0'],
    [0.333333, 10.666667, '+0,33 → Bestand 10,67'],
  ])('delta %d to %d reads %s', (delta, after, text) => {
    expect(journalChange({ delta, stock_after: after })).toBe(text);
  });
});

describe('cost quota of a recipe', () => {
  it.each([
    [300, 1000, '30,0 %', GREEN],
    [0, 1000, '0,0 %', GREEN],
    [301, 1000, '30,1 %', AMBER],
    [400, 1000, '40,0 %', AMBER],
    [401, 1000, '40,1 %', RED],
    [1500, 1000, '150,0 %', RED],
    [3, 10, '30,0 %', GREEN],
    [30000001, 100000000, '30,0 %', AMBER], // just above 30 %: the threshold is exact
  ])('cost %i on price %i shows %s', (cost, price, text, colour) => {
    expect(costQuota(cost, price)).toEqual({ text, colour });
  });

  it.each([0, -100])('a price of %i shows no quota', (price) => {
    expect(costQuota(300, price)).toBeNull();
  });
});
