// Deletion records: a row deleted here is remembered until the cloud acknowledges it,
// so that neither the next pull brings it back nor the cloud keeps it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/sql.h"

namespace wk::tombstones {

// Records the deletion of `id` of `entity` ("category", "item", "customer" ...) as of now;
// a record written before for the same row is replaced.
Status Write(sql::Db& db, std::string_view entity, std::string_view id);

// The audit entry that goes with a delete.
struct AuditLine {
  std::string action;
  std::string details;
};

// Runs a local delete as one step: `remove` (the deletes; it answers the audit entry that
// goes with them, if any, so that it can read what the entry names before it deletes),
// the deletion record of (`entity`, `id`) and that audit entry. One IMMEDIATE
// transaction, or a part of the caller's open one; any failure fails the whole and leaves
// nothing of it behind.
Status Delete(sql::Db& db, std::string_view entity, std::string_view id,
              const std::function<Result<std::optional<AuditLine>>()>& remove);
// The same for a delete without an audit entry.
Status Delete(sql::Db& db, std::string_view entity, std::string_view id,
              const std::function<Status()>& remove);

}  // namespace wk::tombstones
