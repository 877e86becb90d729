import './Card.css';
import type { ReactNode } from 'react';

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

export function ErrorLine({ text }: { text: string | null }) {
  return text ? <div className="err">{text}</div> : null;
}

export function InfoLine({ text }: { text: string | null }) {
  return text ? <div className="msg">{text}</div> : null;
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
