// Customers and their loyalty points, with the append-only points journal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::loyalty {

struct Customer {  // one row of `customers`, as the customer screen shows it
  std::string id;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> note;
  int64_t loyalty_points = 0;
};

// 100 points make a block; a redeemed block is worth this much.
inline constexpr int64_t kPointsPerBlock = 100;
inline constexpr int64_t kCentsPerBlock = 500;

// Every customer, by name without regard to letter case.
Result<std::vector<Customer>> LoadCustomers(sql::Db& db);
// Creates (no id) or updates a customer; a changed balance is journaled with it.
Result<std::string> UpsertCustomer(sql::Db& db, const std::optional<std::string>& id,
                                   std::string_view name, std::string_view phone,
                                   std::string_view email, std::string_view note,
                                   int64_t loyalty_points);
// Deletes a customer and records the deletion for the cloud.
Status RemoveCustomer(sql::Db& db, std::string_view id);
// True only when `loyalty_enabled` is exactly "1".
bool LoyaltyIsEnabled(sql::Db& db);
// Redeems and earns the points of a sale; inside the booking's transaction.
Status ApplyLoyalty(sql::Db& db, std::string_view customer_id, int64_t redeem_points,
                    int64_t base_cents, std::string_view order_uuid);
// Undoes the points of a cancelled sale; inside the cancellation's transaction.
Status ReverseLoyalty(sql::Db& db, std::string_view cancelled_uuid, std::string_view counter_uuid);

Json ToJson(const Customer& c);

}  // namespace wk::loyalty
