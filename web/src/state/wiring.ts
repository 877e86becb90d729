// The one place where the refresh, the guest fetch and the sync write the
// stores: each value goes to its own slice the moment its answer arrives.

import { call } from '../bridge';
import { refresh, reloadTables, type RefreshSink } from '../refresh';
import { guestFetch, type Frame, type GuestSink } from '../sync';
import { useGuests } from './guests';
import { setBusy, setError, setInfo } from './lines';
import { useRegister } from './register';
import { useShiftPrinter } from './shift_printer';
import { useTables } from './tables';

export const refreshSink: RefreshSink = {
  status: (status) => useRegister.setState({ status }),
  menu: (menu) => useRegister.setState({ menu }),
  posState: (posState) => useRegister.setState({ posState }),
  printer: (printer) => useShiftPrinter.setState({ printer }),
  shift: (shift) => useShiftPrinter.setState({ shift }),
  printerNames: (printerNames) => useShiftPrinter.setState({ printerNames }),
  settingsFlags: (flags) => useRegister.setState({ flags }),
  tables: (tables) => useTables.setState({ tables }),
  tableLayout: (layout) => useTables.setState({ layout }),
  printQueueCount: (printQueueCount) => useShiftPrinter.setState({ printQueueCount }),
  activeStaff: (activeStaff) => useRegister.setState({ activeStaff, staffError: null }),
  staffUnread: (staffError) => useRegister.setState({ activeStaff: null, staffError }),
};

export const guestSink: GuestSink = {
  orders: (orders) => useGuests.setState({ orders }),
  jobs: (jobs) => useGuests.setState({ jobs }),
  reservations: (reservations) => useGuests.setState({ reservations }),
};

export const reload = (): Promise<void> => refresh(call, refreshSink);
export const reloadTableList = (): Promise<void> => reloadTables(call, refreshSink);

export const fetchGuests = (): Promise<void> => guestFetch(call, guestSink);

export const frame: Frame = { call, refresh: reload, setBusy, setInfo, setError };
