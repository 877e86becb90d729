// Small pieces the settings tabs share.

import type { ReactNode } from 'react';
import { runConfirmed } from '../../actions/office/runner';
import { useOffice } from '../../state/back_office';
import { pressOnEnter } from '../enter';

export const useBusy = () => useOffice((s) => s.busy);

// A caption over its control, as the settings forms lay them out.
export function Field({
  label,
  wide,
  full,
  children,
}: {
  label: string;
  wide?: boolean;
  full?: boolean;
  children: ReactNode;
}) {
  const cls = [wide ? 'wide' : '', full ? 'full' : ''].filter(Boolean).join(' ');
  return (
    <label className={cls || undefined}>
      <span>{label}</span>
      {children}
    </label>
  );
}

export function Check({
  checked,
  onChange,
  children,
}: {
  checked: boolean;
  onChange(v: boolean): void;
  children: ReactNode;
}) {
  return (
    <label className="check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{children}</span>
    </label>
  );
}

// "Anlegen" for something new, "Speichern" for a change; both wait for a name
// (and for whatever else `blocked` says is missing).
type SaveProps = {
  isNew: boolean;
  name: string;
  blocked?: boolean;
  onSave(): void;
  onCancel(): void;
};

export function SaveButtons(p: SaveProps) {
  const busy = useBusy();
  return (
    <div className="set-form-row">
      <button
        className="btn dark"
        data-enter
        disabled={busy || p.name.trim() === '' || p.blocked === true}
        onClick={p.onSave}
      >
        {p.isNew ? 'Anlegen' : 'Speichern'}
      </button>
      <button className="btn" onClick={p.onCancel}>
        Abbrechen
      </button>
    </div>
  );
}

export function Empty({ children }: { children: ReactNode }) {
  return <div className="set-empty">{children}</div>;
}

// The form of one record of a list tab: an optional muted line across the
// top, the fields in one row, then the save and cancel buttons.
export function RecordForm({
  head,
  children,
  ...save
}: SaveProps & { head?: ReactNode; children: ReactNode }) {
  return (
    <div className="set-form" onKeyDown={pressOnEnter}>
      {head !== undefined && <p className="muted small form-head">{head}</p>}
      <div className="set-form-row">{children}</div>
      <SaveButtons {...save} />
    </div>
  );
}

// "bearbeiten" and "löschen" at the end of a list row; the deletion asks first
// and shows `deleted` when it went through.
export function RowActions(p: {
  onEdit(): void;
  question: string;
  remove(): Promise<unknown>;
  deleted: string;
}) {
  const busy = useBusy();
  return (
    <>
      <button className="btn" onClick={p.onEdit}>
        bearbeiten
      </button>
      <button
        className="btn"
        disabled={busy}
        onClick={() => void runConfirmed(p.question, p.remove, p.deleted)}
      >
        löschen
      </button>
    </>
  );
}
