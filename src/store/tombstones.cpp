#include "store/tombstones.h"

#include <sqlite3.h>

#include "base/clock.h"
#include "store/audit.h"

namespace wk::tombstones {
namespace {

// The deletes, the record and the audit entry, on a connection already in a transaction.
Status DeleteSteps(sql::Db& db, std::string_view entity, std::string_view id,
                   const std::function<Result<std::optional<AuditLine>>()>& remove) {
  auto line = remove();
  if (!line) return Fail(line.error());
  if (Status s = Write(db, entity, id); !s) return s;
  if (*line)
    if (Status s = audit::WriteAudit(db, (*line)->action, (*line)->details); !s) return s;
  return Ok();
}

}  // namespace

Status Write(sql::Db& db, std::string_view entity, std::string_view id) {
  return sql::Run(db, "INSERT OR REPLACE INTO sync_tombstones (entity, id, at) VALUES (?1, ?2, ?3)",
                  entity, id, UtcNow());
}

Status Delete(sql::Db& db, std::string_view entity, std::string_view id,
              const std::function<Result<std::optional<AuditLine>>()>& remove) {
  if (sqlite3_get_autocommit(db.raw())) {
    auto tx = sql::Tx::BeginImmediate(db);
    if (!tx) return Fail(tx.error());
    if (Status s = DeleteSteps(db, entity, id, remove); !s) return s;
    return tx->Commit();
  }
  // Inside the caller's transaction a savepoint undoes this step alone, so a caller that
  // goes on after the failure never commits half a delete.
  if (Status s = db.Exec("SAVEPOINT wk_delete"); !s) return s;
  Status done = DeleteSteps(db, entity, id, remove);
  if (!done) {
    (void)db.Exec("ROLLBACK TO wk_delete");
    (void)db.Exec("RELEASE wk_delete");
    return done;
  }
  return db.Exec("RELEASE wk_delete");
}

Status Delete(sql::Db& db, std::string_view entity, std::string_view id,
              const std::function<Status()>& remove) {
  return Delete(db, entity, id, [&]() -> Result<std::optional<AuditLine>> {
    if (Status s = remove(); !s) return Fail(s.error());
    return std::optional<AuditLine>();
  });
}

}  // namespace wk::tombstones
