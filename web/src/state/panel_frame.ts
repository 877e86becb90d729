// The frames the printer and cash-count panels work through: the shared one,
// plus the text window and the paired flag of the stored status. Each panel
// signs its error line, so its own next success can take it back.

import type { PanelFrame } from '../actions/panels';
import { setError, takeBackError, useLines, type LineSource } from './lines';
import { useRegister } from './register';
import { frame } from './wiring';

function panelFrameOf(source: LineSource): PanelFrame {
  return {
    ...frame,
    setError: (text) => setError(text, source),
    settled: () => takeBackError(source),
    showText: (text) => useLines.setState({ text }),
    paired: () => useRegister.getState().status?.paired ?? false,
  };
}

export const cashFrame = panelFrameOf('cash');
export const printerFrame = panelFrameOf('printer');
