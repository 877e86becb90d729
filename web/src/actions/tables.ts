// What the tables panel and the table's tab in the ticket pane do: choosing and
// leaving a table, laying rounds, taking pieces off, calling courses, and
// arranging the plan. Paying a table is the till's (till/payment.ts).

import { linesIn, nextPick } from '../amounts';
import { call, errorText } from '../bridge';
import { writeTablePlanView } from '../storage';
import { flipShape, isDrag, nextCourse, placeOf, pointerPlace, type AreaRect } from '../table_plan';
import { WRITE, isBusy, registerLines, setError, setInfo, useLines } from '../state/lines';
import { setTables, useTables } from '../state/tables';
import { resetPayment, setTill, useTill } from '../state/till';
import { reloadTableList } from '../state/wiring';
import type { TabDetail } from '../types';
import { run } from './run';

// Only the newest tab answer may land: an older load that answers late must not
// put back a tab that a round or a later load has replaced.
let tabVersion = 0;

export function putTab(tab: TabDetail | null): void {
  tabVersion += 1;
  setTables({ tab });
}

// A tab load still under way will not land: the tab it asked for is out of date.
export function dropTabLoads(): void {
  tabVersion += 1;
}

// Loads the tab of a table; it lands only while that table is still selected.
export async function loadTab(label: string): Promise<void> {
  const version = ++tabVersion;
  const tab = await call('tab_detail', { tableLabel: label });
  if (version === tabVersion && useTables.getState().selected === label) setTables({ tab });
}

function closeTablesPanel(): void {
  useLines.setState((s) => ({ panels: { ...s.panels, tables: false } }));
}

export function chooseTable(label: string): void {
  if (useTill.getState().lines.length > 0) {
    setError(
      useTables.getState().selected !== null
        ? 'Erst „Runde legen“ oder den Bon leeren — dann Tisch wechseln.'
        : 'Erst den offenen Bon kassieren oder leeren — dann Tisch wählen.',
    );
    closeTablesPanel();
    return;
  }
  setError(null);
  setInfo(null);
  resetPayment();
  setTill({ lastReceipt: null });
  // The previous table's tab goes at once: until this table's tab has loaded
  // nothing of another table is shown or paid under this label.
  setTables({ selected: label, paySelection: {} });
  putTab(null);
  closeTablesPanel();
  loadTab(label).catch((e) => {
    if (useTables.getState().selected === label) setError(errorText(e));
  });
}

export function leaveTable(): void {
  if (useTill.getState().lines.length > 0) {
    setError('Erst „Runde legen“ oder den Bon leeren — dann den Tisch verlassen.');
    return;
  }
  setTables({ selected: null, paySelection: {} });
  putTab(null);
  resetPayment();
}

// Lays the ticket's lines on the table as a round; the answer is its tab.
export async function addRound(label: string): Promise<TabDetail> {
  const tab = await call('tab_add_round', {
    tableLabel: label,
    lines: linesIn(useTill.getState().lines),
  });
  setTill({ lines: [] });
  if (useTables.getState().selected === label) putTab(tab);
  return tab;
}

// "Runde legen".
export async function layRound(): Promise<void> {
  const label = useTables.getState().selected;
  if (label === null || useTill.getState().lines.length === 0) return;
  await run(
    registerLines,
    {
      ...WRITE,
      says: (tab) => `Runde ${tab.rounds} auf ${label} gelegt.`,
      reload: reloadTableList,
    },
    () => addRound(label),
  );
}

// "−" on a tab row: one piece off, no busy flag and no question asked.
export async function removePiece(tabItemId: number): Promise<void> {
  const label = useTables.getState().selected;
  if (label === null) return;
  await run(registerLines, { held: isBusy, reload: reloadTableList }, async () => {
    await call('tab_remove_item', { tabItemId, qty: 1 });
    await loadTab(label);
  });
}

export async function callCourse(course: number): Promise<void> {
  const label = useTables.getState().selected;
  if (label === null) return;
  await run(
    registerLines,
    { clears: 'error', says: () => `Gang ${course} gerufen — die Küche hat das Signal.` },
    () => call('kds_call_course', { tableLabel: label, course }),
  );
}

export function stepCourse(key: string): void {
  const { lines } = useTill.getState();
  setTill({
    lines: lines.map((l) => (l.key === key ? { ...l, course: nextCourse(l.course) } : l)),
  });
}

// The pick button of a tab position: 0 → 1 → … → quantity → 0.
export function stepTabPick(id: number, qty: number): void {
  const { paySelection } = useTables.getState();
  setTables({ paySelection: { ...paySelection, [id]: nextPick(paySelection[id] ?? 0, qty) } });
}

// ---- the plan ------------------------------------------------------------------

export function showPlan(plan: boolean): void {
  setTables(plan ? { planView: true } : { planView: false, arranging: false });
  writeTablePlanView(plan);
}

export function toggleArranging(): void {
  setTables({ arranging: !useTables.getState().arranging });
}

function indexOf(label: string): number {
  return useTables.getState().tables?.tables.findIndex((t) => t.label === label) ?? -1;
}

function storePlace(label: string): void {
  const place = placeOf(useTables.getState().layout, label, indexOf(label));
  // Not awaited and not reported: the next reload shows what was stored.
  call('table_layout_set', { label, x: place.x, y: place.y, shape: place.shape }).catch(
    () => undefined,
  );
}

export function planPointerDown(label: string, x: number, y: number): void {
  if (!useTables.getState().arranging) return;
  setTables({ drag: { label, startX: x, startY: y, moved: false } });
}

export function planPointerMove(label: string, x: number, y: number, area: AreaRect): void {
  const { drag, layout } = useTables.getState();
  if (drag === null || drag.label !== label) return;
  const moved = drag.moved || isDrag(x - drag.startX, y - drag.startY);
  if (!moved) return;
  const place = placeOf(layout, label, indexOf(label));
  setTables({
    drag: { ...drag, moved },
    layout: { ...layout, [label]: { ...place, ...pointerPlace(x, y, area) } },
  });
}

// The end of a gesture: a drag stores the place, a tap flips the shape.
export function planPointerUp(label: string): void {
  const { drag, layout } = useTables.getState();
  if (drag === null || drag.label !== label) return;
  setTables({ drag: null });
  if (!drag.moved) {
    const place = placeOf(layout, label, indexOf(label));
    setTables({ layout: { ...layout, [label]: { ...place, shape: flipShape(place.shape) } } });
  }
  storePlace(label);
}

// "Zurücksetzen": every table back to its default place, no question asked.
export async function resetPlan(): Promise<void> {
  try {
    await call('table_layout_reset');
  } catch {
    // The reload below shows whatever is stored.
  }
  await reloadTableList().catch(() => undefined);
}
