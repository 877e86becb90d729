// The settings store: one text value per key in `sync_meta`. The keys and their
// reading rules are in meta_keys.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/meta_keys.h"
#include "store/sql.h"

namespace wk::db {

// Reads never fail: an error reads as no value.
std::optional<std::string> MetaGet(sql::Db& db, std::string_view key);
// The strict read, for callers that must tell a failed read from no value: fails when the
// row cannot be read, none when there is no row.
Result<std::optional<std::string>> MetaRead(sql::Db& db, std::string_view key);
Status MetaSet(sql::Db& db, std::string_view key, std::string_view value);
Status MetaDel(sql::Db& db, std::string_view key);
// The same deletion failing with the database's message alone, for a caller that answers
// that message as it is.
Status MetaDelPlain(sql::Db& db, std::string_view key);
// A flag by its rule (default on: on unless exactly "0"; otherwise on only for "1").
bool ReadFlag(sql::Db& db, meta::Flag flag);
// A stored number by the counters' rule (optional sign, digits, 64 bits); none when
// missing or not such a number.
std::optional<int64_t> ReadNumber(sql::Db& db, meta::Number key);
// A text setting, or the key's `missing` value when not set.
std::string ReadText(sql::Db& db, meta::Text key);
// `receipt_width`: 58 for exactly "58", else 80.
int ReceiptWidthMm(sql::Db& db);

}  // namespace wk::db
