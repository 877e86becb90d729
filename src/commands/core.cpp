// Command functions of the database store and the command layer itself.
#include "base/text.h"
#include "cloud/sync.h"
#include "commands/commands.h"
#include "menu/master.h"
#include "printing/printer.h"
#include "store/audit.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/settings.h"

namespace wk::lib {
namespace {

Json OptJson(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Reply CmdAuditList(App& app, args::Reader& in) {
  return Run(app, in, [&](sql::Db& db) { return audit::ListAuditEntries(db, 200); });
}

Reply CmdBackupDb(App& app, args::Reader& in) {
  std::string path = in.Text("path");
  return Run(app, in, [&](sql::Db& db) { return db::WriteBackup(db, path); });
}

Reply CmdRestoreDb(App& app, args::Reader& in) {
  std::string path = in.Text("path");
  if (!in) return in.Refusal();
  if (auto reply = RestoreAfterDamage(app, path)) return *reply;
  // No schema step on the live file first: a live database that the step fails on must
  // stay repairable by a restore. The restore brings its checked copy up to date itself.
  auto db = db::OpenDb(app);
  if (!db) return Fail(db.error());
  return AnswerOf(db::RestoreBackup(*db, path));
}

Reply CmdStatus(App& app, args::Reader& in) {
  return WithDb(app, in, [&](sql::Db& db) -> Reply {
    bool paired = sync::LoadDeviceToken(db, app.secrets).has_value();
    bool standalone = db::ReadFlag(db, meta::kStandalone);
    auto venue = db::MetaGet(db, meta::kVenueName);
    auto register_name = db::MetaGet(db, meta::kRegisterName);
    auto location = db::MetaGet(db, meta::kLocationName);
    auto last_pull = db::MetaGet(db, meta::kLastPull);
    master::MasterCounts n = master::CountMasterData(db);
    Json counts{{"categories", n.categories},
                {"items", n.items},
                {"customers", n.customers},
                {"staff", n.staff}};
    auto path = db::DbPath(app);
    if (!path) return Fail(path.error());
    return Answer(Json{{"paired", paired},
                       {"standalone", standalone},
                       {"venue_name", OptJson(venue)},
                       {"register_name", OptJson(register_name)},
                       {"location_name", OptJson(location)},
                       {"last_pull", OptJson(last_pull)},
                       {"counts", counts},
                       {"db_path", ValidUtf8(*path)},
                       {"pin_lock", db::ReadFlag(db, meta::kPinLock)},
                       {"staff_name", OptJson(db::MetaGet(db, meta::kCurrentStaff))},
                       {"training", db::ReadFlag(db, meta::kTrainingMode)}});
  });
}

Reply CmdMenu(App& app, args::Reader& in) {
  return Run(app, in, [&](sql::Db& db) { return master::LoadMenu(db); });
}

Reply CmdPrintQueueCount(App& app, args::Reader& in) {
  // Every failure after the frame counts as an empty queue.
  return Run(app, in, [](sql::Db& db) { return Result<int64_t>(printer::CountPrintQueue(db)); });
}

Reply CmdStaffLogout(App& app, args::Reader& in) {
  return WithDb(app, in, [](sql::Db& db) -> Reply {
    // Logged while `current_staff` is still set, so the leaving member is the actor.
    if (auto name = db::MetaGet(db, meta::kCurrentStaff)) audit::LogAudit(db, "abmeldung", *name);
    if (Status s = db::MetaDel(db, meta::kCurrentStaff); !s) return Fail(s.error());
    return AnswerNull();
  });
}

}  // namespace wk::lib
