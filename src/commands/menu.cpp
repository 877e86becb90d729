// Command functions of menu, staff and settings (subsystem 4).
#include "commands/commands.h"
#include "commands/records.h"
#include "kitchen/tickets.h"
#include "menu/master.h"
#include "store/audit.h"
#include "store/settings.h"

namespace wk::lib {
// The commands below read their arguments into locals first and then call Run, which checks `in`
// before it opens the database. Their lambdas may capture those locals by reference because Run
// calls them before it returns.
Reply CmdMasterData(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return master::LoadMasterData(db); });
}

// A category without an `id` is passed on as an empty optional; no id is made up here.
Reply CmdSaveCategory(App& app, args::Reader& in) {
  auto id = in.OptText("id");
  auto name = in.Text("name");
  return Run(app, in, [&](sql::Db& db) { return master::UpsertCategory(db, id, name); });
}

Reply CmdDeleteCategory(App& app, args::Reader& in) {
  auto id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return master::RemoveCategory(db, id); });
}

// The call carries a direction and no target position, so the new place has to come from the order
// already stored.
Reply CmdMoveCategory(App& app, args::Reader& in) {
  auto id = in.Text("id");
  bool up = in.Bool("up");
  return Run(app, in, [&](sql::Db& db) { return master::ReorderCategory(db, id, up); });
}

Reply CmdSaveItem(App& app, args::Reader& in) {
  master::ItemInput item;
  item.id = in.OptText("id");
  item.category_id = in.Text("categoryId");
  item.name = in.Text("name");
  item.terms.price_cents = in.Int("priceCents");
  item.terms.tax_rate = in.Int("taxRate");
  // An absent takeaway rate stays empty instead of becoming 0, since 0 would be a rate of its own.
  item.terms.takeaway_tax_rate = in.OptInt("takeawayTaxRate");
  item.terms.available = in.Bool("available");
  // Only a missing station is replaced. UpsertItem therefore cannot tell a call that left it out
  // from one that sent "kueche".
  item.station = in.OptText("station").value_or("kueche");
  return Run(app, in, [&](sql::Db& db) { return master::UpsertItem(db, item); });
}

Reply CmdDeleteItem(App& app, args::Reader& in) {
  auto id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return master::RemoveItem(db, id); });
}

Reply CmdMoveItem(App& app, args::Reader& in) {
  auto id = in.Text("id");
  bool up = in.Bool("up");
  return Run(app, in, [&](sql::Db& db) { return master::ReorderItem(db, id, up); });
}

Reply CmdItemOptions(App& app, args::Reader& in) {
  auto item_id = in.Text("itemId");
  return Run(app, in, [&](sql::Db& db) { return master::LoadItemOptions(db, item_id); });
}

// `kind` is read as plain text and not compared with a set of permitted values here, so
// UpsertOptionGroup receives whatever text was sent.
Reply CmdSaveOptionGroup(App& app, args::Reader& in) {
  auto id = in.OptText("id");
  auto item_id = in.Text("itemId");
  auto name = in.Text("name");
  auto kind = in.Text("kind");
  bool required = in.Bool("required");
  return Run(app, in, [&](sql::Db& db) {
    return master::UpsertOptionGroup(db, id, item_id, name, kind, required);
  });
}

Reply CmdDeleteOptionGroup(App& app, args::Reader& in) {
  auto id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return master::RemoveOptionGroup(db, id); });
}

Reply CmdSaveOption(App& app, args::Reader& in) {
  auto id = in.OptText("id");
  auto group_id = in.Text("groupId");
  auto name = in.Text("name");
  // The difference is a signed number of cents, and its sign is not checked here: -50 is passed on
  // as -50.
  int64_t delta = in.Int("priceDeltaCents");
  return Run(app, in,
             [&](sql::Db& db) { return master::UpsertOption(db, id, group_id, name, delta); });
}

Reply CmdDeleteOption(App& app, args::Reader& in) {
  auto id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return master::RemoveOption(db, id); });
}

Reply CmdStaffList(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return master::LoadStaff(db); });
}

// Apart from `id`, every field is required. A call that only renames a member must therefore send
// the PIN, the role and the active flag as well.
Reply CmdSaveStaff(App& app, args::Reader& in) {
  master::StaffInput staff;
  staff.id = in.OptText("id");
  staff.name = in.Text("name");
  staff.pin = in.Text("pin");
  staff.role = in.Text("role");
  staff.active = in.Bool("active");
  return Run(app, in, [&](sql::Db& db) { return master::UpsertStaff(db, staff); });
}

Reply CmdDeleteStaff(App& app, args::Reader& in) {
  auto id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return master::RemoveStaff(db, id); });
}

Reply CmdStaffLogin(App& app, args::Reader& in) {
  auto staff_id = in.Text("staffId");
  auto pin = in.Text("pin");
  return Run(app, in, [&](sql::Db& db) -> Result<master::StaffMember> {
    // With a failed check the function returns before its own writes: the staff member set earlier
    // stays current and no login entry is logged.
    auto member = master::VerifyStaffPin(db, staff_id, pin);
    if (!member) return member;
    // The current member is kept by name, not by id. If this write fails, the login fails with
    // that message, and the audit entry, which relies on the stored name, is not written.
    if (Status s = db::MetaSet(db, meta::kCurrentStaff, member->name); !s) return Fail(s.error());
    // `current_staff` is set already, so the member is the entry's actor too.
    audit::LogAudit(db, "anmeldung", member->name);
    return member;
  });
}

// Joins stored settings with the state of the running program. LoadSettings returns a plain record
// without an error, so damage met while reading reaches the caller only through the MetDamage
// check in WithDb.
Reply CmdGetSettings(App& app, args::Reader& in) {
  return Run(app, in, [&app](sql::Db& db) -> Result<master::Settings> {
    master::Settings s = master::LoadSettings(db);
    // These two fields describe the present moment and overwrite whatever LoadSettings put there.
    // Without a display object in `app`, `kds_running` is false.
    s.kds_urls = kds::KdsUrlList();
    s.kds_running = app.kds && app.kds->Running();
    return s;
  });
}

Reply CmdSaveSettings(App& app, args::Reader& in) {
  auto settings = in.Record("settings", args::ReadSettings);
  return Run(app, in, [&](sql::Db& db) -> Status {
    // Storing comes first, so a failed save leaves the display as it was. Saving with
    // `kds_enabled` off does not stop a running display here; this function only ever starts one.
    if (Status s = master::StoreSettings(db, settings); !s) return s;
    // The one place where a save starts the kitchen display (a no-op while one runs).
    if (settings.kds_enabled && app.kds) app.kds->Start(app);
    return Ok();
  });
}

Reply CmdStartStandalone(App& app, args::Reader& in) {
  auto venue = in.Text("venueName");
  return Run(app, in, [&](sql::Db& db) { return master::InitStandalone(db, venue); });
}

// The CSV goes to the file at `path`, and the caller gets only the result of WriteMenuCsv, not the
// text.
Reply CmdExportMenuCsv(App& app, args::Reader& in) {
  auto path = in.Text("path");
  return Run(app, in, [&](sql::Db& db) { return master::WriteMenuCsv(db, path); });
}

Reply CmdImportMenuCsv(App& app, args::Reader& in) {
  auto path = in.Text("path");
  return Run(app, in, [&](sql::Db& db) { return master::ApplyMenuCsv(db, path); });
}

}  // namespace wk::lib
