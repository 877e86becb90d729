import './Card.css';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { restoreBackup } from '../actions/office/data';
import { useOffice } from '../state/back_office';
import { revealLine } from './in_view';

// The four-square mark: navy on the left, accent on the right.
export function LogoMark() {
  return (
    <div className="logo-mark" aria-hidden="true">
      <span className="dot" />
      <span className="dot accent" />
      <span className="dot" />
      <span className="dot accent" />
    </div>
  );
}

// The centred card that onboarding and the PIN lock share.
export function PairCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="center">
      <div className="card pair">
        <LogoMark />
        <h1>{title}</h1>
        {children}
      </div>
    </div>
  );
}

// Whether a message line comes into view when its text is written: `always` on the
// register and in the settings (a panel or a long form may push the line out of the
// window), `never` on the cards, which are small enough to show it anyway.
export type Reveal = 'always' | 'never';

type LineProps = {
  text: string | null;
  seq?: number;
  reveal?: Reveal;
  // Held to one line of text (the register's slot): a text longer than that ends in "…"
  // and a tap opens it whole over what lies below, the next tap closes it.
  folded?: boolean;
};

// `seq` counts the writes, so that the same text written again comes into view again.
function Line(p: LineProps & { className: string }) {
  const { className, text, seq, reveal = 'never', folded = false } = p;
  const ref = useRef<HTMLDivElement>(null);
  const [cut, setCut] = useState(false);
  const [open, setOpen] = useState(false);
  useLayoutEffect(() => {
    const el = ref.current;
    setOpen(false);
    if (el && reveal === 'always') revealLine(el);
  }, [text, seq, reveal]);
  // Measured while held to its line: an open text fills its lines and cuts nothing.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!open) setCut(folded && el !== null && el.scrollWidth > el.clientWidth + 1);
  }, [text, seq, folded, open]);
  if (!text) return null;
  if (!folded) {
    return (
      <div className={className} ref={ref}>
        {text}
      </div>
    );
  }
  const classes = [className, 'folded', cut ? 'cut' : '', open ? 'open' : ''].join(' ').trim();
  return (
    <div
      className={classes}
      ref={ref}
      title={cut && !open ? text : undefined}
      onClick={cut ? () => setOpen(!open) : undefined}
    >
      {text}
    </div>
  );
}

export function ErrorLine(p: LineProps) {
  return <Line className="err" {...p} />;
}

export function InfoLine(p: LineProps) {
  return <Line className="msg" {...p} />;
}

// The start message; a start that failed says why under it.
export function StartMessage({ error }: { error: string | null }) {
  return (
    <div className="center muted start">
      <p>Kasse wird gestartet …</p>
      <ErrorLine text={error} />
    </div>
  );
}

// A register whose database file is damaged, found at the start or by any command: the
// message and the one way out, the restore (which starts the page anew once it went
// through).
export function DamagedDatabase({ error }: { error: string }) {
  const busy = useOffice((s) => s.busy);
  const restoreError = useOffice((s) => s.error);
  return (
    <div className="center start damaged">
      <p>{error}</p>
      <button className="btn primary" disabled={busy} onClick={() => void restoreBackup()}>
        Sicherung wiederherstellen…
      </button>
      <ErrorLine text={restoreError} />
    </div>
  );
}
