import { useRef, type PointerEvent, type RefObject } from 'react';
import { formatMoney } from '../format';
import { useGuests } from '../state/guests';
import { useLines } from '../state/lines';
import { useTables } from '../state/tables';
import {
  chooseTable,
  planPointerDown,
  planPointerMove,
  planPointerUp,
  resetPlan,
  showPlan,
  toggleArranging,
} from '../actions/tables';
import {
  placeOf,
  reservationBadges,
  tableNumber,
  tableTooltip,
  type ReservationBadge,
} from '../table_plan';
import type { TableState } from '../types';
import './Tables.css';

type TileProps = {
  table: TableState;
  index: number;
  badge: ReservationBadge | undefined;
  // The plan area, which turns a pointer into a place.
  plan: RefObject<HTMLDivElement | null>;
};

function TableTile({ table, index, badge, plan }: TileProps) {
  const { layout, planView, arranging, selected } = useTables();
  const place = placeOf(layout, table.label, index);
  const classes = ['table-tile'];
  if (planView) classes.push('ptile');
  if (table.tab_uuid !== null) classes.push('open');
  if (selected === table.label) classes.push('on');
  if (planView && place.shape === 'round') classes.push('round');
  if (planView && arranging) classes.push('arranging');

  const gestures = planView && arranging;
  const down = (e: PointerEvent<HTMLButtonElement>) => {
    if (!gestures) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    planPointerDown(table.label, e.clientX, e.clientY);
  };
  const move = (e: PointerEvent<HTMLButtonElement>) => {
    if (!gestures || e.buttons === 0 || plan.current === null) return;
    const r = plan.current.getBoundingClientRect();
    planPointerMove(table.label, e.clientX, e.clientY, {
      left: r.left,
      top: r.top,
      width: r.width,
      height: r.height,
    });
  };
  const up = () => {
    if (gestures) planPointerUp(table.label);
  };

  return (
    <button
      className={classes.join(' ')}
      style={planView ? { left: `${place.x}%`, top: `${place.y}%` } : undefined}
      title={tableTooltip(table, gestures)}
      onClick={() => {
        if (!gestures) chooseTable(table.label);
      }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
    >
      <span className="tname">{tableNumber(table.label)}</span>
      {table.tab_uuid !== null ? (
        <span className="tsum">{formatMoney(table.total_cents)}</span>
      ) : (
        <span className="tfree">frei</span>
      )}
      {badge && (
        <span className="tres" title={badge.title}>
          {badge.text}
        </span>
      )}
    </button>
  );
}

// The tables with their open tabs, as a list or on the plan, where they can be arranged.
export function TablesPanel() {
  const open = useLines((s) => s.panels.tables);
  const { tables, planView, arranging } = useTables();
  const reservations = useGuests((s) => s.reservations);
  const planRef = useRef<HTMLDivElement>(null);
  if (!open || tables === null) return null;
  const badges = reservationBadges(reservations);
  const tiles = tables.tables.map((t, i) => (
    <TableTile key={t.label} table={t} index={i} badge={badges[t.label]} plan={planRef} />
  ));
  return (
    <section className="printer-box tables-box">
      <div className="plan-head">
        <h3>Tische</h3>
        <div className="grow" />
        <div className="seg">
          <button className={planView ? 'segb' : 'segb on'} onClick={() => showPlan(false)}>
            Liste
          </button>
          <button className={planView ? 'segb on' : 'segb'} onClick={() => showPlan(true)}>
            Plan
          </button>
        </div>
        {planView && (
          <button
            className={arranging ? 'segb arrange on' : 'segb arrange'}
            onClick={toggleArranging}
          >
            {arranging ? 'Anordnen beenden' : 'Anordnen'}
          </button>
        )}
        {planView && arranging && (
          <button className="link tiny" onClick={() => void resetPlan()}>
            Zurücksetzen
          </button>
        )}
      </div>
      {planView ? (
        <div className="plan" ref={planRef}>
          {tiles}
        </div>
      ) : (
        <div className="table-grid">{tiles}</div>
      )}
      <p className="hint">
        {planView && arranging
          ? 'Anordnen: Tisch ziehen = verschieben, antippen = Form wechseln (eckig/rund). Die Anordnung wird auf dieser Kasse gespeichert.'
          : 'Tisch antippen, bonieren, „Runde legen“ — der Bon entsteht erst beim Kassieren. Offene Deckel sind noch kein Umsatz und überleben auch einen Neustart der Kasse.'}
      </p>
    </section>
  );
}
