import { openDrawer, togglePanel } from '../actions/session';
import { useShiftPrinter } from '../state/shift_printer';

// The header buttons of the drawer, the printer panel and the cash count.

export function DrawerButton() {
  return (
    <button className="btn" title="Kassenlade öffnen" onClick={() => void openDrawer()}>
      Lade
    </button>
  );
}

export function PrinterButton() {
  return (
    <button className="btn ghost" onClick={() => togglePanel('printer')}>
      Drucker
    </button>
  );
}

// Prominent while a shift is open, so the cashier sees one is running.
export function CashCountButton() {
  const shiftOpen = useShiftPrinter((s) => s.shift?.open ?? false);
  return (
    <button
      className={shiftOpen ? 'btn' : 'btn ghost'}
      title="Schicht, Bargeld, X-/Z-Bon"
      onClick={() => togglePanel('cash')}
    >
      Kassensturz
    </button>
  );
}
