// The cloud commands: pairing, pull, push and unpairing. Each reads what it needs on one
// connection, closes it, talks to the cloud, and stores the answer on a new one.
#include <cstdio>

#include "base/text.h"
#include "cloud/cloud.h"
#include "cloud/sync.h"
#include "menu/master.h"
#include "platform/local_time.h"
#include "store/db.h"
#include "store/settings.h"

namespace wk::sync {
namespace {

constexpr char kPairPath[] = "/api/pos/pair";
constexpr char kPullPath[] = "/api/pos/sync/pull";
constexpr char kPushPath[] = "/api/pos/sync/push";

struct NamedId {
  std::string id;
  std::string name;
};

struct PairResponse {
  std::string device_token;
  NamedId venue;
  NamedId location;
  NamedId register_;
};

// Reading the pairing reply; a failure is the description after "Antwort unlesbar: ".
Result<std::string> TextMember(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return Fail(std::string("missing field `") + key + "`");
  if (!it->is_string()) return Fail(InvalidType(*it, "a string"));
  return it->get<std::string>();
}

Result<NamedId> ReadNamedId(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return Fail(std::string("missing field `") + key + "`");
  if (!it->is_object()) return Fail(InvalidType(*it, "struct NamedId"));
  auto id = TextMember(*it, "id");
  if (!id) return Fail(id.error());
  auto name = TextMember(*it, "name");
  if (!name) return Fail(name.error());
  return NamedId{*id, *name};
}

Result<PairResponse> ReadPairResponse(const nlohmann::json& reply) {
  if (!reply.is_object()) return Fail(InvalidType(reply, "struct PairResponse"));
  PairResponse out;
  auto token = TextMember(reply, "deviceToken");
  if (!token) return Fail(token.error());
  out.device_token = *token;
  auto venue = ReadNamedId(reply, "venue");
  if (!venue) return Fail(venue.error());
  auto location = ReadNamedId(reply, "location");
  if (!location) return Fail(location.error());
  auto register_ = ReadNamedId(reply, "register");
  if (!register_) return Fail(register_.error());
  out.venue = *venue;
  out.location = *location;
  out.register_ = *register_;
  return out;
}

// Pairing with another venue than the stored one: what the old venue is still owed would
// otherwise travel to the new one, and the old venue's pull position would hide the new
// venue's data. Refuses while anything waits; else forgets the pull position.
Status PrepareVenueChange(sql::Db& db, const std::string& new_venue) {
  auto stored = db::MetaRead(db, meta::kVenueId);
  if (!stored) return Fail(stored.error());
  if (!*stored || **stored == new_venue) return Ok();
  auto bookings = StrictUnsyncedBookings(db);
  if (!bookings) return Fail(bookings.error());
  auto master = StrictDirtyCounts(db);
  if (!master) return Fail(master.error());
  if (*bookings + *master > 0) return Fail(PendingRefusal(*bookings + *master));
  if (Status s = db::MetaDel(db, meta::kPullCursor); !s) return s;
  return db::MetaDel(db, meta::kLastPull);
}

// The token of a paired register, on a connection that is closed before any request.
Result<std::string> TokenOrNotPaired(sql::Db& db, const App& app) {
  auto token = LoadDeviceToken(db, app.secrets);
  if (!token) return Fail(cloud::kNotPairedText);
  return *token;
}

// The text elements of "acked", in order, duplicates kept.
std::vector<std::string> AckedIds(const nlohmann::json& reply) {
  std::vector<std::string> ids;
  if (!reply.is_object()) return ids;
  auto it = reply.find("acked");
  if (it == reply.end() || !it->is_array()) return ids;
  for (const auto& e : *it)
    if (e.is_string()) ids.push_back(e.get<std::string>());
  return ids;
}

// Each id may name a shift or a cash movement; a failing update leaves that row pending,
// to be sent again.
void MarkShiftsAndCashSynced(sql::Db& db, const std::vector<std::string>& acked) {
  auto shifts = sql::Query(db, "UPDATE shifts SET synced = 1 WHERE client_uuid = ?1");
  auto moves = sql::Query(db, "UPDATE cash_movements SET synced = 1 WHERE client_uuid = ?1");
  for (const std::string& id : acked) {
    for (auto* stmt : {&shifts, &moves}) {
      if (!*stmt) continue;
      (*stmt)->Reset();
      (void)(*stmt)->Bind(1, id).Run();
    }
  }
}

}  // namespace

Result<std::string> Pair(App& app, std::string_view code) {
  cloud::Call call;
  call.method = cloud::Method::kPost;
  call.path = kPairPath;
  call.body = Json{{"pairingCode", Trim(code)}, {"deviceInfo", kDeviceInfo}};
  const std::string refused =
      "Kopplungscode ungültig. Bitte im Web-Interface unter „Standorte & Kassen“ prüfen.";
  call.special = {{400, refused}, {404, refused}};
  call.other_status = "Kopplung fehlgeschlagen (HTTP {})";
  auto reply = cloud::Send(call);
  if (!reply) return Fail(reply.error());
  auto pairing = ReadPairResponse(*reply);
  if (!pairing) return Fail(cloud::kUnreadablePrefix + pairing.error());

  auto db = db::OpenWithSchema(app);
  if (!db) return Fail(db.error());
  if (Status s = PrepareVenueChange(*db, pairing->venue.id); !s) return Fail(s.error());
  if (Status s = StoreDeviceToken(app.secrets, pairing->device_token); !s) return Fail(s.error());
  const std::pair<std::string_view, const std::string*> keys[] = {
      {meta::kVenueId, &pairing->venue.id},
      {meta::kVenueName, &pairing->venue.name},
      {meta::kRegisterId, &pairing->register_.id},
      {meta::kRegisterName, &pairing->register_.name},
      {meta::kLocationName, &pairing->location.name},
  };
  for (const auto& [key, value] : keys)
    if (Status s = db::MetaSet(*db, key, *value); !s) return Fail(s.error());
  return pairing->venue.name;
}

Result<SyncSummary> SyncNow(App& app) {
  std::string path = kPullPath;
  std::string token;
  {
    auto db = db::OpenWithSchema(app);
    if (!db) return Fail(db.error());
    auto t = TokenOrNotPaired(*db, app);
    if (!t) return Fail(t.error());
    token = *t;
    // A cursor that cannot be read costs a whole pull, never the pull itself.
    auto cursor = db::MetaRead(*db, meta::kPullCursor);
    if (!cursor)
      std::fprintf(stderr, "Cloud: Pull-Cursor nicht gelesen: %s\n", cursor.error().c_str());
    else if (*cursor && !(*cursor)->empty())
      path += "?cursor=" + EncodeCursor(**cursor);
  }
  auto reply = cloud::SendWithToken(cloud::Method::kGet, path, token, std::nullopt,
                                    "Sync fehlgeschlagen (HTTP {})");
  if (!reply) return Fail(reply.error());

  auto db = db::OpenDb(app);
  if (!db) return Fail(db.error());
  auto summary = ApplyPull(*db, *reply);
  if (!summary) return Fail(summary.error());
  if (!summary->cursor.empty())
    if (Status s = db::MetaSet(*db, meta::kPullCursor, summary->cursor); !s) return Fail(s.error());
  if (Status s = db::MetaSet(*db, meta::kLastPull, platform::LocalNowWithOffset()); !s)
    return Fail(s.error());
  return summary;
}

Result<int64_t> PushPending(App& app) {
  std::vector<Record> records;
  std::vector<Collected> collected;
  std::string token;
  {
    auto db = db::OpenWithSchema(app);
    if (!db) return Fail(db.error());
    auto master = CollectDirty(*db);
    if (!master) return Fail(master.error());
    auto orders = UnsyncedOrders(*db);
    if (!orders) return Fail(orders.error());
    auto shifts = UnsyncedShiftRows(*db);
    if (!shifts) return Fail(shifts.error());
    auto t = TokenOrNotPaired(*db, app);
    if (!t) return Fail(t.error());
    token = *t;
    records = std::move(master->records);
    collected = std::move(master->collected);
    for (auto* part : {&*orders, &*shifts})
      records.insert(records.end(), std::make_move_iterator(part->begin()),
                     std::make_move_iterator(part->end()));
  }
  if (records.empty()) return int64_t{0};

  auto reply = cloud::PostTextWithToken(kPushPath, token, PushBody(records),
                                        "Upload fehlgeschlagen (HTTP {})");
  if (!reply) return Fail(reply.error());
  std::vector<std::string> acked = AckedIds(*reply);

  auto db = db::OpenDb(app);
  if (!db) return Fail(db.error());
  // One transaction for all marks: a commit per row would cost a disk sync per row. What
  // was marked before a failing order update is still committed.
  auto tx = sql::Tx::BeginImmediate(*db);
  if (!tx) return Fail(tx.error());
  Status marked = MarkOrdersSynced(*db, acked);
  if (marked) {
    MarkShiftsAndCashSynced(*db, acked);
    ClearDirty(*db, acked, collected);
  }
  Status committed = tx->Commit();
  if (!marked) return Fail(marked.error());
  if (!committed) return Fail(committed.error());
  return static_cast<int64_t>(acked.size());
}

Status Unpair(App& app) {
  auto db = db::OpenWithSchema(app);
  if (!db) return Fail(db.error());
  // A count that fails must not read as "nothing waits": unsent bookings would be lost.
  auto pending = StrictUnsyncedBookings(*db);
  if (!pending) return Fail(pending.error());
  if (*pending > 0) return Fail(PendingRefusal(*pending));
  // Only what came from the cloud and is unchanged goes: rows made here stay even after
  // an upload cleared their `dirty`. Customers made here stay with their points; every
  // other customer goes, edited or not.
  if (Status s =
          db->Exec("DELETE FROM items WHERE dirty = 0 AND made_here IS NOT 1;"
                   "DELETE FROM categories WHERE dirty = 0 AND made_here IS NOT 1 AND id NOT IN "
                   "(SELECT DISTINCT category_id FROM items WHERE category_id IS NOT NULL);"
                   "DELETE FROM staff WHERE dirty = 0 AND made_here IS NOT 1;"
                   "DELETE FROM customers WHERE made_here IS NOT 1;"
                   "DELETE FROM discounts;"
                   "DELETE FROM config;"
                   "DELETE FROM locations;"
                   "DELETE FROM registers;"
                   "DELETE FROM sync_tombstones;");
      !s)
    return s;
  DeleteDeviceToken(app.secrets);
  for (std::string_view key :
       {std::string_view(meta::kDeviceToken), std::string_view(meta::kVenueId),
        std::string_view(meta::kRegisterId), std::string_view(meta::kPullCursor),
        std::string_view(meta::kLastPull), std::string_view(meta::kLocationName)})
    if (Status s = db::MetaDel(*db, key); !s) return s;
  auto items = master::CountLocalItems(*db);
  if (items && *items > 0) return db::MetaSet(*db, meta::kStandalone, "1");
  for (std::string_view key :
       {std::string_view(meta::kStandalone), std::string_view(meta::kVenueName),
        std::string_view(meta::kRegisterName), std::string_view(meta::kReceiptPrefix)})
    if (Status s = db::MetaDel(*db, key); !s) return s;
  return Ok();
}

}  // namespace wk::sync
