// Inventory: ingredients, recipes and what the goods of a sale cost.
#pragma once
#include <cstdint>
#include <string_view>

#include "result.h"
#include "sql.h"

namespace wk::inventory {

// A real amount of cents as whole cents: halves away from zero, not a number gives 0,
// values beyond the 64-bit range give the nearest limit.
int64_t RoundCents(double cents);

// The calculated cost of goods of everything sold in a shift, in whole cents: each sold
// line's quantity times its item's recipe cost. Cancellation receipts are left out, the
// cancelled sales still count. The failure is the database's text.
Result<int64_t> ShiftGoodsCost(sql::Db& db, std::string_view shift_uuid);

}  // namespace wk::inventory
