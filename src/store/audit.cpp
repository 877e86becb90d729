/*
 * Appends entries to the audit_log table and reads the newest back; it opens no transaction, so an
 * entry written inside the caller's is committed or rolled back with it.
 */
#include "store/audit.h"

#include "base/clock.h"
#include "base/json.h"
#include "base/text.h"
#include "store/settings.h"

namespace wk::audit {

Status WriteAudit(sql::Db& db, std::string_view action, std::string_view details) {
  std::string at = UtcNow();
  std::string actor = db::MetaGet(db, meta::kCurrentStaff).value_or("Kasse");
  return sql::Run(db, "INSERT INTO audit_log (at, actor, action, details) VALUES (?1, ?2, ?3, ?4)",
                  at, actor, action, CutChars(details, 400));
}

void LogAudit(sql::Db& db, std::string_view action, std::string_view details) {
  (void)WriteAudit(db, action, details);
}

Result<std::vector<AuditEntry>> ListAuditEntries(sql::Db& db, int64_t limit) {
  // Zero and negative limits become 1, since SQLite takes a negative LIMIT as no limit at all; 900
  // becomes 500.
  limit = limit < 2 ? 1 : (limit > 500 ? 500 : limit);
  auto stmt = sql::Query(
      db, "SELECT at, actor, action, details FROM audit_log ORDER BY id DESC LIMIT ?1", limit);
  if (!stmt) return Fail(stmt.error());
  // The log leaves out entries it cannot read.
  return sql::ReadableRows(*stmt, [](const sql::Stmt& r) -> std::optional<AuditEntry> {
    // Only details may be NULL. Skipped rows still count towards the LIMIT, so the list can be
    // shorter than asked.
    if (!(r.IsText(0) && r.IsText(1) && r.IsText(2) && r.IsOptText(3))) return std::nullopt;
    return AuditEntry{r.Text(0), r.Text(1), r.Text(2), r.OptText(3)};
  });
}

Json ToJson(const AuditEntry& e) {
  return Json{{"at", e.at}, {"actor", e.actor}, {"action", e.action}, {"details", e.details}};
}

}  // namespace wk::audit
