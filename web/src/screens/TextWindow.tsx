import { useRegister } from '../state/register';
import './TextWindow.css';

// The printer's columns on the chosen paper.
export function paperColumns(receiptWidth: number): number {
  return receiptWidth === 58 ? 32 : 42;
}

// The text as the printer puts it on paper: every line broken hard after `columns`
// characters (code points, as the printer counts them), blank lines kept.
export function paperText(text: string, columns: number): string {
  return text
    .split('\n')
    .map((line) => {
      const chars = Array.from(line);
      if (chars.length <= columns) return line;
      const parts: string[] = [];
      for (let at = 0; at < chars.length; at += columns) {
        parts.push(chars.slice(at, at + columns).join(''));
      }
      return parts.join('\n');
    })
    .join('\n');
}

// Receipt previews and reports: the text the back end laid out, as the paper shows it.
export function TextWindow({ text, onClose }: { text: string; onClose(): void }) {
  const receiptWidth = useRegister((s) => s.flags.receipt_width);
  return (
    <div className="modal" onClick={onClose}>
      <div className="paper" onClick={(e) => e.stopPropagation()}>
        <pre>{paperText(text, paperColumns(receiptWidth))}</pre>
        <button className="btn" onClick={onClose}>
          Schließen
        </button>
      </div>
    </div>
  );
}
