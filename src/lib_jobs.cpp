// Command functions of guest orders, guest jobs, reservations and the driver note.
#include "clock.h"
#include "commands.h"
#include "jobs.h"
#include "printer.h"

namespace wk::lib {

Reply CmdGuestJobs(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return jobs::LoadOpenGuestJobs(db); });
}

Reply CmdJobDriverNotePrint(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    auto text = jobs::DriverNoteText(db, id, LocalNowWithOffset());
    if (!text) return Fail(text.error());
    auto db_path = db::DbPath(app);
    if (!db_path) return Fail(db_path.error());
    // The print's outcome is the answer; with no printer set up that is the preview note.
    return printer::PrintDocument(db, *db_path, *text, /*drawer_pulse=*/false, /*stop_on_none=*/false);
  });
}

}  // namespace wk::lib
