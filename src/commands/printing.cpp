// Command functions of printers, the print queue and the cash drawer.
#include "base/clock.h"
#include "commands/commands.h"
#include "printing/printer.h"

namespace wk::lib {

// GetPrinter returns a plain configuration. It is wrapped because AnswerOf is a template over
// Result and would not deduce its type from the bare value.
Reply CmdGetPrinter(App& app, args::Reader& in) {
  return Run(app, in,
             [](sql::Db& db) { return Result<printer::PrinterConfig>(printer::GetPrinter(db)); });
}

// All three values are required, so changing the drawer switch alone still means sending `kind`
// and `target` again.
Reply CmdSetPrinter(App& app, args::Reader& in) {
  std::string kind = in.Text("kind");
  std::string target = in.Text("target");
  bool open_drawer_on_cash = in.Bool("openDrawerOnCash");
  return Run(app, in, [&](sql::Db& db) {
    return printer::SetPrinter(db, kind, target, open_drawer_on_cash);
  });
}

Reply CmdListPrinters(App&, args::Reader&) {
  // Needs no database and never fails; its arguments are not read.
  return Answer(Json(printer::ListPrinters()));
}

Reply CmdPrintReceipt(App& app, args::Reader& in) {
  std::string order_uuid = in.Text("orderUuid");
  // The time is taken inside the lambda, after the database has opened, and in UTC, whereas the
  // driver note uses local time with its offset.
  return Run(app, in, [&](sql::Db& db) { return printer::PrintReceipt(db, order_uuid, UtcNow()); });
}

// The command table marks this as synchronous, so Dispatch returns only after RetryPrints has
// ended.
Reply CmdRetryPrints(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return printer::RetryPrints(db); });
}

Reply CmdTestPrint(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return printer::TestPrint(db); });
}

Reply CmdOpenDrawer(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return printer::OpenDrawer(db); });
}

}  // namespace wk::lib
