// Small pieces the settings tabs share.

import type { ReactNode } from 'react';
import { useOffice } from '../../state/back_office';

export const useBusy = () => useOffice((s) => s.busy);

// A caption over its control, as the settings forms lay them out.
export function Field({ label, wide, full, children }: { label: string; wide?: boolean; full?: boolean; children: ReactNode }) {
  const cls = [wide ? 'wide' : '', full ? 'full' : ''].filter(Boolean).join(' ');
  return (
    <label className={cls || undefined}>
      <span>{label}</span>
      {children}
    </label>
  );
}

export function Check({ checked, onChange, children }: { checked: boolean; onChange(v: boolean): void; children: ReactNode }) {
  return (
    <label className="check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{children}</span>
    </label>
  );
}

// "Anlegen" for something new, "Speichern" for a change; both wait for a name.
export function SaveButtons(p: { isNew: boolean; name: string; onSave(): void; onCancel(): void }) {
  const busy = useBusy();
  return (
    <div className="set-form-row">
      <button className="btn dark" disabled={busy || p.name.trim() === ''} onClick={p.onSave}>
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
