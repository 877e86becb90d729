// Command functions of tables, tabs, the table plan and the kitchen display.
#include "commands/commands.h"
#include "commands/records.h"
#include "kitchen/tickets.h"
#include "tables/tabs.h"

namespace wk::lib {

Reply CmdTablesState(App& app, args::Reader& in) {
  return Run(app, in,
             [](sql::Db& db) -> Result<tabs::TablesState> { return tabs::LoadTablesState(db); });
}

// The locals are captured by reference here and in the commands below, so Run has to be finished
// with the lambda before it returns.
Reply CmdTabDetail(App& app, args::Reader& in) {
  std::string label = in.Text("tableLabel");
  return Run(app, in, [&](sql::Db& db) { return tabs::LoadTabDetail(db, label); });
}

// Each entry of "lines" goes through ReadTicketLine before the round reaches AddTabRound, which
// gets the whole list in one call.
Reply CmdTabAddRound(App& app, args::Reader& in) {
  std::string label = in.Text("tableLabel");
  auto lines = in.List("lines", args::ReadTicketLine);
  return Run(app, in, [&](sql::Db& db) { return tabs::AddTabRound(db, label, lines); });
}

// The position is addressed by its own id, so no table label is read.
Reply CmdTabRemoveItem(App& app, args::Reader& in) {
  int64_t id = in.Int("tabItemId");
  int64_t qty = in.Int("qty");
  return Run(app, in, [&](sql::Db& db) { return tabs::RemoveTabItem(db, id, qty); });
}

Reply CmdPayTab(App& app, args::Reader& in) {
  std::string tab_uuid = in.Text("tabUuid");
  // The selection stays optional: PayTabPositions can tell a call without one from a call with an
  // empty list.
  auto selection = in.OptList("selection", args::ReadPaySelection);
  pos::OrderTerms terms;
  terms.payments = in.List("payments", args::ReadPaymentIn);
  // A missing discount or tip counts as 0 cents.
  terms.discount_cents = in.OptInt("discountCents").value_or(0);
  terms.tip_cents = in.OptInt("tipCents").value_or(0);
  terms.customer = in.OptRecord("customer", args::ReadCustomerUse);
  return Run(app, in,
             [&](sql::Db& db) { return tabs::PayTabPositions(db, tab_uuid, selection, terms); });
}

Reply CmdTableLayoutGet(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return tabs::LoadTableLayout(db); });
}

Reply CmdTableLayoutSet(App& app, args::Reader& in) {
  std::string label = in.Text("label");
  // Coordinates are read as reals, so fractions of a unit are kept.
  double x = in.Real("x");
  double y = in.Real("y");
  std::string shape = in.Text("shape");
  return Run(app, in, [&](sql::Db& db) { return tabs::SaveTablePosition(db, label, x, y, shape); });
}

// No label is read, so a caller cannot limit the reset to one table.
Reply CmdTableLayoutReset(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return tabs::ResetTableLayout(db); });
}

Reply CmdKdsCallCourse(App& app, args::Reader& in) {
  std::string label = in.Text("tableLabel");
  // The course is a number within the call for one table label; both go to CallCourse together.
  int64_t course = in.Int("course");
  return Run(app, in, [&](sql::Db& db) { return kds::CallCourse(db, label, course); });
}

}  // namespace wk::lib
