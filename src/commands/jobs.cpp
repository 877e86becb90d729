// Command functions of guest orders, guest jobs, reservations and the driver note. The
// cloud commands read the token on a connection of their own and close it before the
// request, so no connection waits on the network.
#include "cloud/jobs.h"

#include "base/clock.h"
#include "cloud/cloud.h"
#include "cloud/sync.h"
#include "commands/commands.h"
#include "printing/printer.h"
#include "tables/tabs.h"

namespace wk::lib {
namespace {

constexpr char kHandledElsewhere[] = "Diese Bestellung wurde inzwischen anderweitig bearbeitet.";

Result<sql::Db> OpenWithSchema(App& app) {
  auto db = db::OpenDb(app);
  if (!db) return Fail(db.error());
  if (Status s = db::InitDb(*db); !s) return Fail(s.error());
  return db;
}

Result<std::string> TokenOf(App& app, sql::Db& db) {
  auto token = sync::LoadDeviceToken(db, app.secrets);
  if (!token) return Fail(cloud::kNotPairedText);
  return *token;
}

// The device token of a paired register, read on a connection that is closed again.
Result<std::string> PairedToken(App& app) {
  auto db = OpenWithSchema(app);
  if (!db) return Fail(db.error());
  return TokenOf(app, *db);
}

// Claims a guest order in the cloud with `action`; a refused claim is a message.
Status Claim(const std::string& token, std::string_view order_id, std::string_view action) {
  auto ok = jobs::PostGuestOrderAction(token, order_id, action);
  if (!ok) return Fail(ok.error());
  if (!*ok) return Fail(kHandledElsewhere);
  return Ok();
}

Reply FetchList(App& app, const args::Reader& in, std::string_view path) {
  if (!in) return in.Refusal();
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  return jobs::FetchGuestList(*token, path);
}

// Finishes or discards a job locally, then tells the cloud when paired; the cloud's
// answer, whatever it is, changes nothing.
template <class F>
Reply SettleJob(App& app, const args::Reader& in, const std::string& id, std::string_view action,
                F local_step) {
  if (!in) return in.Refusal();
  std::optional<std::string> token;
  {
    auto db = OpenWithSchema(app);
    if (!db) return Fail(db.error());
    if (Status s = local_step(*db); !s) return Fail(s.error());
    token = sync::LoadDeviceToken(*db, app.secrets);
  }
  if (token) (void)jobs::PostGuestOrderAction(*token, id, action);
  return AnswerNull();
}

}  // namespace

Reply CmdGuestOrdersFetch(App& app, args::Reader& in) {
  return FetchList(app, in, "/api/pos/guest-orders");
}

Reply CmdReservationsFetch(App& app, args::Reader& in) {
  return FetchList(app, in, "/api/pos/reservations");
}

Reply CmdReservationAck(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  std::string action = in.Text("action");
  if (!in) return in.Refusal();
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  return AnswerOf(jobs::PostReservationAnswer(*token, id, action));
}

Reply CmdGuestOrderAccept(App& app, args::Reader& in) {
  std::string order_id = in.Text("orderId");
  std::string label = in.Text("tableLabel");
  auto lines = in.List("lines", pos::ReadTicketLine);
  if (!in) return in.Refusal();
  std::string token;
  {
    auto db = OpenWithSchema(app);
    if (!db) return Fail(db.error());
    auto paired = TokenOf(app, *db);
    if (!paired) return Fail(paired.error());
    token = *paired;
    if (!tabs::IsTableLabel(label, tabs::ReadTableCount(*db)))
      return Fail("„" + label +
                  "“ gibt es an dieser Kasse nicht — Tischanzahl in den Einstellungen prüfen.");
    // A claim is never released: the round must not fail after it for a reason that is
    // known now (no positions, a line that cannot be priced).
    auto checked = tabs::PriceRound(*db, label, lines);
    if (!checked) return Fail(checked.error());
  }
  if (Status s = Claim(token, order_id, "accept"); !s) return Fail(s.error());
  auto db = OpenWithSchema(app);
  if (!db) return Fail(db.error());
  auto round = tabs::AddTabRound(*db, label, lines);
  if (!round) return Fail(round.error());
  return AnswerNull();
}

Reply CmdGuestOrderAcceptJob(App& app, args::Reader& in) {
  jobs::JobIn order = in.Record("order", jobs::ReadJobIn);
  if (!in) return in.Refusal();
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  // Checked before the claim, which is never released.
  if (order.items.empty()) return Fail(jobs::kNoItemsText);
  if (Status s = Claim(*token, order.id, "accept"); !s) return Fail(s.error());
  auto db = OpenWithSchema(app);
  if (!db) return Fail(db.error());
  return AnswerOf(jobs::CreateGuestJob(*db, order));
}

Reply CmdGuestOrderReject(App& app, args::Reader& in) {
  std::string order_id = in.Text("orderId");
  if (!in) return in.Refusal();
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  return AnswerOf(Claim(*token, order_id, "reject"));
}

Reply CmdGuestJobs(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return jobs::LoadOpenGuestJobs(db); });
}

Reply CmdGuestJobDone(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return SettleJob(app, in, id, "done", [&](sql::Db& db) { return jobs::FinishGuestJob(db, id); });
}

Reply CmdGuestJobCancel(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return SettleJob(app, in, id, "reject",
                   [&](sql::Db& db) { return jobs::DeleteGuestJob(db, id); });
}

Reply CmdJobDriverNotePrint(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    auto text = jobs::DriverNoteText(db, id, LocalNowWithOffset());
    if (!text) return Fail(text.error());
    auto db_path = db::DbPath(app);
    if (!db_path) return Fail(db_path.error());
    // The print's outcome is the answer; with no printer set up that is the preview note.
    return printer::PrintDocument(db, *db_path, *text, /*drawer_pulse=*/false,
                                  /*stop_on_none=*/false);
  });
}

}  // namespace wk::lib
