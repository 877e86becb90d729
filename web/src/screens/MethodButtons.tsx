// The pay buttons that every pad shares, and when nothing may be paid.

import { useLines } from '../state/lines';
import { useRegister } from '../state/register';
import { payReady, useTables } from '../state/tables';

// Busy, or at a table whose own tab has not loaded: nothing may be paid.
export function usePayInert(): boolean {
  const busy = useLines((s) => s.busy);
  const ready = useTables(payReady);
  return busy || !ready;
}

type MethodProps = {
  onPay(method: 'cash' | 'card'): void;
  // Waiting for a choice first (a pick of positions), as well as for busy and the tab.
  waiting?: boolean;
};

// "Bar" and "Karte" as the settings allow them.
export function MethodButtons({ onPay, waiting = false }: MethodProps) {
  const { pay_cash, pay_card } = useRegister((s) => s.flags);
  const inert = usePayInert() || waiting;
  if (!pay_cash && !pay_card) return null;
  return (
    <div className="pay">
      {pay_cash && (
        <button className="btn dark" disabled={inert} onClick={() => onPay('cash')}>
          Bar
        </button>
      )}
      {pay_card && (
        <button className="btn dark" disabled={inert} onClick={() => onPay('card')}>
          Karte
        </button>
      )}
    </div>
  );
}
