// The database file: connection and schema step (settings: settings.h; backup and restore:
// backup.h).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/app.h"
#include "base/result.h"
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

// Damage that the database file at `path` shows in its first bytes, found before the
// engine opens it (an open may roll back a journal, fold a log into the damaged file or
// remove a log it cannot use): the damage message, or none when the file is missing or
// new, or starts as a database file must.
std::optional<std::string> HeaderDamage(const std::string& path);

// The file behind a connection's main database; empty for a temporary one.
std::string FileName(sql::Db& db);

}  // namespace wk::db
