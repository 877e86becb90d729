#include "store/tombstones.h"

#include "base/clock.h"

namespace wk::tombstones {

Status Write(sql::Db& db, std::string_view entity, std::string_view id) {
  return sql::Run(db, "INSERT OR REPLACE INTO sync_tombstones (entity, id, at) VALUES (?1, ?2, ?3)",
                  entity, id, UtcNow());
}

}  // namespace wk::tombstones
