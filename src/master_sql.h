// Statement helpers shared by the files of the master-data module (internal).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "sql.h"

namespace wk::master::detail {

// Prepares `sql` and binds the values to ?1, ?2, ... in order.
template <class... A>
Result<sql::Stmt> Query(sql::Db& db, std::string_view sql, const A&... values) {
  auto st = sql::Stmt::Prepare(db, sql);
  if (!st) return Fail(st.error());
  int i = 0;
  (st->Bind(++i, values), ...);
  return st;
}

// Runs one write statement; the number of rows it changed.
template <class... A>
Result<int> Exec(sql::Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  if (Status s = st->Run(); !s) return Fail(s.error());
  return db.Changes();
}

// Column 0 of the first row as an integer; no row is a failure.
template <class... A>
Result<int64_t> QueryInt(sql::Db& db, std::string_view sql, const A&... values) {
  auto st = Query(db, sql, values...);
  if (!st) return Fail(st.error());
  auto row = st->Step();
  if (!row) return Fail(row.error());
  if (!*row || st->Type(0) != sql::ColumnType::kInteger) return Fail("keine Zeile");
  return st->Int(0);
}

// A next sort number ("SELECT COALESCE(MAX(sort), 0) + 1 ..."); 1 when the read fails.
template <class... A>
int64_t NextSort(sql::Db& db, std::string_view sql, const A&... values) {
  return QueryInt(db, sql, values...).value_or(1);
}

inline bool IsText(const sql::Stmt& s, int col) { return s.Type(col) == sql::ColumnType::kText; }
inline bool IsInt(const sql::Stmt& s, int col) { return s.Type(col) == sql::ColumnType::kInteger; }

// Calls `take` for every row of a bound statement. A failure to start the read is the
// error; a failure after the first row ends the list.
template <class F>
Status EachRow(sql::Stmt& st, F take) {
  auto first = st.Step();
  if (!first) return Fail(first.error());
  for (bool row = *first; row;) {
    take(st);
    auto next = st.Step();
    row = next && *next;
  }
  return Ok();
}

}  // namespace wk::master::detail
