/*
 * Appends entries to the audit_log table and reads them back, newest first. Writing is best
 * effort: a failed insert is dropped and the caller learns nothing of it, while a listing that
 * cannot start returns its error.
 */
#include "audit.h"

#include "clock.h"
#include "db.h"
#include "text.h"

namespace wk::audit {

void LogAudit(sql::Db& db, std::string_view action, std::string_view details) {
  std::string at = UtcNow();
  std::string actor = db::MetaGet(db, "current_staff").value_or("Kasse");
  auto stmt = sql::Stmt::Prepare(
      db, "INSERT INTO audit_log (at, actor, action, details) VALUES (?1, ?2, ?3, ?4)");
  if (!stmt) return;
  stmt->Bind(1, at).Bind(2, actor).Bind(3, action).Bind(4, CutChars(details, 400));
  (void)stmt->Run();
}

Result<std::vector<AuditEntry>> ListAuditEntries(sql::Db& db, int64_t limit) {
  auto stmt = sql::Stmt::Prepare(
      db, "SELECT at, actor, action, details FROM audit_log ORDER BY id DESC LIMIT ?1");
  if (!stmt) return Fail(stmt.error());
  // Zero and negative limits become 1 and anything above 500 becomes 500; SQLite would take a
  // negative LIMIT as no limit at all.
  limit = limit < 2 ? 1 : (limit > 500 ? 500 : limit);
  stmt->Bind(1, limit);
  std::vector<AuditEntry> out;
  auto first = stmt->Step();
  if (!first) return Fail(first.error());
  for (bool row = *first; row;) {
    // SQLite columns can hold values of other types, so such rows are left out; they still count
    // towards the limit.
    bool readable = stmt->Type(0) == sql::ColumnType::kText &&
                    stmt->Type(1) == sql::ColumnType::kText &&
                    stmt->Type(2) == sql::ColumnType::kText &&
                    (stmt->IsNull(3) || stmt->Type(3) == sql::ColumnType::kText);
    if (readable)
      out.push_back({stmt->Text(0), stmt->Text(1), stmt->Text(2), stmt->OptText(3)});
    auto next = stmt->Step();
    // An error after the first row ends the list and keeps the entries read so far.
    row = next && *next;
  }
  return out;
}

Json ToJson(const AuditEntry& e) {
  return Json{{"at", e.at}, {"actor", e.actor}, {"action", e.action}, {"details", e.details}};
}

}  // namespace wk::audit
