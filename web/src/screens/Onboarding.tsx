import { pair, startStandalone } from '../actions/session';
import { useLines } from '../state/lines';
import { useSession, type OnboardingMode } from '../state/session';
import { ErrorLine, PairCard } from './Card';
import './Onboarding.css';

// The pairing code is always exactly this long; the field checks nothing else.
export const PAIR_CODE_LENGTH = 9;

type Props = {
  mode: OnboardingMode;
  code: string;
  venue: string;
  busy: boolean;
  error: string | null;
  onMode(mode: OnboardingMode): void;
  onCode(code: string): void;
  onVenue(venue: string): void;
  onPair(): void;
  onStandalone(): void;
};

// The onboarding card wired to the session and message slices.
export function Onboarding() {
  const { mode, pairCode, venue } = useSession();
  const { busy, error } = useLines();
  return (
    <OnboardingCard
      mode={mode}
      code={pairCode}
      venue={venue}
      busy={busy}
      error={error}
      onMode={(m) => {
        if (m === 'standalone') useLines.setState({ error: null });
        useSession.setState({ mode: m });
      }}
      onCode={(pairCode) => useSession.setState({ pairCode })}
      onVenue={(venue) => useSession.setState({ venue })}
      onPair={() => void pair()}
      onStandalone={() => void startStandalone()}
    />
  );
}

export function OnboardingCard(p: Props) {
  const codeComplete = p.code.length >= PAIR_CODE_LENGTH;
  if (p.mode === 'standalone') {
    return (
      <PairCard title="Wenu Kasse">
        <p className="muted">
          Wie heißt Ihr Betrieb? Der Name steht auf jedem Bon — Sie können ihn jederzeit in den
          Einstellungen ändern.
        </p>
        <input
          className="code venue"
          value={p.venue}
          placeholder="Mein Betrieb"
          maxLength={60}
          spellCheck={false}
          autoFocus
          onChange={(e) => p.onVenue(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !p.busy) p.onStandalone();
          }}
        />
        <ErrorLine text={p.error} />
        <button className="btn primary" disabled={p.busy} onClick={p.onStandalone}>
          {p.busy ? 'Starte …' : 'Kasse starten'}
        </button>
        <button className="link" onClick={() => p.onMode('choice')}>
          Zurück
        </button>
      </PairCard>
    );
  }
  return (
    <PairCard title="Wenu Kasse">
      <p className="muted">
        Die Kasse ist <b>kostenlos</b> und läuft komplett auf diesem Gerät — ohne Konto, ohne
        Internet.
      </p>
      <button className="btn primary" onClick={() => p.onMode('standalone')}>
        Ohne Konto starten
      </button>
      <div className="or-rule">
        <span>oder mit Wenu Cloud verbinden</span>
      </div>
      <p className="small muted">
        Den Kopplungscode finden Sie im Web-Interface unter <b>Standorte &amp; Kassen</b>.
      </p>
      <input
        className="code"
        value={p.code}
        placeholder="XXXX-XXXX"
        maxLength={PAIR_CODE_LENGTH}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => p.onCode(e.target.value.toUpperCase().slice(0, PAIR_CODE_LENGTH))}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && codeComplete && !p.busy) p.onPair();
        }}
      />
      <ErrorLine text={p.error} />
      <button className="btn primary" disabled={p.busy || !codeComplete} onClick={p.onPair}>
        {p.busy ? 'Verbinde …' : 'Kasse koppeln'}
      </button>
      <p className="hint">
        Beides ist einmalig — danach arbeitet die Kasse auch ohne Internet. Eine Cloud-Verbindung
        lässt sich später jederzeit in den Einstellungen herstellen.
      </p>
    </PairCard>
  );
}
