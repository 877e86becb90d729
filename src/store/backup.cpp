#include "store/backup.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "base/text.h"
#include "platform/files.h"
#include "store/db.h"

namespace wk::db {
namespace {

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

// The files SQLite keeps beside a database file.
const std::vector<std::string> kSideFiles = {"-journal", "-wal", "-shm"};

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

}  // namespace

Result<std::string> WriteBackup(sql::Db& live, const std::string& path) {
  if (Status s = platform::CheckWriteTarget(path, FileName(live)); !s)
    return Fail("Zieldatei nicht anlegbar: " + s.error());
  // What killed backups to this folder left behind; those of running ones stay.
  platform::RemoveTempLeftovers(path, kSideFiles);
  // The copy goes into a new file next to the target, which replaces the target only
  // when it is complete: a failed or killed backup never leaves half a file behind. The
  // file is locked while the copy is made, so the next backup tells it from a leftover.
  auto temp = platform::CreateLockedTemp(path);
  if (!temp) return Fail("Zieldatei nicht anlegbar: " + temp.error());
  temp->RemoveWith(kSideFiles);
  if (Status s = CopyInto(live, temp->path()); !s) return Fail(s.error());
  // The copy carries the live database's WAL flag; a backup is one self-contained file,
  // readable where no -wal and -shm files can be made beside it.
  if (Status s = SetRollbackJournal(temp->path()); !s)
    return Fail("Sicherung fehlgeschlagen: " + s.error());
  if (Status s = platform::ReplaceWith(temp->path(), path); !s)
    return Fail("Sicherung fehlgeschlagen: " + s.error());
  return "Sicherung gespeichert: " + path;
}

namespace {

constexpr char kNotABackup[] = "Das ist keine Wenu-Kasse-Sicherung.";
constexpr char kDamagedPrefix[] = "Sicherung beschädigt: ";
constexpr char kFailedPrefix[] = "Wiederherstellung fehlgeschlagen: ";
constexpr char kWrittenMeanwhile[] =
    "Wiederherstellung abgebrochen: Während der Wiederherstellung wurde gebucht oder etwas "
    "gespeichert. Die Sicherung wurde nicht übernommen — bitte erneut versuchen.";

// A failed step on the copy. A file that is no database is no backup, a full disk is
// named as such, and anything else is damage, told in the engine's own words (the
// backup's fault, not the live data's).
std::string CopyFailure(sql::Db& copy) {
  int code = sqlite3_errcode(copy.raw()) & 0xff;
  if (code == SQLITE_NOTADB) return kNotABackup;
  if (code == SQLITE_FULL) return kFailedPrefix + copy.ErrorText();
  return kDamagedPrefix + std::string(sqlite3_errmsg(copy.raw()));
}

// `PRAGMA integrity_check` answers "ok", or its findings, the first of them first.
Status CheckIntact(sql::Db& copy) {
  auto stmt = sql::Query(copy, "PRAGMA integrity_check");
  if (!stmt) return Fail(CopyFailure(copy));
  auto row = stmt->Step();
  if (!row) return Fail(CopyFailure(copy));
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
Result<bool> WritableByThisRegister(sql::Db& copy, sql::Db& fresh) {
  auto ours = ReadTableColumns(fresh);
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

// ---- the schema of the copy against the register's own ----

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

// The tokens of an SQL text as the engine reads them: blanks and comments dropped, words
// in lower case (the engine reads keywords and names without regard to case), quoted
// names and literals as written.
std::vector<std::string> SqlTokens(std::string_view sql) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char c = static_cast<unsigned char>(sql[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : static_cast<char>(c);
      size_t end = i + 1;
      for (; end < sql.size(); ++end) {
        if (sql[end] != close) continue;
        // A doubled quote is one quote inside; brackets have no such escape.
        if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
          ++end;
          continue;
        }
        break;
      }
      end = std::min(end + 1, sql.size());
      out.emplace_back(sql.substr(i, end - i));
      i = end;
    } else if (IsWordByte(c)) {
      size_t end = i;
      while (end < sql.size() && IsWordByte(static_cast<unsigned char>(sql[end]))) ++end;
      out.push_back(AsciiLower(sql.substr(i, end - i)));
      i = end;
    } else {
      out.emplace_back(1, static_cast<char>(c));
      ++i;
    }
  }
  return out;
}

std::string Joined(std::vector<std::string>::const_iterator from,
                   std::vector<std::string>::const_iterator to) {
  std::string out;
  for (auto it = from; it != to; ++it) {
    if (!out.empty()) out += ' ';
    out += *it;
  }
  return out;
}

// The stored text of a schema object in a form where two texts the engine reads alike
// are equal. A table's definitions are compared as a set: columns added later by
// ALTER TABLE stand after the table's own constraints.
std::string CanonicalSql(std::string_view type, std::string_view sql) {
  std::vector<std::string> tokens = SqlTokens(sql);
  auto open = std::find(tokens.begin(), tokens.end(), "(");
  if (type != "table" || open == tokens.end()) return Joined(tokens.begin(), tokens.end());
  std::vector<std::string> parts;
  auto part_start = open + 1;
  auto close = tokens.end();
  int depth = 0;
  for (auto it = open + 1; it != tokens.end(); ++it) {
    if (*it == "(") ++depth;
    if (*it == ")" && depth-- == 0) {
      close = it;
      break;
    }
    if (*it == "," && depth == 0) {
      parts.push_back(Joined(part_start, it));
      part_start = it + 1;
    }
  }
  if (close == tokens.end()) return Joined(tokens.begin(), tokens.end());
  parts.push_back(Joined(part_start, close));
  std::sort(parts.begin(), parts.end());
  std::string out = Joined(tokens.begin(), open) + " (";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " , " : " ") + parts[i];
  return out + " ) " + Joined(close + 1, tokens.end());
}

// The engine's own objects: the indexes behind UNIQUE and PRIMARY KEY (which the table's
// text declares), the AUTOINCREMENT counters and the planner's statistics.
bool IsEngineObject(const std::string& type, const std::string& name, bool has_sql) {
  if (type == "index") return name.starts_with("sqlite_autoindex_") && !has_sql;
  if (type != "table") return false;
  return name == "sqlite_sequence" || name == "sqlite_stat1" || name == "sqlite_stat2" ||
         name == "sqlite_stat3" || name == "sqlite_stat4";
}

// Every object of a schema but the engine's own: type and lower-case name -> its text
// in canonical form.
using SchemaTexts = std::map<std::pair<std::string, std::string>, std::string>;

Result<SchemaTexts> ReadSchema(sql::Db& db) {
  auto stmt = sql::Query(db, "SELECT type, name, sql FROM sqlite_master");
  if (!stmt) return Fail(stmt.error());
  SchemaTexts out;
  bool unreadable = false;
  Status read = sql::EachRow(*stmt, [&](const sql::Stmt& r) {
    if (!r.IsText(0) || !r.IsText(1) || !r.IsOptText(2)) {
      unreadable = true;
      return;
    }
    std::string type = r.Text(0);
    std::string name = AsciiLower(r.Text(1));
    if (IsEngineObject(type, name, !r.IsNull(2))) return;
    out[{type, name}] = r.IsNull(2) ? "" : CanonicalSql(type, r.Text(2));
  });
  if (!read) return Fail(read.error());
  if (unreadable) return Fail(kNotABackup);
  return out;
}

// Every object of the copy is one of the register's own, by type and name and, with
// `texts`, by its definition as well. Objects of the register that the copy lacks are
// no fault: the schema step makes them, except the one index that a database holding two
// cancellations of one receipt goes without.
Result<bool> OnlyOwnObjects(sql::Db& copy, const SchemaTexts& ours, bool texts) {
  auto theirs = ReadSchema(copy);
  if (!theirs) return Fail(theirs.error());
  for (const auto& [key, text] : *theirs) {
    auto it = ours.find(key);
    if (it == ours.end() || (texts && it->second != text)) return false;
  }
  return true;
}

// Copies the chosen file and, where present, its log and journal byte for byte into a
// locked file in the data folder: opening the copy shows what opening the chosen file
// would show, and the chosen file is never opened by SQLite (which would leave files
// beside it, or fail on a read-only medium).
Result<platform::LockedTemp> CopyChosenFile(const std::string& path, const std::string& db_path) {
  auto temp = platform::CreateLockedTemp(db_path);
  if (!temp) return Fail(kFailedPrefix + temp.error());
  temp->RemoveWith(kSideFiles);
  // Nothing of an earlier owner of this name may be read as this copy's log or index.
  for (const auto& suffix : kSideFiles) platform::RemoveFile(temp->path() + suffix);
  for (const char* suffix : {"", "-wal", "-journal"}) {
    const std::string from = path + suffix;
    const std::string to = temp->path() + suffix;
    if (*suffix && !platform::Exists(from)) continue;
    int write_errno = 0;
    if (Status s = platform::CopyRegularFile(from, to, &write_errno); !s) {
      if (write_errno == 0) return Fail("Sicherung nicht lesbar: " + s.error());
      if (platform::IsDiskFull(write_errno))
        return Fail(kFailedPrefix + sql::DiskFullText(s.error()));
      return Fail(kFailedPrefix + s.error());
    }
  }
  return temp;
}

// Keeps other connections from writing to the live database while the chosen file is
// copied and checked, and tells afterwards whether any wrote before the restore's copy
// took the write lock over.
class WriteHold {
 public:
  // None when the live database cannot even be read: a restore must still repair it.
  static Result<std::optional<WriteHold>> Take(const std::string& db_path) {
    auto db = sql::Db::Open(db_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (!db) return std::optional<WriteHold>();
    sqlite3_busy_timeout(db->raw(), kBusyWaitMs);
    if (Status s = db->Exec("BEGIN IMMEDIATE"); !s) {
      int code = sqlite3_errcode(db->raw()) & 0xff;
      if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return Fail(s.error());
      return std::optional<WriteHold>();
    }
    auto version = sql::QueryInt(*db, "PRAGMA data_version");
    if (!version) return Fail(version.error());
    return std::optional<WriteHold>(WriteHold(std::move(*db), *version));
  }
  // Lets writers in again: the copy takes the write lock next.
  void Release() { (void)db_.Exec("ROLLBACK"); }
  // After Release: refuses when another connection has written since Take.
  Status CheckUnwritten() {
    auto version = sql::QueryInt(db_, "PRAGMA data_version");
    if (!version) return Fail(kFailedPrefix + version.error());
    if (*version != version_) return Fail(kWrittenMeanwhile);
    return Ok();
  }

 private:
  // As long as every other connection waits for a lock (the same as the live connection's).
  static constexpr int kBusyWaitMs = 5000;
  WriteHold(sql::Db db, int64_t version) : db_(std::move(db)), version_(version) {}
  sql::Db db_;
  int64_t version_ = 0;
};

// The failure of the schema step on the copy: a full disk, else no backup of this register.
std::string SchemaStepFailure(sql::Db& copy) {
  if ((sqlite3_errcode(copy.raw()) & 0xff) == SQLITE_FULL) return kFailedPrefix + copy.ErrorText();
  return kNotABackup;
}

// The engine copies into a database in WAL mode only from one of the same page size, and a
// backup's page size is its own: the checked copy is rebuilt with the live one's first.
Status TakeLivePageSize(sql::Db& copy, sql::Db& live) {
  auto want = sql::QueryInt(live, "PRAGMA page_size");
  if (!want) return Fail(want.error());
  auto have = sql::QueryInt(copy, "PRAGMA page_size");
  if (!have) return Fail(have.error());
  if (*have == *want) return Ok();
  return copy.Exec("PRAGMA page_size = " + std::to_string(*want) + "; VACUUM");
}

// Checks the copy and, when it passes, copies it over the live database.
Result<std::string> RestoreCheckedCopy(sql::Db& live, const std::string& temp,
                                       std::optional<WriteHold>& hold) {
  auto copy = sql::Db::Open(PlainFileName(temp), kUserFileFlags);
  if (!copy) return Fail(kNotABackup);
  // Its log goes into the file, and its journal stays a file of its own in the data
  // folder, whatever the backup's header asks for; on a file that is no database this
  // fails, and the check below tells.
  (void)copy->Exec("PRAGMA journal_mode = DELETE");
  if (Status s = CheckIntact(*copy); !s) return Fail(s.error());
  auto n = sql::QueryInt(*copy,
                         "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                         "AND name IN ('orders', 'sync_meta')");
  if (!n || *n < 2) return Fail(kNotABackup);

  auto fresh = sql::Db::Open(":memory:", kUserFileFlags);
  if (!fresh) return Fail(kFailedPrefix + fresh.error());
  if (Status s = InitDb(*fresh); !s) return Fail(kFailedPrefix + s.error());
  auto ours = ReadSchema(*fresh);
  if (!ours) return Fail(kFailedPrefix + ours.error());
  // Before the schema step runs on the copy: no trigger or view of the backup's own may
  // run during it, and nothing but the register's own tables and indexes is brought up
  // to date.
  auto known = OnlyOwnObjects(*copy, *ours, false);
  if (!known) return Fail(CopyFailure(*copy));
  if (!*known) return Fail(kNotABackup);
  if (Status s = InitDb(*copy); !s) return Fail(SchemaStepFailure(*copy));
  auto writable = WritableByThisRegister(*copy, *fresh);
  if (!writable) return Fail(kFailedPrefix + writable.error());
  if (!*writable) return Fail("Die Sicherung stammt von einer neueren Version der Kasse.");
  // Names are not enough: a table's constraints, an index's uniqueness or its columns
  // change what every booking does.
  auto own = OnlyOwnObjects(*copy, *ours, true);
  if (!own) return Fail(CopyFailure(*copy));
  if (!*own) return Fail(kNotABackup);
  if (Status s = TakeLivePageSize(*copy, live); !s) return Fail(kFailedPrefix + s.error());

  if (hold) hold->Release();
  auto out = sql::CopyDatabaseChecked(*copy, live, kCopyMaxWaitMs,
                                      [&] { return hold ? hold->CheckUnwritten() : Ok(); });
  if (!out.started) return Fail(*out.error);
  if (out.refused) return Fail(*out.refused);
  if (out.error) return Fail(kFailedPrefix + *out.error);
  return std::string("Sicherung wiederhergestellt.");
}

}  // namespace

Result<std::string> RestoreBackup(sql::Db& live, const std::string& path) {
  // SQLite's open would wait for ever on a FIFO: only a regular file gets that far.
  if (Status s = platform::CheckRegularFile(path); !s)
    return Fail("Sicherung nicht lesbar: " + s.error());
  const std::string db_path = FileName(live);
  // The live file under any name lags behind its log, which a copy of it would leave out:
  // the restore would throw away the latest bookings.
  if (Status s = platform::CheckNotLiveDatabase(path, db_path); !s)
    return Fail("Sicherung nicht lesbar: " + s.error());
  RemoveRestoreLeftovers(db_path);
  // From here to the copy's own write lock, a booking waits (and fails after the busy
  // wait) rather than being answered and then replaced by the backup's content.
  auto hold = WriteHold::Take(db_path);
  if (!hold) return Fail(kFailedPrefix + hold.error());
  // Every check runs on the copy in the data folder, and the live data is replaced only
  // by a copy that passed.
  auto temp = CopyChosenFile(path, db_path);
  if (!temp) return Fail(temp.error());
  return RestoreCheckedCopy(live, temp->path(), *hold);
}

namespace {

// The database file first, then the files beside it.
std::vector<std::string> WithSideFiles(const std::string& path) {
  std::vector<std::string> out = {path};
  for (const auto& suffix : kSideFiles) out.push_back(path + suffix);
  return out;
}

// Moves what exists of `from` and its side files to `to` and its side files; the side
// files go first, so that a new file at `from` never meets an old log. On failure what
// moved goes back.
Status MoveWithSideFiles(const std::string& from, const std::string& to) {
  std::vector<std::string> sources = WithSideFiles(from);
  std::vector<std::string> targets = WithSideFiles(to);
  std::vector<size_t> moved;
  for (size_t i = sources.size(); i-- > 0;) {
    if (!platform::Exists(sources[i])) continue;
    if (Status s = platform::MoveFile(sources[i], targets[i]); !s) {
      for (size_t j : moved) (void)platform::MoveFile(targets[j], sources[j]);
      return s;
    }
    moved.push_back(i);
  }
  return Ok();
}

// A name beside `db_path` that says the file is damaged, and that nothing has yet.
std::string DamagedName(const std::string& db_path, const std::string& stamp) {
  const std::string base = db_path + ".beschaedigt-" + stamp;
  std::string name = base;
  for (int n = 2;; ++n) {
    auto names = WithSideFiles(name);
    if (std::none_of(names.begin(), names.end(), platform::Exists)) return name;
    name = base + "-" + std::to_string(n);
  }
}

}  // namespace

Result<std::string> RestoreInsteadOfDamaged(const std::string& db_path, const std::string& path,
                                            const std::string& stamp) {
  // A path that cannot be a backup moves nothing.
  if (Status s = platform::CheckRegularFile(path); !s)
    return Fail("Sicherung nicht lesbar: " + s.error());
  if (Status s = platform::CheckNotLiveDatabase(path, db_path); !s)
    return Fail("Sicherung nicht lesbar: " + s.error());
  const std::string aside = DamagedName(db_path, stamp);
  if (Status s = MoveWithSideFiles(db_path, aside); !s)
    return Fail(kFailedPrefix + std::string("beschädigte Datenbank nicht verschiebbar: ") +
                s.error());
  Result<std::string> restored = [&]() -> Result<std::string> {
    auto fresh = OpenDbAt(db_path);
    if (!fresh) return Fail(kFailedPrefix + fresh.error());
    return RestoreBackup(*fresh, path);
  }();
  if (restored) return restored;
  // The new file holds nothing of value; the damaged one comes back as it was found.
  for (const auto& name : WithSideFiles(db_path)) platform::RemoveFile(name);
  (void)MoveWithSideFiles(aside, db_path);
  return restored;
}

void RemoveRestoreLeftovers(const std::string& db_path) {
  if (!db_path.empty()) platform::RemoveTempLeftovers(db_path, kSideFiles);
}

}  // namespace wk::db
