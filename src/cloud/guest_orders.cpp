/*
 * Runs guest orders and reservations between the local database and the cloud. Lists, reservation
 * answers and refusals need only the device token and one request. Accepting goes in a fixed
 * order: check locally, claim in the cloud, then store on a new connection. Finishing or
 * cancelling a job runs the other way round, with the local change first and the cloud told
 * afterwards.
 */
#include "cloud/guest_orders.h"

#include "cloud/cloud.h"
#include "cloud/jobs_cloud.h"
#include "cloud/sync.h"
#include "menu/master.h"
#include "store/db.h"
#include "tables/tabs.h"

namespace wk::guest {
namespace {

// Turns a missing token into the "not paired" message, so callers pass on one kind of failure.
Result<std::string> TokenOf(App& app, sql::Db& db) {
  auto token = sync::LoadDeviceToken(db, app.secrets);
  if (!token) return Fail(cloud::kNotPairedText);
  return *token;
}

// The device token of a paired register, read on a connection that is closed again.
Result<std::string> PairedToken(App& app) {
  auto db = db::OpenWithSchema(app);
  if (!db) return Fail(db.error());
  return TokenOf(app, *db);
}

// Claims a guest order in the cloud with `action`; a refused claim is a message.
Status Claim(const std::string& token, std::string_view order_id, std::string_view action) {
  // Three outcomes: a failed request keeps its own message, an answer other than `ok: true` means
  // the order was handled elsewhere, and only true lets the caller go on.
  auto ok = jobs::PostGuestOrderAction(token, order_id, action);
  if (!ok) return Fail(ok.error());
  if (!*ok) return Fail(kHandledElsewhere);
  return Ok();
}

Result<std::string> FetchList(App& app, std::string_view path) {
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  return jobs::FetchGuestList(*token, path);
}

// `local_step` gets the open connection and decides: if it fails, the cloud hears nothing.
template <class F>
Status SettleJob(App& app, const std::string& id, std::string_view action, F local_step) {
  std::optional<std::string> token;
  {
    // The block closes the connection before the request below; the token is copied out for use
    // after it.
    auto db = db::OpenWithSchema(app);
    if (!db) return Fail(db.error());
    if (Status s = local_step(*db); !s) return Fail(s.error());
    token = sync::LoadDeviceToken(*db, app.secrets);
  }
  // A register without pairing skips the request and still succeeds, and a failed request is
  // dropped, since the local change already stands.
  if (token) (void)jobs::PostGuestOrderAction(*token, id, action);
  return Ok();
}

}  // namespace

Result<std::string> FetchGuestOrders(App& app) { return FetchList(app, "/api/pos/guest-orders"); }

Result<std::string> FetchReservations(App& app) { return FetchList(app, "/api/pos/reservations"); }

Status AnswerReservation(App& app, std::string_view id, std::string_view action) {
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  return jobs::PostReservationAnswer(*token, id, action);
}

Status AcceptToTable(App& app, std::string_view order_id, const std::string& label,
                     const std::vector<pos::TicketLine>& lines) {
  // Declared outside the block because the claim needs it once the connection is closed.
  std::string token;
  {
    auto db = db::OpenWithSchema(app);
    if (!db) return Fail(db.error());
    auto paired = TokenOf(app, *db);
    if (!paired) return Fail(paired.error());
    token = *paired;
    if (!tabs::IsTableLabel(label, master::ReadTableCount(*db)))
      return Fail("„" + label +
                  "“ gibt es an dieser Kasse nicht — Tischanzahl in den Einstellungen prüfen.");
    // A claim is never released: the round must not fail after it for a reason that is
    // known now (no positions, a line that cannot be priced).
    auto checked = tabs::PriceRound(*db, label, lines);
    // The priced result serves only as a check; AddTabRound is given the same unpriced lines again
    // later.
    if (!checked) return Fail(checked.error());
  }
  // From here the order belongs to this register; a refused claim returns before anything is
  // written locally.
  if (Status s = Claim(token, order_id, "accept"); !s) return s;
  auto db = db::OpenWithSchema(app);
  if (!db) return Fail(db.error());
  auto round = tabs::AddTabRound(*db, label, lines);
  if (!round) return Fail(round.error());
  return Ok();
}

Status AcceptAsJob(App& app, const jobs::JobIn& order) {
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  // Checked before the claim, which is never released.
  if (order.items.empty()) return Fail(jobs::kNoItemsText);
  if (Status s = Claim(*token, order.id, "accept"); !s) return s;
  // A new connection, as PairedToken closed its own before the claim went out.
  auto db = db::OpenWithSchema(app);
  if (!db) return Fail(db.error());
  return jobs::CreateGuestJob(*db, order);
}

Status Reject(App& app, std::string_view order_id) {
  auto token = PairedToken(app);
  if (!token) return Fail(token.error());
  return Claim(*token, order_id, "reject");
}

Status FinishJob(App& app, const std::string& id) {
  return SettleJob(app, id, "done", [&](sql::Db& db) { return jobs::FinishGuestJob(db, id); });
}

// The cloud gets "reject" here, the same action as for an order that was never accepted.
Status CancelJob(App& app, const std::string& id) {
  return SettleJob(app, id, "reject", [&](sql::Db& db) { return jobs::DeleteGuestJob(db, id); });
}

}  // namespace wk::guest
