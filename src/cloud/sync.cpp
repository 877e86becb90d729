#include "cloud/sync.h"

#include <initializer_list>

#include "store/meta_keys.h"
#include "store/settings.h"

namespace wk::sync {
namespace {

enum class Presence { kPresent, kAbsent, kUnknown };

// Whether a setting is there; a failed read is unknown, never absent.
Presence RowPresence(sql::Db& db, std::string_view key, std::string* value) {
  auto read = db::MetaRead(db, key);
  if (!read) return Presence::kUnknown;
  if (!*read) return Presence::kAbsent;
  if (value) *value = **read;
  return Presence::kPresent;
}

constexpr std::initializer_list<const char*> kBookingCounts = {
    "SELECT COUNT(*) FROM orders WHERE synced = 0",
    "SELECT COUNT(*) FROM shifts WHERE synced = 0 AND closed_at IS NOT NULL",
    "SELECT COUNT(*) FROM cash_movements WHERE synced = 0"};
constexpr std::initializer_list<const char*> kDirtyCounts = {
    "SELECT COUNT(*) FROM categories WHERE dirty = 1",
    "SELECT COUNT(*) FROM items WHERE dirty = 1",
    "SELECT COUNT(*) FROM staff WHERE dirty = 1",
    "SELECT COUNT(*) FROM customers WHERE dirty = 1",
    "SELECT COUNT(*) FROM ingredients WHERE dirty = 1",
    "SELECT COUNT(*) FROM recipe_items WHERE dirty = 1",
    "SELECT COUNT(*) FROM sync_tombstones"};

// The sum of several counts, each 0 when it fails.
int64_t CountEach(sql::Db& db, std::initializer_list<const char*> queries) {
  int64_t sum = 0;
  for (const char* q : queries) sum += sql::QueryInt(db, q).value_or(0);
  return sum;
}

// The sum of several counts; the first failure is the answer.
Result<int64_t> CountAll(sql::Db& db, std::initializer_list<const char*> queries) {
  int64_t sum = 0;
  for (const char* q : queries) {
    auto n = sql::QueryInt(db, q);
    if (!n) return Fail(n.error());
    sum += *n;
  }
  return sum;
}

// A row that cannot be deleted now is found and deleted again on the next load.
void DeleteRow(sql::Db& db, std::string_view key) { (void)db::MetaDel(db, key); }

}  // namespace

std::optional<std::string> LoadDeviceToken(sql::Db& db, platform::SecretStore* store) {
  Presence venue = RowPresence(db, meta::kVenueId, nullptr);
  if (store) {
    auto secret = store->Load(kTokenService, kTokenAccount);
    if (secret && *secret && !(*secret)->empty()) {
      if (venue == Presence::kPresent) return **secret;
      // A read error must not unpair the register: only a definite "no venue" deletes.
      if (venue == Presence::kAbsent) DeleteDeviceToken(store);
      return std::nullopt;
    }
  }
  std::string legacy;
  if (RowPresence(db, meta::kDeviceToken, &legacy) != Presence::kPresent) return std::nullopt;
  if (venue == Presence::kAbsent) {
    DeleteRow(db, meta::kDeviceToken);
    return std::nullopt;
  }
  if (venue == Presence::kUnknown) return std::nullopt;
  // Kept in the row until the credential store has it, so the move is tried again.
  if (StoreDeviceToken(store, legacy)) DeleteRow(db, meta::kDeviceToken);
  return legacy;
}

Status StoreDeviceToken(platform::SecretStore* store, const std::string& token) {
  if (!store) return Fail("Token nicht speicherbar: kein Schlüsselbund verfügbar");
  if (Status s = store->Store(kTokenService, kTokenAccount, token); !s)
    return Fail("Token nicht speicherbar: " + s.error());
  return Ok();
}

void DeleteDeviceToken(platform::SecretStore* store) {
  if (store) (void)store->Remove(kTokenService, kTokenAccount);
}

int64_t UnsyncedShiftCounts(sql::Db& db) {
  return CountEach(db, {"SELECT COUNT(*) FROM shifts WHERE synced = 0 AND closed_at IS NOT NULL",
                        "SELECT COUNT(*) FROM cash_movements WHERE synced = 0"});
}

int64_t DirtyCounts(sql::Db& db) { return CountEach(db, kDirtyCounts); }

Result<int64_t> StrictUnsyncedBookings(sql::Db& db) { return CountAll(db, kBookingCounts); }

Result<int64_t> StrictDirtyCounts(sql::Db& db) { return CountAll(db, kDirtyCounts); }

std::string PendingRefusal(int64_t n) {
  return std::to_string(n) +
         " Buchung(en) sind noch nicht übertragen. Bitte zuerst synchronisieren — sonst "
         "gehen diese Umsätze verloren.";
}

}  // namespace wk::sync
