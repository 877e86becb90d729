import './Card.css';
import { useLayoutEffect, useRef, type ReactNode } from 'react';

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

// How a message line comes into view when its text changes: `always` scrolls it into
// the window wherever it is (the settings' lines sit above long forms whose buttons are at
// the bottom); `above` only when it lies above the visible area (the register, whose
// lines sit under the bar); `never` leaves the page where it is.
export type Reveal = 'always' | 'above' | 'never';

function Line({ className, text, reveal }: { className: string; text: string | null; reveal: Reveal }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || reveal === 'never') return;
    const r = el.getBoundingClientRect();
    const out = r.top < 0 || (reveal === 'always' && r.bottom > window.innerHeight);
    if (out) el.scrollIntoView({ block: 'nearest' });
  }, [text, reveal]);
  return text ? (
    <div className={className} ref={ref}>
      {text}
    </div>
  ) : null;
}

export function ErrorLine({ text, reveal = 'never' }: { text: string | null; reveal?: Reveal }) {
  return <Line className="err" text={text} reveal={reveal} />;
}

export function InfoLine({ text, reveal = 'never' }: { text: string | null; reveal?: Reveal }) {
  return <Line className="msg" text={text} reveal={reveal} />;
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
