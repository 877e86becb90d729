// The command functions, one per command; each reads its arguments and runs one operation.
#pragma once
#include "lib.h"

namespace wk::lib {

#define WK_COMMAND(fn) Reply fn(App& app, args::Reader& in)

// Database, settings store and command layer.
WK_COMMAND(CmdAuditList);
WK_COMMAND(CmdBackupDb);
WK_COMMAND(CmdRestoreDb);
WK_COMMAND(CmdStatus);
WK_COMMAND(CmdMenu);
WK_COMMAND(CmdPrintQueueCount);
WK_COMMAND(CmdStaffLogout);
WK_COMMAND(CmdListPrinters);

// Sales, cancellations, vouchers and customers.
WK_COMMAND(CmdBookOrder);
WK_COMMAND(CmdCheckVoucher);
WK_COMMAND(CmdCustomerList);
WK_COMMAND(CmdDeleteCustomer);
WK_COMMAND(CmdPosState);
WK_COMMAND(CmdSaveCustomer);
WK_COMMAND(CmdSellVoucher);
WK_COMMAND(CmdStornoOrder);
WK_COMMAND(CmdVoidVoucher);
WK_COMMAND(CmdVoucherList);

#undef WK_COMMAND

}  // namespace wk::lib
