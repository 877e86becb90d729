/*
 * Sums the goods cost of a shift in one query and brings the real-valued total into whole cents
 * without an overflowing cast.
 */
#include "inventory.h"

#include <cmath>
#include <limits>

namespace wk::inventory {

int64_t RoundCents(double cents) {
  if (std::isnan(cents)) return 0;
  double r = std::round(cents);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // Strictly below, unlike the upper check: -2^63 itself still fits.
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

Result<int64_t> ShiftGoodsCost(sql::Db& db, std::string_view shift_uuid) {
  // Each ingredient's share is rounded per unit before the quantity multiplies it: 20 of a 1000
  // pack at 1234 cents is 24.68, so 25, and three sold cost 75.
  auto stmt = sql::Query(
      db,
      "SELECT COALESCE(SUM(oi.qty * ( SELECT COALESCE(SUM(ROUND(r.amount / i.pack_size * "
      "i.pack_price_cents)), 0) FROM recipe_items r JOIN ingredients i ON i.id = r.ingredient_id "
      "WHERE r.item_id = oi.item_id )), 0) FROM order_items oi JOIN orders o ON o.client_uuid = "
      "oi.order_uuid WHERE o.shift_uuid = ?1 AND o.storno_of IS NULL AND oi.item_id IS NOT NULL",
      shift_uuid);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row || stmt->IsNull(0)) return int64_t{0};
  return RoundCents(stmt->Real(0));
}

}  // namespace wk::inventory
