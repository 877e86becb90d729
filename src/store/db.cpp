#include "store/db.h"

#include <sqlite3.h>

#include <cctype>
#include <map>
#include <set>

#include "base/text.h"
#include "platform/data_dir.h"
#include "platform/files.h"
#include "store/schema.h"

namespace wk::db {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                           SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
// User-chosen backup paths are never read as URIs, so "file:..." cannot change flags or VFS.
constexpr int kUserFileFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
// SQLite may be built to read every name beginning with "file:" as a URI, whatever the
// flags say. A path that begins with "/" or "./" is never read that way.
std::string PlainFileName(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return "./" + path;
}

// A backup or restore waits this long at most for other connections' locks.
constexpr int kCopyMaxWaitMs = 10000;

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

std::optional<std::string> MetaGet(sql::Db& db, std::string_view key) {
  auto value = sql::QueryOptText(db, "SELECT value FROM sync_meta WHERE key = ?1", key);
  return value ? *value : std::nullopt;
}

Status MetaSet(sql::Db& db, std::string_view key, std::string_view value) {
  Status s = sql::Run(db,
                      "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      key, value);
  if (!s) return Fail("meta_set fehlgeschlagen: " + s.error());
  return Ok();
}

Status MetaDel(sql::Db& db, std::string_view key) {
  if (Status s = sql::Run(db, "DELETE FROM sync_meta WHERE key = ?1", key); !s)
    return Fail("meta_del fehlgeschlagen: " + s.error());
  return Ok();
}

bool ReadFlag(sql::Db& db, meta::Flag flag) {
  auto value = MetaGet(db, flag);
  return flag.default_on ? value != "0" : value == "1";
}

std::optional<int64_t> ReadNumber(sql::Db& db, meta::Number key) {
  auto v = MetaGet(db, key);
  if (!v) return std::nullopt;
  return ParseCounter(*v);
}

std::string ReadText(sql::Db& db, meta::Text key) {
  return MetaGet(db, key).value_or(std::string(key.missing));
}

int ReceiptWidthMm(sql::Db& db) { return MetaGet(db, meta::kReceiptWidth) == "58" ? 58 : 80; }

std::string FileName(sql::Db& db) {
  const char* name = sqlite3_db_filename(db.raw(), "main");
  return name ? name : "";
}

namespace {

// Copies the live database into the file at `target` (which exists and is empty); the
// connection on it is closed again before this returns.
Status CopyInto(sql::Db& live, const std::string& target) {
  auto to = sql::Db::Open(PlainFileName(target), kUserFileFlags);
  if (!to) return Fail("Zieldatei nicht anlegbar: " + to.error());
  auto out = sql::CopyDatabase(live, *to, kCopyMaxWaitMs);
  if (!out.started) return Fail(*out.error);
  if (out.error) return Fail("Sicherung fehlgeschlagen: " + *out.error);
  return Ok();
}

Status SetRollbackJournal(const std::string& path) {
  auto db = sql::Db::Open(PlainFileName(path), kUserFileFlags);
  if (!db) return Fail(db.error());
  auto mode = sql::QueryOptText(*db, "PRAGMA journal_mode = DELETE");
  if (!mode) return Fail(mode.error());
  if (*mode != "delete") return Fail("Journal-Modus bleibt " + mode->value_or("unbekannt"));
  return Ok();
}

void RemoveWithSideFiles(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) platform::RemoveFile(path + suffix);
}

}  // namespace

Result<std::string> WriteBackup(sql::Db& live, const std::string& path) {
  if (Status s = platform::CheckWriteTarget(path, FileName(live)); !s)
    return Fail("Zieldatei nicht anlegbar: " + s.error());
  // The copy goes into a new file next to the target, which replaces the target only
  // when it is complete: a failed or killed backup never leaves half a file behind.
  auto temp = platform::CreateSiblingTempFile(path);
  if (!temp) return Fail("Zieldatei nicht anlegbar: " + temp.error());
  if (Status s = CopyInto(live, *temp); !s) {
    RemoveWithSideFiles(*temp);
    return Fail(s.error());
  }
  // The copy carries the live database's WAL flag; a backup is one self-contained file,
  // readable where no -wal and -shm files can be made beside it.
  if (Status s = SetRollbackJournal(*temp); !s) {
    RemoveWithSideFiles(*temp);
    return Fail("Sicherung fehlgeschlagen: " + s.error());
  }
  if (Status s = platform::ReplaceWith(*temp, path); !s) {
    RemoveWithSideFiles(*temp);
    return Fail("Sicherung fehlgeschlagen: " + s.error());
  }
  return "Sicherung gespeichert: " + path;
}

namespace {

constexpr char kNotABackup[] = "Das ist keine Wenu-Kasse-Sicherung.";
constexpr char kDamagedPrefix[] = "Sicherung beschädigt: ";

// A failed read of the copy: a file that is no database is no backup; any other failure
// is damage, told in the engine's own words (the backup's fault, not the live data's).
std::string CopyReadFailure(sql::Db& copy) {
  if ((sqlite3_errcode(copy.raw()) & 0xff) == SQLITE_NOTADB) return kNotABackup;
  return kDamagedPrefix + std::string(sqlite3_errmsg(copy.raw()));
}

// `PRAGMA integrity_check` answers "ok", or its findings, the first of them first.
Status CheckIntact(sql::Db& copy) {
  auto stmt = sql::Query(copy, "PRAGMA integrity_check");
  if (!stmt) return Fail(CopyReadFailure(copy));
  auto row = stmt->Step();
  if (!row) return Fail(CopyReadFailure(copy));
  std::string found = *row ? stmt->Text(0) : "";
  if (found == "ok") return Ok();
  // The findings may start with a heading naming the schema; the first finding follows.
  size_t at = 0;
  if (found.rfind("*** ", 0) == 0 && found.find('\n') != std::string::npos)
    at = found.find('\n') + 1;
  return Fail(kDamagedPrefix + found.substr(at, found.find('\n', at) - at));
}

// Table -> column -> whether an insert must give it a value (NOT NULL without default).
using TableColumns = std::map<std::string, std::map<std::string, bool>>;

Result<TableColumns> ReadTableColumns(sql::Db& db) {
  auto stmt = sql::Query(db,
                         "SELECT m.name, p.name, p.\"notnull\" = 1 AND p.dflt_value IS NULL "
                         "FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
                         "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'");
  if (!stmt) return Fail(stmt.error());
  TableColumns out;
  Status read =
      sql::EachRow(*stmt, [&](const sql::Stmt& r) { out[r.Text(0)][r.Text(1)] = r.Int(2) == 1; });
  if (!read) return Fail(read.error());
  return out;
}

// The register can write every row of the copy: each of its own columns exists, and no
// column it does not know demands a value.
Result<bool> WritableByThisRegister(sql::Db& copy) {
  auto fresh = sql::Db::Open(":memory:", kUserFileFlags);
  if (!fresh) return Fail(fresh.error());
  if (Status s = InitDb(*fresh); !s) return Fail(s.error());
  auto ours = ReadTableColumns(*fresh);
  if (!ours) return Fail(ours.error());
  auto theirs = ReadTableColumns(copy);
  if (!theirs) return Fail(theirs.error());
  for (const auto& [table, columns] : *ours) {
    auto it = theirs->find(table);
    for (const auto& column : columns)
      if (it == theirs->end() || !it->second.count(column.first)) return false;
  }
  for (const auto& [table, columns] : *theirs) {
    auto it = ours->find(table);
    for (const auto& [name, required] : columns)
      if (required && (it == ours->end() || !it->second.count(name))) return false;
  }
  return true;
}

// Checks the copy and, when it passes, copies it over the live database.
Result<std::string> RestoreCheckedCopy(sql::Db& live, const std::string& temp) {
  auto copy = sql::Db::Open(PlainFileName(temp), kUserFileFlags);
  if (!copy) return Fail(kNotABackup);
  // Its journal stays a file of its own in the data folder, whatever the backup's header
  // asks for; on a file that is no database this fails, and the check below tells.
  (void)copy->Exec("PRAGMA journal_mode = DELETE");
  if (Status s = CheckIntact(*copy); !s) return Fail(s.error());
  auto n = sql::QueryInt(*copy,
                         "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                         "AND name IN ('orders', 'sync_meta')");
  if (!n || *n < 2) return Fail(kNotABackup);
  if (Status s = InitDb(*copy); !s) return Fail(kNotABackup);
  auto writable = WritableByThisRegister(*copy);
  if (!writable) return Fail("Wiederherstellung fehlgeschlagen: " + writable.error());
  if (!*writable) return Fail("Die Sicherung stammt von einer neueren Version der Kasse.");
  auto out = sql::CopyDatabase(*copy, live, kCopyMaxWaitMs);
  if (!out.started) return Fail(*out.error);
  if (out.error) return Fail("Wiederherstellung fehlgeschlagen: " + *out.error);
  return std::string("Sicherung wiederhergestellt.");
}

}  // namespace

Result<std::string> RestoreBackup(sql::Db& live, const std::string& path) {
  // SQLite's open would wait for ever on a FIFO: only a regular file gets that far.
  if (Status s = platform::CheckRegularFile(path); !s)
    return Fail("Sicherung nicht lesbar: " + s.error());
  // Every check runs on a copy of the bytes in the data folder: the user's file is only
  // read (so a read-only medium works and nothing appears beside it), and the live data
  // is replaced only by a copy that passed.
  auto temp = platform::CopyToSiblingTemp(path, FileName(live));
  if (!temp) return Fail("Sicherung nicht lesbar: " + temp.error());
  auto restored = RestoreCheckedCopy(live, *temp);
  RemoveWithSideFiles(*temp);
  return restored;
}

}  // namespace wk::db
