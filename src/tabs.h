// Table tabs: open work lists per table until they are paid.
#pragma once
#include <cstdint>

#include "sql.h"

namespace wk::tabs {

// The number of open tabs of the register, every table label included; a failure is 0.
int64_t CountOpenTabs(sql::Db& db);

}  // namespace wk::tabs
