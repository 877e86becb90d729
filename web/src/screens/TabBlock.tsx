import { splitOptions } from '../amounts';
import { formatMoney } from '../format';
import { useLines } from '../state/lines';
import { callCourse, removePiece } from '../actions/tables';
import { callableCourses } from '../table_plan';
import type { TabDetail } from '../types';

// A position's text: the item's name on one line, its options in full under it.
export function LineText({
  label,
  parts = splitOptions(label),
}: {
  label: string;
  parts?: [string, string];
}) {
  const [name, options] = parts;
  return (
    <span className="lt" title={label}>
      <span className="ln">{name}</span>
      {options && <span className="lopt">{options}</span>}
    </span>
  );
}

// What the chosen table already has: its positions with a "−" each, and a link
// per later course to call it in the kitchen.
export function TabBlock({ tab }: { tab: TabDetail }) {
  const busy = useLines((s) => s.busy);
  return (
    <div className="tab-block">
      <div className="tab-title">
        Auf dem Tisch{tab.rounds > 1 ? ` · ${tab.rounds} Runden` : ''}
      </div>
      <ul className="tab-lines">
        {tab.items.map((i) => (
          <li key={i.id}>
            <button
              className="q"
              title="1× vom Deckel nehmen"
              onClick={() => void removePiece(i.id)}
            >
              −
            </button>
            <span className="qty">{i.qty}</span>
            <LineText label={i.name} />
            <span className="course-slot">
              {i.course > 1 && <span className="course-chip">G{i.course}</span>}
            </span>
            <span className="lp">{formatMoney(i.price_cents * i.qty)}</span>
          </li>
        ))}
      </ul>
      {callableCourses(tab.items).map((n) => (
        <button
          key={n}
          className="link"
          disabled={busy}
          title="Die Küche bekommt ein auffälliges Signal-Ticket"
          onClick={() => void callCourse(n)}
        >
          ▶ Gang {n} rufen
        </button>
      ))}
    </div>
  );
}
