/*
 * Counts open tabs in one query; a failed query gives 0.
 */
#include "tabs.h"

namespace wk::tabs {

int64_t CountOpenTabs(sql::Db& db) {
  return sql::QueryInt(db, "SELECT COUNT(*) FROM tabs WHERE status = 'open'").value_or(0);
}

}  // namespace wk::tabs
