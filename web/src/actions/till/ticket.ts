// Putting items on the ticket and taking them off. Screens read the stores and
// call these; nothing here renders.

import {
  MAX_LINE_QTY,
  chosenOptions,
  lineKey,
  lineLabel,
  optionPrice,
  optionText,
  type TicketLine,
} from '../../amounts';
import { call } from '../../bridge';
import { registerLines, setError } from '../../state/lines';
import { useRegister } from '../../state/register';
import { INITIAL_PAYMENT, setTill, useTill } from '../../state/till';
import type { MenuItem } from '../../types';
import { run } from '../run';

function tooMany(label: string): string {
  return `Menge von „${label}“ ist zu groß (höchstens ${MAX_LINE_QTY}).`;
}

// Adds one of a line; a line already at the register's limit stays there.
export function addLine(line: Omit<TicketLine, 'qty' | 'course'>): void {
  const { lines } = useTill.getState();
  const at = lines.findIndex((l) => l.key === line.key);
  if (at < 0) {
    setTill({ lines: [...lines, { ...line, qty: 1, course: 1 }], lastReceipt: null });
    return;
  }
  setTill({ lastReceipt: null });
  changeQty(line.key, +1);
}

export function changeQty(key: string, delta: number): void {
  const { lines } = useTill.getState();
  const line = lines.find((l) => l.key === key);
  if (!line) return;
  const qty = line.qty + delta;
  if (qty > MAX_LINE_QTY) {
    setError(tooMany(line.label));
    return;
  }
  setTill({
    lines:
      qty <= 0
        ? lines.filter((l) => l.key !== key)
        : lines.map((l) => (l.key === key ? { ...l, qty } : l)),
  });
}

function findItem(id: string): MenuItem | null {
  for (const c of useRegister.getState().menu) {
    const item = c.items.find((i) => i.id === id);
    if (item) return item;
  }
  return null;
}

export async function tapItem(id: string): Promise<void> {
  const item = findItem(id);
  if (!item) return;
  if (!item.has_options) {
    addLine({
      key: lineKey(item.id, []),
      itemId: item.id,
      optionIds: [],
      label: item.name,
      unitCents: item.price_cents,
    });
    return;
  }
  await run(registerLines, {}, async () => {
    const groups = await call('item_options', { itemId: item.id });
    setTill({ dialog: { item, groups, choice: {} } });
  });
}

export function addFromDialog(): void {
  const { dialog } = useTill.getState();
  if (!dialog) return;
  const options = chosenOptions(dialog.groups, dialog.choice);
  const optionIds = options.map((o) => o.id);
  addLine({
    key: lineKey(dialog.item.id, optionIds),
    itemId: dialog.item.id,
    optionIds,
    label: lineLabel(dialog.item.name, options),
    optionText: optionText(options) || undefined,
    unitCents: optionPrice(dialog.item, options),
  });
  setTill({ dialog: null });
}

export function clearTicket(): void {
  setTill({ ...INITIAL_PAYMENT, lines: [] });
}
