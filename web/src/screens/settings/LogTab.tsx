// "Protokoll": the newest audit entries, read only.

import { formatDayTime } from '../../format';
import { useOffice } from '../../state/back_office';
import { Empty } from './parts';

export function LogTab() {
  const audit = useOffice((s) => s.audit);
  return (
    <div className="set-panel">
      <h3>Protokoll (Audit-Log)</h3>
      <p className="muted">
        Kritische Vorgänge — Storno, Preisänderungen, Deckel-Entnahmen, Schichten, An-/Abmeldungen,
        Schulungsmodus. Das Protokoll wird nur angehängt, nie verändert (GoBD). Angezeigt werden die
        letzten 200 Einträge.
      </p>
      {audit.length === 0 ? (
        <Empty>Noch keine Einträge.</Empty>
      ) : (
        <div className="set-items audit">
          {audit.map((e, i) => (
            <div className="set-item" key={i}>
              <span className="muted small mono-s">{formatDayTime(e.at)}</span>
              <span className="chip ok">{e.actor}</span>
              <span className="ln">{e.action.replaceAll('_', ' ')}</span>
              {e.details && <span className="muted">{e.details}</span>}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
