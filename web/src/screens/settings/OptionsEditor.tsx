// The option groups of one item, under its row in the menu tab.

import { signedCentsText } from '../../format';
import {
  addGroup,
  addOption,
  deleteGroup,
  deleteOption,
  patchEditor,
} from '../../actions/office/options';
import { useOffice, type OptionsEditor as Editor } from '../../state/back_office';
import type { OptionGroup } from '../../types';
import { pressOnEnter } from '../enter';
import { Check, Field, useBusy } from './parts';

function NewOptionForm({ editor }: { editor: Editor }) {
  const busy = useBusy();
  const form = editor.newOption;
  if (!form) return null;
  const set = (patch: Partial<typeof form>) =>
    patchEditor(editor.item.id, (e) => ({
      newOption: e.newOption && { ...e.newOption, ...patch },
    }));
  return (
    <div className="set-form" onKeyDown={pressOnEnter}>
      <div className="set-form-row">
        <Field label="Option" wide>
          <input
            autoFocus
            placeholder="z. B. groß / Extra Käse"
            value={form.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </Field>
        <Field label="Aufpreis € (± möglich)">
          <input
            inputMode="decimal"
            placeholder="0,00"
            value={form.delta}
            onChange={(e) => set({ delta: e.target.value })}
          />
        </Field>
        <button
          className="btn dark"
          data-enter
          disabled={busy || form.name.trim() === ''}
          onClick={() => void addOption(editor.item.id, form)}
        >
          Anlegen
        </button>
        <button className="btn" onClick={() => patchEditor(editor.item.id, { newOption: null })}>
          Abbrechen
        </button>
      </div>
    </div>
  );
}

function GroupBox({ editor, group }: { editor: Editor; group: OptionGroup }) {
  const busy = useBusy();
  const itemId = editor.item.id;
  return (
    <div className="opt-editor-group">
      <div className="set-form-row">
        <b>{group.name}</b>
        <span className="muted small">
          {group.kind === 'single' ? 'Variante (genau eine)' : 'Extras (beliebig)'}
          {group.required ? ' · Pflicht' : ''}
        </span>
        <span className="grow" />
        <button
          className="btn"
          disabled={busy}
          onClick={() =>
            patchEditor(itemId, { newOption: { groupId: group.id, name: '', delta: '' } })
          }
        >
          + Option
        </button>
        <button className="btn" disabled={busy} onClick={() => void deleteGroup(itemId, group)}>
          Gruppe löschen
        </button>
      </div>
      {editor.newOption?.groupId === group.id && <NewOptionForm editor={editor} />}
      <div className="opt-list">
        {group.options.length === 0 ? (
          <span className="muted small">Noch keine Optionen.</span>
        ) : (
          group.options.map((o) => (
            <span key={o.id} className="opt-chip">
              {o.name}
              {o.price_delta_cents !== 0 && ` ${signedCentsText(o.price_delta_cents)}`}
              <button
                className="opt-x"
                title="Option löschen"
                disabled={busy}
                onClick={() => void deleteOption(itemId, o.id)}
              >
                ×
              </button>
            </span>
          ))
        )}
      </div>
    </div>
  );
}

export function OptionsEditor() {
  const busy = useBusy();
  const editor = useOffice((s) => s.optionsEditor);
  if (!editor) return null;
  const g = editor.newGroup;
  const setGroup = (patch: Partial<typeof g>) =>
    patchEditor(editor.item.id, (e) => ({ newGroup: { ...e.newGroup, ...patch } }));
  return (
    <div className="opt-editor">
      <p className="small">
        Optionsgruppen für <b>{editor.item.name}</b> — „Variante“ heißt: genau eine wählen (z. B.
        Größe), „Extras“: beliebig viele. Aufpreis darf negativ sein (z. B. klein −2,00). Gebuchte
        Bons ändern sich nie rückwirkend.
      </p>
      {(editor.groups ?? []).map((group) => (
        <GroupBox key={group.id} editor={editor} group={group} />
      ))}
      <div className="set-form-row" onKeyDown={pressOnEnter}>
        <Field label="Neue Gruppe" wide>
          <input
            placeholder="z. B. Größe / Extras"
            value={g.name}
            onChange={(e) => setGroup({ name: e.target.value })}
          />
        </Field>
        <Field label="Art">
          <select
            value={g.kind}
            onChange={(e) => setGroup({ kind: e.target.value === 'multi' ? 'multi' : 'single' })}
          >
            <option value="single">Variante (genau eine)</option>
            <option value="multi">Extras (beliebig)</option>
          </select>
        </Field>
        {g.kind === 'single' && (
          <Check checked={g.required} onChange={(required) => setGroup({ required })}>
            Pflicht (muss gewählt werden)
          </Check>
        )}
        <button
          className="btn dark"
          data-enter
          disabled={busy || g.name.trim() === ''}
          onClick={() => void addGroup(editor)}
        >
          + Gruppe
        </button>
      </div>
    </div>
  );
}
