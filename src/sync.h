// Cloud pairing state: the device token in the credential store.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/secret_store.h"
#include "result.h"
#include "sql.h"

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

}  // namespace wk::sync
