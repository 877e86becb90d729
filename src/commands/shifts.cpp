// Command functions of shifts and cash.
#include "base/clock.h"
#include "commands/commands.h"
#include "commands/records.h"
#include "printing/printer.h"
#include "shifts/shift.h"

namespace wk::lib {
namespace {

// Prints a shift report after its operation has committed. The outcome is ignored: the
// report is answered anyway, and a close stands whatever the printer does.
void PrintShiftReport(sql::Db& db, const std::string& text, bool drawer_pulse) {
  (void)printer::PrintDocument(db, text, drawer_pulse, /*stop_on_none=*/true);
}

}  // namespace

Reply CmdShiftState(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return shift::LoadShiftState(db); });
}

Reply CmdOpenShift(App& app, args::Reader& in) {
  int64_t opening_float_cents = in.Int("openingFloatCents");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    auto id = shift::StartShift(db, opening_float_cents, UtcNow());
    if (!id) return Fail(id.error());
    return std::string("Schicht geöffnet.");
  });
}

Reply CmdCashMovement(App& app, args::Reader& in) {
  std::string kind = in.Text("kind");
  int64_t amount_cents = in.Int("amountCents");
  std::string reason = in.Text("reason");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    if (Status s = shift::BookCashMovement(db, kind, amount_cents, reason, UtcNow()); !s)
      return Fail(s.error());
    return std::string(kind == "out" ? "Entnahme gebucht." : "Einlage gebucht.");
  });
}

Reply CmdXReport(App& app, args::Reader& in) {
  bool print = in.Bool("print");
  return Run(app, in, [&](sql::Db& db) {
    auto text = shift::XReportText(db, UtcNow());
    if (text && print) PrintShiftReport(db, *text, false);
    return text;
  });
}

Reply CmdCloseShift(App& app, args::Reader& in) {
  auto counting = in.List("counting", args::ReadCountLine);
  return Run(app, in, [&](sql::Db& db) {
    auto text = shift::FinishShift(db, counting, UtcNow());
    if (text) PrintShiftReport(db, *text, true);
    return text;
  });
}

}  // namespace wk::lib
