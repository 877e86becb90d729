// Deletion records: a row deleted here is remembered until the cloud acknowledges it,
// so that neither the next pull brings it back nor the cloud keeps it.
#pragma once
#include <string_view>

#include "base/result.h"
#include "store/sql.h"

namespace wk::tombstones {

// Records the deletion of `id` of `entity` ("category", "item", "customer" ...) as of now;
// a record written before for the same row is replaced.
Status Write(sql::Db& db, std::string_view entity, std::string_view id);

}  // namespace wk::tombstones
