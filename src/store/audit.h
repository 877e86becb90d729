// The audit log: who did which critical thing when. Append-only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::audit {

struct AuditEntry {
  std::string at;
  std::string actor;
  std::string action;
  std::optional<std::string> details;
};

// Appends one entry as the current staff member (else "Kasse").
Status WriteAudit(sql::Db& db, std::string_view action, std::string_view details);
// The same for entries whose failure must not fail their caller.
void LogAudit(sql::Db& db, std::string_view action, std::string_view details);
// The newest entries first; `limit` is clamped to 1..500.
Result<std::vector<AuditEntry>> ListAuditEntries(sql::Db& db, int64_t limit);

Json ToJson(const AuditEntry& e);

}  // namespace wk::audit
