// The database file: connection, schema step, settings store (backup and restore: backup.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app.h"
#include "base/result.h"
#include "store/meta_keys.h"
#include "store/sql.h"

namespace wk::db {

inline constexpr char kDbFileName[] = "wenukasse.sqlite";

// Full path of the database file; creates the application's folder.
Result<std::string> DbPath(const App& app);
// A new connection in WAL mode with foreign keys on and a 5-second busy wait.
Result<sql::Db> OpenDb(const App& app);
// Opens the file at `path` the way OpenDb does (used by tests and tools).
Result<sql::Db> OpenDbAt(const std::string& path);
// The schema step: creates what is missing and adds the later columns.
Status InitDb(sql::Db& db);
// The frame every command opens its data through: a connection after the schema step.
Result<sql::Db> OpenWithSchema(const App& app);
// The same for the file at `path` (tests and tools).
Result<sql::Db> OpenWithSchema(const std::string& path);
// Adds one column unless a column of that name exists.
Status AddColumnIfMissing(sql::Db& db, std::string_view table, std::string_view column,
                          std::string_view declaration);

// Settings store (`sync_meta`); the keys and their reading rules are in meta_keys.h.
// Reads never fail: an error reads as no value.
std::optional<std::string> MetaGet(sql::Db& db, std::string_view key);
Status MetaSet(sql::Db& db, std::string_view key, std::string_view value);
Status MetaDel(sql::Db& db, std::string_view key);
// A flag by its rule (default on: on unless exactly "0"; otherwise on only for "1").
bool ReadFlag(sql::Db& db, meta::Flag flag);
// A stored number by the counters' rule (optional sign, digits, 64 bits); none when
// missing or not such a number.
std::optional<int64_t> ReadNumber(sql::Db& db, meta::Number key);
// A text setting, or the key's `missing` value when not set.
std::string ReadText(sql::Db& db, meta::Text key);
// `receipt_width`: 58 for exactly "58", else 80.
int ReceiptWidthMm(sql::Db& db);

// The file behind a connection's main database; empty for a temporary one.
std::string FileName(sql::Db& db);

}  // namespace wk::db
