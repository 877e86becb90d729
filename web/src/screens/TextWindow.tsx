import './TextWindow.css';

// Receipt previews and reports: the text exactly as the back end laid it out.
export function TextWindow({ text, onClose }: { text: string; onClose(): void }) {
  return (
    <div className="modal" onClick={onClose}>
      <div className="paper" onClick={(e) => e.stopPropagation()}>
        <pre>{text}</pre>
        <button className="btn" onClick={onClose}>
          Schließen
        </button>
      </div>
    </div>
  );
}
