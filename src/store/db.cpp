#include "store/db.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <set>

#include "platform/data_dir.h"
#include "platform/files.h"
#include "store/log_keeper.h"
#include "store/schema.h"

namespace wk::db {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                           SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;

// Column names from a stored CREATE TABLE text: the first word of every top-level
// definition (ALTER TABLE ADD COLUMN appends its definition to that text).
std::set<std::string> ColumnsOf(const std::string& create) {
  std::set<std::string> out;
  size_t open = create.find('(');
  if (open == std::string::npos) return out;
  int depth = 0;
  bool at_start = true;
  std::string word;
  bool in_word = false;
  auto finish = [&] {
    static const std::set<std::string> kNotColumns = {"PRIMARY", "UNIQUE", "CHECK", "FOREIGN",
                                                      "CONSTRAINT"};
    if (!word.empty() && !kNotColumns.count(word)) out.insert(word);
    word.clear();
    in_word = false;
    at_start = false;
  };
  for (size_t i = open + 1; i < create.size(); ++i) {
    char c = create[i];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (depth == 0 && c == ',') {
      if (in_word) finish();
      at_start = true;
      continue;
    }
    if (!at_start) continue;
    bool ident = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    if (ident) {
      word.push_back(c);
      in_word = true;
    } else if (c == '"' || c == '`' || c == '[' || c == ']') {
      continue;
    } else if (in_word) {
      finish();
    }
  }
  if (in_word) finish();
  return out;
}

// True when every table, index and later column exists already. One read of the
// stored schema: cheap enough for the step that runs on every command.
bool UpToDate(sql::Db& db) {
  auto stmt = sql::Query(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  if (!stmt) return false;
  std::set<std::string> names;
  std::map<std::string, std::set<std::string>> columns;
  Status read = sql::EachRow(*stmt, [&](const sql::Stmt& r) {
    std::string name = r.Text(1);
    if (r.Text(0) == "table") columns[name] = ColumnsOf(r.Text(2));
    names.insert(std::move(name));
  });
  if (!read) return false;
  for (auto object : kSchemaObjects)
    if (!names.count(std::string(object))) return false;
  for (const auto& m : kMigrations) {
    auto it = columns.find(std::string(m.table));
    if (it == columns.end() || !it->second.count(std::string(m.column))) return false;
  }
  return true;
}

// Whether a table has a column of that name; names that are no text are passed over.
Result<bool> HasColumn(sql::Db& db, std::string_view table, std::string_view column) {
  auto stmt = sql::Query(db, "PRAGMA table_info(" + std::string(table) + ")");
  if (!stmt) return Fail(stmt.error());
  bool found = false;
  Status read = sql::EachRow(*stmt, [&](const sql::Stmt& r) {
    if (r.IsText(1) && r.Text(1) == column) found = true;
  });
  if (!read) return Fail(read.error());
  return found;
}

}  // namespace

Result<std::string> DbPath(const App& app) {
  auto dir = platform::AppDataDir(app.identifier);
  if (!dir) return Fail("Kein App-Datenordner: " + dir.error());
  if (Status s = platform::CreateDirs(*dir); !s) return Fail("Ordner nicht anlegbar: " + s.error());
  return *dir + "/" + kDbFileName;
}

Result<sql::Db> OpenDbAt(const std::string& path) {
  auto db = sql::Db::Open(path, kOpenFlags);
  if (!db) return Fail("DB nicht öffenbar: " + db.error());
  sqlite3_busy_timeout(db->raw(), 5000);
  auto mode = sql::Query(*db, "PRAGMA journal_mode = WAL");
  if (!mode) return Fail("WAL fehlgeschlagen: " + mode.error());
  auto row = mode->Step();
  if (!row) return Fail("WAL fehlgeschlagen: " + row.error());
  if (!*row || mode->Text(0) != "wal")
    return Fail("WAL fehlgeschlagen: Journal-Modus bleibt " + (*row ? mode->Text(0) : "unbekannt"));
  // Durability is set here rather than left to the library's build default: a booking
  // that was answered must survive a power cut.
  (void)db->Exec("PRAGMA synchronous = FULL");
  (void)db->Exec("PRAGMA foreign_keys = ON");
  return db;
}

void LogKeeper::OpenAt(const std::string& path) {
  Close();
  if (path.empty()) return;
  auto db = OpenDbAt(path);
  // The read opens the log and its index, which this connection then holds.
  if (!db || !sql::QueryInt(*db, "SELECT COUNT(*) FROM sqlite_master")) return;
  db_ = std::move(*db);
}

void LogKeeper::Open(const App& app) {
  auto path = DbPath(app);
  OpenAt(path ? *path : std::string());
}

Result<sql::Db> OpenDb(const App& app) {
  auto path = DbPath(app);
  if (!path) return Fail(path.error());
  return OpenDbAt(*path);
}

namespace {

Result<sql::Db> WithSchema(Result<sql::Db> db) {
  if (!db) return Fail(db.error());
  if (Status s = InitDb(*db); !s) return Fail(s.error());
  return db;
}

}  // namespace

Result<sql::Db> OpenWithSchema(const App& app) { return WithSchema(OpenDb(app)); }

Result<sql::Db> OpenWithSchema(const std::string& path) { return WithSchema(OpenDbAt(path)); }

Status AddColumnIfMissing(sql::Db& db, std::string_view table, std::string_view column,
                          std::string_view declaration) {
  auto has = HasColumn(db, table, column);
  if (!has) return Fail(has.error());
  if (*has) return Ok();
  std::string alter = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) +
                      " " + std::string(declaration);
  if (Status s = db.Exec(alter); !s) {
    // Another connection may have added it a moment ago.
    auto again = HasColumn(db, table, column);
    if (again && *again) return Ok();
    return Fail("Spalte " + std::string(table) + "." + std::string(column) +
                " nicht anlegbar: " + s.error());
  }
  return Ok();
}

Status InitDb(sql::Db& db) {
  // An up-to-date database (the normal case, on every command) costs two reads.
  if (UpToDate(db)) return Ok();

  if (Status s = db.Exec(kSchemaScript); !s) return Fail("Migration fehlgeschlagen: " + s.error());
  bool mark_recipes = false;
  for (int i = 0; i < static_cast<int>(std::size(kMigrations)); ++i) {
    if (i == kRecipeCheckBefore) {
      auto n = sql::QueryInt(
          db, "SELECT COUNT(*) FROM pragma_table_info('recipe_items') WHERE name = 'dirty'");
      mark_recipes = !n || *n == 0;
    }
    const auto& m = kMigrations[i];
    if (Status s = AddColumnIfMissing(db, m.table, m.column, m.declaration); !s) return s;
  }
  // Recipe lines from before they took part in the sync go out with the next push.
  if (mark_recipes) (void)db.Exec("UPDATE recipe_items SET dirty = 1");
  if (Status s = db.Exec(kIndexScript); !s) {
    // A database that already holds two cancellations of one receipt keeps working;
    // the cancellation still checks inside its transaction.
    auto doubled = sql::QueryInt(
        db,
        "SELECT COUNT(*) FROM (SELECT storno_of FROM orders WHERE storno_of IS NOT NULL "
        "GROUP BY storno_of HAVING COUNT(*) > 1)");
    if (!doubled || *doubled == 0) return Fail("Migration fehlgeschlagen: " + s.error());
  }
  return Ok();
}

std::optional<std::string> HeaderDamage(const std::string& path) {
  // The header is the first 100 bytes; a missing or unreadable file is the engine's to judge.
  auto head = platform::ReadRegularFile(path, 99);
  if (!head) return std::nullopt;
  const std::string damaged = std::string(sql::kDamagedText) + " (file is not a database)";
  if (head->empty()) {
    // The engine would delete a log beside an empty file and start a new database.
    auto log = platform::ReadRegularFile(path + "-wal", 0);
    if (log && !log->empty())
      return std::string(sql::kDamagedText) + " (leere Datenbankdatei neben ihrem Protokoll)";
    return std::nullopt;
  }
  // The checks the engine makes before it reads a page, on the bytes it would read (a short
  // file reads as if filled with zeros, which no check passes).
  if (head->size() < 100) return damaged;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>((*head)[i]); };
  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
  if (head->compare(0, sizeof kMagic, std::string_view(kMagic, sizeof kMagic)) != 0) return damaged;
  uint32_t page_size = (byte(16) << 8) | byte(17);
  if (page_size == 1) page_size = 65536;
  if (page_size <= 256 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return damaged;
  if (byte(19) > 2) return damaged;  // the read version
  if (page_size - byte(20) < 480) return damaged;
  if (byte(21) != 64 || byte(22) != 32 || byte(23) != 32) return damaged;
  return std::nullopt;
}

std::string FileName(sql::Db& db) {
  const char* name = sqlite3_db_filename(db.raw(), "main");
  return name ? name : "";
}

}  // namespace wk::db
