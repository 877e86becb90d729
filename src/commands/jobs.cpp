// Command functions of guest orders, guest jobs, reservations and the driver note.
#include "cloud/guest_orders.h"
#include "commands/commands.h"
#include "commands/records.h"
#include "platform/local_time.h"
#include "printing/printer.h"
#include "sales/guest_jobs.h"

namespace wk::lib {

// Works without the Run frame: the guest module gets `app` rather than an open connection, so the
// refusal check that WithDb would make has to stand here. The fetch result is returned as the
// reply as it is; AnswerOf would encode a string a second time.
Reply CmdGuestOrdersFetch(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return guest::FetchGuestOrders(app);
}

Reply CmdReservationsFetch(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return guest::FetchReservations(app);
}

// The check on `in` comes after the last read and before the call. If `action` is faulty, the
// refusal is answered and AnswerReservation never runs; the later check in RunGuarded would come
// too late to prevent its effect.
Reply CmdReservationAck(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  std::string action = in.Text("action");
  if (!in) return in.Refusal();
  return AnswerOf(guest::AnswerReservation(app, id, action));
}

Reply CmdGuestOrderAccept(App& app, args::Reader& in) {
  std::string order_id = in.Text("orderId");
  std::string label = in.Text("tableLabel");
  auto lines = in.List("lines", args::ReadTicketLine);
  if (!in) return in.Refusal();
  return AnswerOf(guest::AcceptToTable(app, order_id, label, lines));
}

// The order's id travels inside the record, as a required field of ReadJobIn, so no separate
// `orderId` is read here.
Reply CmdGuestOrderAcceptJob(App& app, args::Reader& in) {
  jobs::JobIn order = in.Record("order", args::ReadJobIn);
  if (!in) return in.Refusal();
  return AnswerOf(guest::AcceptAsJob(app, order));
}

Reply CmdGuestOrderReject(App& app, args::Reader& in) {
  std::string order_id = in.Text("orderId");
  if (!in) return in.Refusal();
  return AnswerOf(guest::Reject(app, order_id));
}

Reply CmdGuestJobs(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return jobs::LoadOpenGuestJobs(db); });
}

Reply CmdGuestJobDone(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  if (!in) return in.Refusal();
  return AnswerOf(guest::FinishJob(app, id));
}

Reply CmdGuestJobCancel(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  if (!in) return in.Refusal();
  return AnswerOf(guest::CancelJob(app, id));
}

// The text is built in full before the printer is called, so a note that cannot be built answers
// its message and prints nothing.
Reply CmdJobDriverNotePrint(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    auto text = jobs::DriverNoteText(db, id, platform::LocalNowWithOffset());
    if (!text) return Fail(text.error());
    // The print's outcome is the answer; with no printer set up that is the preview note.
    return printer::PrintDocument(db, *text, /*drawer_pulse=*/false,
                                  /*stop_on_none=*/false);
  });
}

}  // namespace wk::lib
