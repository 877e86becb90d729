// A small SQLite wrapper that never throws: connection, statement, transaction, backup.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wk::sql {

class Db {
 public:
  Db() = default;
  // Opens `path` with the given SQLite open flags; the cause is the engine's text.
  static Result<Db> Open(const std::string& path, int flags);

  // Runs one or more statements as a batch (no parameters, no rows).
  Status Exec(std::string_view sql);
  // The engine's text of the last failure. This and every other failure of this wrapper
  // put a German sentence the owner can act on around it when the disk is full, the
  // database is read-only, or it is damaged.
  std::string ErrorText() const;
  int64_t LastInsertRowId() const;
  int Changes() const;
  sqlite3* raw() const { return handle_.get(); }
  // The message of the first failure on this connection that found the file damaged, also
  // when its caller took the failure for "no value"; none while nothing did.
  const std::optional<std::string>& MetDamage() const { return met_damage_; }

 private:
  // The text of a failure with the engine's code `rc`; notes damage.
  std::string FailureText(int rc, const std::string& cause) const;
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> handle_;
  mutable std::optional<std::string> met_damage_;
};

// Column storage classes, as the engine reports them.
enum class ColumnType { kInteger, kReal, kText, kBlob, kNull };

class Stmt {
 public:
  static Result<Stmt> Prepare(Db& db, std::string_view sql);

  // Binds are 1-based. A failed bind is remembered and reported by Step()/Run().
  Stmt& Bind(int index, int64_t value);
  Stmt& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  Stmt& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Stmt& Bind(int index, double value);
  Stmt& Bind(int index, std::string_view value);
  Stmt& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
  Stmt& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
  Stmt& BindNull(int index);
  Stmt& Bind(int index, const std::optional<std::string>& value);
  Stmt& Bind(int index, const std::optional<int64_t>& value);
  Stmt& Bind(int index, const std::optional<double>& value);

  // true: a row is ready; false: done; failure: the engine's text.
  Result<bool> Step();
  // Steps to the end, ignoring rows.
  Status Run();
  // Ready for another run with new binds.
  void Reset();

  ColumnType Type(int col) const;
  bool IsNull(int col) const { return Type(col) == ColumnType::kNull; }
  // Checks before a typed read: the column holds text, an integer, or text or NULL.
  bool IsText(int col) const { return Type(col) == ColumnType::kText; }
  bool IsInt(int col) const { return Type(col) == ColumnType::kInteger; }
  bool IsOptText(int col) const { return IsNull(col) || IsText(col); }
  // A REAL column: a whole number may come back as an integer.
  bool IsNumber(int col) const { return Type(col) == ColumnType::kReal || IsInt(col); }
  bool IsOptNumber(int col) const { return IsNull(col) || IsNumber(col); }
  int64_t Int(int col) const;
  double Real(int col) const;
  std::string Text(int col) const;
  // The text without a copy; valid until the next Step() or Reset().
  std::string_view TextView(int col) const;
  std::optional<std::string> OptText(int col) const;
  std::optional<int64_t> OptInt(int col) const;
  std::optional<double> OptReal(int col) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const;
  };
  Db* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
  std::optional<std::string> bind_error_;
  void NoteBind(int rc);
};

// A transaction that rolls back unless committed.
class Tx {
 public:
  static Result<Tx> Begin(Db& db);           // deferred
  static Result<Tx> BeginImmediate(Db& db);  // takes the write lock at once
  Tx(Tx&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Tx& operator=(Tx&&) = delete;
  ~Tx();
  // Commits; a failed COMMIT rolls back.
  Status Commit();

 private:
  explicit Tx(Db* db) : db_(db) {}
  Db* db_;
};

// ---- statement helpers: every module reads and writes through these ----

// Prepares `sql` and binds the values to ?1, ?2, ... in order.
template <class... A>
Result<Stmt> Query(Db& db, std::string_view sql, const A&... values) {
  auto st = Stmt::Prepare(db, sql);
  if (!st) return Fail(st.error());
  int i = 0;
  (st->Bind(++i, values), ...);
  return st;
}

// Runs one parameterised write statement; the number of rows it changed.
template <class... A>
Result<int> Write(Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  if (Status s = st->Run(); !s) return Fail(s.error());
  return db.Changes();
}

// Runs one parameterised statement to its end.
template <class... A>
Status Run(Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  return st->Run();
}

// Column 0 of the first row as an integer; no row or another type is "keine Zeile".
template <class... A>
Result<int64_t> QueryInt(Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  auto row = st->Step();
  if (!row) return Fail(row.error());
  if (!*row || !st->IsInt(0)) return Fail("keine Zeile");
  return st->Int(0);
}

// Column 0 of the first row as text; none when there is no row or the value is NULL.
// A value of another type fails with "kein Text".
template <class... A>
Result<std::optional<std::string>> QueryOptText(Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  auto row = st->Step();
  if (!row) return Fail(row.error());
  if (!*row || st->IsNull(0)) return std::optional<std::string>();
  if (!st->IsText(0)) return Fail("kein Text");
  return std::optional<std::string>(st->Text(0));
}

// Whether the query gives at least one row.
template <class... A>
Result<bool> QueryExists(Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  return st->Step();
}

// ---- row loops: a stepping error is always an error of the read, never the end ----

// Calls `take` for every row of a bound statement.
template <class F>
Status EachRow(Stmt& stmt, F take) {
  for (;;) {
    auto row = stmt.Step();
    if (!row) return Fail(row.error());
    if (!*row) return Ok();
    take(static_cast<const Stmt&>(stmt));
  }
}

template <class F>
using RowValue = typename std::invoke_result_t<F, const Stmt&>::value_type;

// Every row of a bound statement, each through `read` (none: the row is unreadable).
// A stepping error fails with the engine's text, an unreadable row with `unreadable`:
// for reads where a left-out row would be a lost row.
template <class F>
Result<std::vector<RowValue<F>>> AllRows(Stmt& stmt, std::string_view unreadable, F read) {
  std::vector<RowValue<F>> out;
  bool lost = false;
  Status s = EachRow(stmt, [&](const Stmt& row) {
    if (lost) return;
    auto value = read(row);
    if (!value)
      lost = true;
    else
      out.push_back(std::move(*value));
  });
  if (!s) return Fail(s.error());
  if (lost) return Fail(std::string(unreadable));
  return out;
}

// The lenient list read, for the listings that leave out rows they cannot read: every
// row that `read` can take; the others are skipped. A stepping error still fails.
template <class F>
Result<std::vector<RowValue<F>>> ReadableRows(Stmt& stmt, F read) {
  std::vector<RowValue<F>> out;
  Status s = EachRow(stmt, [&](const Stmt& row) {
    if (auto value = read(row)) out.push_back(std::move(*value));
  });
  if (!s) return Fail(s.error());
  return out;
}

// Copies the whole "main" database of `from` into `to` in one step under one read lock.
// A busy or locked database is retried every 50 ms for at most `max_wait_ms`.
// The failure text is the engine's; `started` tells whether the copy could begin.
struct BackupOutcome {
  bool started = false;
  std::optional<std::string> error;
};
BackupOutcome CopyDatabase(Db& from, Db& to, int max_wait_ms);
// The same, but once the write lock of `to` is held and before any page is copied,
// `go_on` decides: a failure ends the copy with `to` unchanged and is told in `refused`.
struct CheckedBackupOutcome : BackupOutcome {
  std::optional<std::string> refused;
};
CheckedBackupOutcome CopyDatabaseChecked(Db& from, Db& to, int max_wait_ms,
                                         const std::function<Status()>& go_on);

// The register's sentence for a full disk around the cause (the engine's or the system's).
std::string DiskFullText(const std::string& cause);
// The sentence a damaged database file is reported with (the engine's own text follows).
inline constexpr char kDamagedText[] =
    "Datenbank beschädigt — bitte eine Sicherung wiederherstellen";
// Whether a message reports a damaged database file.
bool IsDamageText(std::string_view message);
// The damage sentence with its cause out of a message that reports damage behind a prefix
// of its own ("Bon konnte nicht gebucht werden: Datenbank beschädigt — … (…)").
std::string DamageSentence(std::string_view message);

}  // namespace wk::sql
