// Cloud sync and pairing: the device token in the credential store, pairing, the pull of
// master data, the outbox of local changes and bookings, the push and unpairing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app.h"
#include "base/json_fwd.h"
#include "base/result.h"
#include "platform/secret_store.h"
#include "store/sql.h"

namespace wk::sync {

inline constexpr char kTokenService[] = "Wenu Kasse";
inline constexpr char kTokenAccount[] = "device_token";

// The device token when the register is paired (venue set and a token held); else none.
// Tidies on the way: a token without a venue is removed, a token from the older database
// layout moves into the credential store. Never fails.
std::optional<std::string> LoadDeviceToken(sql::Db& db, platform::SecretStore* store);
// Stores or replaces the token.
Status StoreDeviceToken(platform::SecretStore* store, const std::string& token);
// Removes the token; every failure is ignored.
void DeleteDeviceToken(platform::SecretStore* store);

// Closed shifts plus cash movements that wait for the upload; a failed count is 0.
int64_t UnsyncedShiftCounts(sql::Db& db);
// Locally changed master-data rows plus recorded deletions; a failed count is 0.
int64_t DirtyCounts(sql::Db& db);
// Orders, closed shifts and cash movements that wait for the upload, or the database's
// message: where a wrong 0 would let bookings be lost.
Result<int64_t> StrictUnsyncedBookings(sql::Db& db);
// DirtyCounts, or the database's message.
Result<int64_t> StrictDirtyCounts(sql::Db& db);

// ---- Push records (cloud/outbox.cpp) ----

// One record of the push as the JSON text that goes out: an object whose keys come in
// ascending order, nullable columns as explicit nulls, reals with a fraction. Written
// directly rather than built as a tree: the push sends up to hundreds of them at a time.
struct Record {
  std::string text;

  const std::string& dump() const { return text; }
  // One member read back from the text (null when missing); the push itself never does.
  nlohmann::json operator[](std::string_view key) const;
};

// What this push collected of one master row or deletion record, so that its
// acknowledgement clears exactly that state and nothing written since.
struct Collected {
  std::string entity;       // "category" ... "recipe"; for a deletion record its entity
  std::string client_uuid;  // the id the cloud acknowledges
  bool deletion = false;
  std::optional<std::string> stamp;  // `updated_at` of the row, `at` of the deletion record
};

struct MasterOutbox {
  std::vector<Record> records;
  std::vector<Collected> collected;
};

// Every marked master row and every deletion record as push records; unreadable rows are
// left out and stay marked. Fails only when a statement cannot be prepared.
Result<MasterOutbox> CollectDirty(sql::Db& db);
// Clears, for each acknowledged id that this push collected, that row's mark if the row
// is unchanged since (same `updated_at`) and that deletion record if it is unchanged
// (same time). Other ids clear nothing. Never fails.
void ClearDirty(sql::Db& db, const std::vector<std::string>& acked,
                const std::vector<Collected>& collected);
// Up to 100 pending orders, oldest first, each with its lines and payments; an order
// whose own row, a line or a payment cannot be read is left out and stays pending.
Result<std::vector<Record>> UnsyncedOrders(sql::Db& db);
// Up to 50 pending closed shifts, then up to 200 pending cash movements.
Result<std::vector<Record>> UnsyncedShiftRows(sql::Db& db);
// The push's request body: `{"records":[…]}` with the records in the given order.
std::string PushBody(const std::vector<Record>& records);
// Marks the acknowledged orders synced; stops at the first failing update.
Status MarkOrdersSynced(sql::Db& db, const std::vector<std::string>& ids);

// ---- Pull (cloud/pull.cpp) ----

struct SyncSummary {
  int64_t categories = 0, items = 0, customers = 0, staff = 0, discounts = 0, config = 0,
          locations = 0, registers = 0;
  bool full = false;
  std::string cursor;
};
Json ToJson(const SyncSummary& s);

// Applies one pull reply in one transaction: rows with local changes and rows deleted
// here stay as they are. Any failing statement rolls the whole reply back.
Result<SyncSummary> ApplyPull(sql::Db& db, const nlohmann::json& reply);
// The cursor for the query string: RFC 3986 unreserved bytes kept, others %XX.
std::string EncodeCursor(std::string_view cursor);

// ---- Commands (cloud/run.cpp): each opens its own connections ----

// "Wenu Kasse Desktop · linux"
inline constexpr char kDeviceInfo[] = "Wenu Kasse Desktop · linux";
// Pairs with the code; answers the venue name.
Result<std::string> Pair(App& app, std::string_view code);
// Pulls and applies the cloud's master data.
Result<SyncSummary> SyncNow(App& app);
// Uploads what waits; answers the number of acknowledged ids.
Result<int64_t> PushPending(App& app);
// Ends the pairing unless bookings wait for the upload.
Status Unpair(App& app);
// "{n} Buchung(en) sind noch nicht übertragen. …" (cloud/sync.cpp)
std::string PendingRefusal(int64_t n);

}  // namespace wk::sync
