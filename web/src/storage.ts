// The one value the page keeps across restarts: which view the tables panel
// opens with. Everything else lives in the back end.

export const TABLE_PLAN_KEY = 'wenu_table_plan';

type KeyValueStore = Pick<Storage, 'getItem' | 'setItem'>;

function pageStorage(): KeyValueStore | null {
  try {
    return (globalThis as { localStorage?: KeyValueStore }).localStorage ?? null;
  } catch {
    return null; // storage can be switched off; then the list view is used
  }
}

// True for the plan view: only the stored text "1" means that.
export function readTablePlanView(store: KeyValueStore | null = pageStorage()): boolean {
  try {
    return store?.getItem(TABLE_PLAN_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeTablePlanView(
  plan: boolean,
  store: KeyValueStore | null = pageStorage(),
): void {
  try {
    store?.setItem(TABLE_PLAN_KEY, plan ? '1' : '0');
  } catch {
    // A full or blocked storage only loses the view choice.
  }
}
