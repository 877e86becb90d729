// The frame the printer and cash-count panels work through: the shared one,
// plus the text window and the paired flag of the stored status.

import type { PanelFrame } from '../panel_actions';
import { useLines } from './lines';
import { useRegister } from './register';
import { frame } from './wiring';

export const panelFrame: PanelFrame = {
  ...frame,
  showText: (text) => useLines.setState({ text }),
  paired: () => useRegister.getState().status?.paired ?? false,
};
