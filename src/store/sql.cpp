#include "store/sql.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace wk::sql {
namespace {

// The faults an owner can act on get a German sentence around the engine's own text; the
// callers put their fixed prefix in front ("Bon konnte nicht gebucht werden: ...").
std::string EngineText(int rc, const std::string& text) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return DiskFullText(text);
    case SQLITE_READONLY:
      return "Datenbank ist schreibgeschützt (" + text + ")";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // Another connection holds the write lock past the busy wait (a large restore does):
      // the till is not broken, the same step succeeds a moment later.
      return "Kasse beschäftigt — bitte gleich noch einmal versuchen (" + text + ")";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return std::string(kDamagedText) + " (" + text + ")";
    default:
      return text;
  }
}

}  // namespace

std::string DiskFullText(const std::string& cause) {
  return "Speicher voll — bitte Platz schaffen (" + cause + ")";
}

bool IsDamageText(std::string_view message) {
  return message.find(kDamagedText) != std::string_view::npos;
}

std::string DamageSentence(std::string_view message) {
  // The sentence and its cause end every message that carries them.
  size_t at = message.find(kDamagedText);
  if (at == std::string_view::npos) return std::string(message);
  return std::string(message.substr(at));
}

void Db::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Db> Db::Open(const std::string& path, int flags) {
  // Before SQLite's first use: its memory statistics take one process-wide lock in every
  // allocation of every connection, so a booking would wait, allocation after allocation,
  // for the kitchen display's reads, which run at a lower priority. Nothing reads them.
  static const bool kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)kNoMemoryStatistics;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Db db;
  db.handle_.reset(raw);
  if (rc != SQLITE_OK) {
    std::string cause = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return Fail(EngineText(rc, cause));
  }
  return db;
}

Status Db::Exec(std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(raw(), text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string cause = err ? err : sqlite3_errmsg(raw());
    sqlite3_free(err);
    return Fail(FailureText(rc, cause));
  }
  return Ok();
}

std::string Db::ErrorText() const {
  if (!raw()) return "no connection";
  return FailureText(sqlite3_extended_errcode(raw()), sqlite3_errmsg(raw()));
}

std::string Db::FailureText(int rc, const std::string& cause) const {
  std::string text = EngineText(rc, cause);
  if (!met_damage_ && IsDamageText(text)) met_damage_ = text;
  return text;
}
int64_t Db::LastInsertRowId() const { return sqlite3_last_insert_rowid(raw()); }
int Db::Changes() const { return sqlite3_changes(raw()); }

void Stmt::Finalizer::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

Result<Stmt> Stmt::Prepare(Db& db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db.raw(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    return Fail(db.ErrorText());
  }
  Stmt s;
  s.db_ = &db;
  s.stmt_.reset(raw);
  return s;
}

void Stmt::NoteBind(int rc) {
  if (rc != SQLITE_OK && !bind_error_) bind_error_ = db_->ErrorText();
}

Stmt& Stmt::Bind(int index, int64_t value) {
  NoteBind(sqlite3_bind_int64(stmt_.get(), index, value));
  return *this;
}
Stmt& Stmt::Bind(int index, double value) {
  NoteBind(sqlite3_bind_double(stmt_.get(), index, value));
  return *this;
}
Stmt& Stmt::Bind(int index, std::string_view value) {
  // An empty view may carry a null pointer, which SQLite would bind as NULL.
  const char* data = value.data() ? value.data() : "";
  NoteBind(
      sqlite3_bind_text64(stmt_.get(), index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Stmt& Stmt::BindNull(int index) {
  NoteBind(sqlite3_bind_null(stmt_.get(), index));
  return *this;
}
Stmt& Stmt::Bind(int index, const std::optional<std::string>& value) {
  return value ? Bind(index, std::string_view(*value)) : BindNull(index);
}
Stmt& Stmt::Bind(int index, const std::optional<int64_t>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}
Stmt& Stmt::Bind(int index, const std::optional<double>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

Result<bool> Stmt::Step() {
  if (bind_error_) return Fail(*bind_error_);
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Fail(db_->ErrorText());
}

Status Stmt::Run() {
  for (;;) {
    auto r = Step();
    if (!r) return Fail(r.error());
    if (!*r) return Ok();
  }
}

void Stmt::Reset() {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
  bind_error_.reset();
}

ColumnType Stmt::Type(int col) const {
  switch (sqlite3_column_type(stmt_.get(), col)) {
    case SQLITE_INTEGER:
      return ColumnType::kInteger;
    case SQLITE_FLOAT:
      return ColumnType::kReal;
    case SQLITE_TEXT:
      return ColumnType::kText;
    case SQLITE_BLOB:
      return ColumnType::kBlob;
    default:
      return ColumnType::kNull;
  }
}

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_.get(), col); }
double Stmt::Real(int col) const { return sqlite3_column_double(stmt_.get(), col); }

std::string Stmt::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_.get(), col);
  int n = sqlite3_column_bytes(stmt_.get(), col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string_view Stmt::TextView(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_.get(), col);
  int n = sqlite3_column_bytes(stmt_.get(), col);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

std::optional<std::string> Stmt::OptText(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Text(col);
}
std::optional<int64_t> Stmt::OptInt(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Int(col);
}
std::optional<double> Stmt::OptReal(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Real(col);
}

Result<Tx> Tx::Begin(Db& db) {
  if (Status s = db.Exec("BEGIN"); !s) return Fail(s.error());
  return Tx(&db);
}

Result<Tx> Tx::BeginImmediate(Db& db) {
  if (Status s = db.Exec("BEGIN IMMEDIATE"); !s) return Fail(s.error());
  return Tx(&db);
}

Tx::~Tx() {
  if (db_ && !sqlite3_get_autocommit(db_->raw())) (void)db_->Exec("ROLLBACK");
}

Status Tx::Commit() {
  Db* db = db_;
  db_ = nullptr;
  if (Status s = db->Exec("COMMIT"); !s) {
    if (!sqlite3_get_autocommit(db->raw())) (void)db->Exec("ROLLBACK");
    return s;
  }
  return Ok();
}

namespace {

// One backup from `from` into `to`. With `go_on`, a first step copies no page but takes the
// write lock of `to`; then `go_on` decides whether the pages follow.
CheckedBackupOutcome Copy(Db& from, Db& to, int max_wait_ms, const std::function<Status()>* go_on) {
  CheckedBackupOutcome out;
  sqlite3_backup* backup = sqlite3_backup_init(to.raw(), "main", from.raw(), "main");
  if (!backup) {
    out.error = to.ErrorText();
    return out;
  }
  out.started = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_wait_ms);
  bool locked = go_on == nullptr;
  for (;;) {
    // All pages in one step: the copy runs under one read lock, so writers on other
    // connections cannot make it start over again and again.
    int rc = sqlite3_backup_step(backup, locked ? -1 : 0);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK && !locked) {
      // The write lock of `to` is held from here to the end of the copy.
      locked = true;
      if (Status s = (*go_on)(); !s) {
        out.refused = s.error();
        break;
      }
      continue;
    }
    bool busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_OK;
    if (!busy || std::chrono::steady_clock::now() >= deadline) {
      out.error = EngineText(rc, sqlite3_errstr(rc));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Before the last step, finishing rolls the copy back: `to` stays as it was.
  int rc = sqlite3_backup_finish(backup);
  if (!out.error && !out.refused && rc != SQLITE_OK) out.error = to.ErrorText();
  return out;
}

}  // namespace

BackupOutcome CopyDatabase(Db& from, Db& to, int max_wait_ms) {
  return Copy(from, to, max_wait_ms, nullptr);
}

CheckedBackupOutcome CopyDatabaseChecked(Db& from, Db& to, int max_wait_ms,
                                         const std::function<Status()>& go_on) {
  return Copy(from, to, max_wait_ms, &go_on);
}

}  // namespace wk::sql
