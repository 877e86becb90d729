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

#undef WK_COMMAND

}  // namespace wk::lib
