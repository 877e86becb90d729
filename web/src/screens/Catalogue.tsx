import { openSettings } from '../actions/session';
import { missingRequired, optionPrice, chosenOptions, toggleOption } from '../amounts';
import { formatMoney } from '../format';
import { useRegister } from '../state/register';
import { setTill, useTill, type OptionsDialog as Dialog } from '../state/till';
import { addFromDialog, tapItem } from '../actions/till/ticket';
import type { ItemOption, OptionGroup } from '../types';

// Category tabs and the tiles of the chosen category's available items.
export function Catalogue() {
  const menu = useRegister((s) => s.menu);
  const category = useTill((s) => s.category);
  if (menu.length === 0) {
    return (
      <div className="empty-menu">
        <h2>Noch keine Artikel angelegt</h2>
        <p className="muted">
          Legen Sie Ihre Speisekarte in den Einstellungen an — oder importieren Sie sie als CSV.
          Danach kann sofort boniert werden.
        </p>
        <button className="btn primary sm" onClick={() => openSettings('artikel')}>
          Artikel anlegen
        </button>
      </div>
    );
  }
  const items = (menu[category]?.items ?? []).filter((i) => i.available);
  return (
    <div className="catalogue">
      <div className="tabs">
        {menu.map((c, i) => (
          <button
            key={c.id}
            className={i === category ? 'tab on' : 'tab'}
            onClick={() => setTill({ category: i })}
          >
            {c.name}
          </button>
        ))}
      </div>
      {items.length === 0 ? (
        <p className="muted">Keine verfügbaren Artikel in dieser Kategorie.</p>
      ) : (
        <div className="grid">
          {items.map((item) => (
            <button key={item.id} className="tile click" onClick={() => void tapItem(item.id)}>
              <span className="name">{item.name}</span>
              <span className="price">{formatMoney(item.price_cents)}</span>
              {item.has_options && <span className="tax">mit Optionen …</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function groupHint(g: OptionGroup): string {
  if (g.kind === 'multi') return ' · beliebig viele';
  return g.required ? ' · bitte wählen' : ' · höchstens eine';
}

// "+0,50 €" or "−0,30 €" (a real minus sign); nothing for a delta of 0.
export function deltaText(o: ItemOption): string {
  if (o.price_delta_cents === 0) return '';
  return `${o.price_delta_cents > 0 ? '+' : '−'}${formatMoney(Math.abs(o.price_delta_cents))}`;
}

function choose(d: Dialog, g: OptionGroup, optionId: string): void {
  const next = toggleOption(g, d.choice[g.id] ?? [], optionId);
  setTill({ dialog: { ...d, choice: { ...d.choice, [g.id]: next } } });
}

// The option card of an item with option groups.
export function OptionsDialog({ dialog }: { dialog: Dialog }) {
  const close = () => setTill({ dialog: null });
  const blocked = missingRequired(dialog.groups, dialog.choice);
  const price = optionPrice(dialog.item, chosenOptions(dialog.groups, dialog.choice));
  return (
    <div className="modal" onClick={close}>
      <div className="opt-card" onClick={(e) => e.stopPropagation()}>
        <h3>{dialog.item.name}</h3>
        {dialog.groups.map((g) => (
          <div key={g.id} className="opt-group">
            <div className="tab-title">
              {g.name}
              {groupHint(g)}
            </div>
            <div className="opt-list">
              {g.options.map((o) => (
                <button
                  key={o.id}
                  className={
                    (dialog.choice[g.id] ?? []).includes(o.id) ? 'opt-pill on' : 'opt-pill'
                  }
                  onClick={() => choose(dialog, g, o.id)}
                >
                  {o.name}
                  {o.price_delta_cents !== 0 && <span className="od"> {deltaText(o)}</span>}
                </button>
              ))}
            </div>
          </div>
        ))}
        <div className="open-row">
          <span>Preis</span>
          <b className="num">{formatMoney(price)}</b>
        </div>
        <div className="pay">
          <button className="btn" onClick={close}>
            Abbrechen
          </button>
          <button className="btn primary" disabled={blocked} onClick={addFromDialog}>
            {blocked ? 'Bitte erst wählen' : 'Hinzufügen'}
          </button>
        </div>
      </div>
    </div>
  );
}
