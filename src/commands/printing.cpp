// Command functions of printers, the print queue and the cash drawer.
#include "base/clock.h"
#include "commands/commands.h"
#include "printing/printer.h"

namespace wk::lib {
namespace {

// The frame with the database file's path, which a file printer must never overwrite.
template <class F>
Reply RunPrint(App& app, args::Reader& in, F op) {
  auto path = db::DbPath(app);
  return WithDb(app, in, [&](sql::Db& db) -> Reply {
    if (!path) return Fail(path.error());
    return AnswerOf(op(db, *path));
  });
}

}  // namespace

Reply CmdGetPrinter(App& app, args::Reader& in) {
  return Run(app, in,
             [](sql::Db& db) { return Result<printer::PrinterConfig>(printer::GetPrinter(db)); });
}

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
  return RunPrint(app, in, [&](sql::Db& db, const std::string& db_path) {
    return printer::PrintReceipt(db, db_path, order_uuid, UtcNow());
  });
}

Reply CmdRetryPrints(App& app, args::Reader& in) {
  return RunPrint(app, in, [](sql::Db& db, const std::string& db_path) {
    return printer::RetryPrints(db, db_path);
  });
}

Reply CmdTestPrint(App& app, args::Reader& in) {
  return RunPrint(app, in, [](sql::Db& db, const std::string& db_path) {
    return printer::TestPrint(db, db_path);
  });
}

Reply CmdOpenDrawer(App& app, args::Reader& in) {
  return RunPrint(app, in, [](sql::Db& db, const std::string& db_path) {
    return printer::OpenDrawer(db, db_path);
  });
}

}  // namespace wk::lib
