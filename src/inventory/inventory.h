// Inventory: ingredients, recipes and what the goods of a sale cost, stock and its
// journal, suppliers and the order proposal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::inventory {

// ---- ingredients ----

struct Ingredient {  // one element of the ingredient list
  std::string id;
  std::string name;
  std::string unit;
  double pack_size = 0;
  int64_t pack_price_cents = 0;
  std::optional<double> stock;
  std::optional<double> low_stock;
  bool low = false;
  std::optional<std::string> supplier_id;
  std::optional<std::string> supplier_name;
  std::optional<double> reorder_target;
};

struct IngredientInput {  // what the ingredient form sends
  std::optional<std::string> id;
  std::string name;
  std::string unit;
  double pack_size = 0;
  int64_t pack_price_cents = 0;
  std::optional<double> stock;
  std::optional<double> low_stock;
  std::optional<std::string> supplier_id;
  std::optional<double> reorder_target;
};

// The low-stock rule: stock and threshold both kept, and the stock at or below it.
bool IsLow(const std::optional<double>& stock, const std::optional<double>& low_stock);
// Every ingredient by name (byte order) with its supplier's name; unreadable rows are left out.
Result<std::vector<Ingredient>> LoadIngredients(sql::Db& db);
// Creates (no id) or updates an ingredient; answers its id.
Result<std::string> UpsertIngredient(sql::Db& db, const IngredientInput& in);
// Deletes an ingredient that no recipe uses and records the deletion for the cloud.
Status RemoveIngredient(sql::Db& db, std::string_view id);
// The number of low ingredients; 0 when the count fails.
int64_t CountLowStock(sql::Db& db);

// ---- recipes and costs ----

struct RecipeLine {
  int64_t id = 0;
  std::string ingredient_id;
  std::string ingredient_name;
  std::string unit;
  double amount = 0;
  int64_t cost_cents = 0;
};

struct RecipeCost {
  std::string item_id;
  std::vector<RecipeLine> lines;
  int64_t cost_cents = 0;
  int64_t price_cents = 0;
};

// A real amount of cents as whole cents: halves away from zero, not a number gives 0,
// values beyond the 64-bit range give the nearest limit.
int64_t RoundCents(double cents);
// What `amount` units cost of a pack of `pack_size` units at `pack_price_cents`; 0 for a
// pack size of 0 or less.
int64_t LineCostCents(double amount, double pack_size, int64_t pack_price_cents);
// An item's recipe lines by ingredient name, their costs and the item's price.
Result<RecipeCost> LoadRecipeCost(sql::Db& db, std::string_view item_id);
// Sets one recipe line (amount above 0) or removes it (0 or less).
Status WriteRecipeLine(sql::Db& db, std::string_view item_id, std::string_view ingredient_id,
                       double amount);

// The calculated cost of goods of everything sold in a shift, in whole cents: each sold
// line's quantity times its item's recipe cost. Cancellation receipts are left out, the
// cancelled sales still count. The failure is the database's text.
Result<int64_t> ShiftGoodsCost(sql::Db& db, std::string_view shift_uuid);

// ---- stock ----

struct SoldLine {  // one booked line: a sale's line or a round's new tab position
  std::string item_id;
  int64_t qty = 0;
};

// Takes the recipe amounts of sold lines off the tracked stock, inside the caller's
// transaction; nothing in training mode, nothing for lines of quantity 0 or less. The
// failure is the database's own text: the caller then fails its whole booking.
Status DeductStock(sql::Db& db, const std::vector<SoldLine>& lines);

struct InventoryEntry {  // one row of the stock journal
  std::string kind;
  double delta = 0;
  double stock_after = 0;
  std::optional<std::string> note;
  std::string at;
  std::optional<std::string> staff;
};

// Books goods received ("zugang"), shrinkage ("schwund") or a count ("inventur") with its
// journal row; answers the confirmation text.
Result<std::string> AdjustStock(sql::Db& db, std::string_view id, std::string_view kind,
                                double amount, std::string_view note);
// An ingredient's newest journal rows first; `limit` is clamped to 1..100.
Result<std::vector<InventoryEntry>> LoadInventoryJournal(sql::Db& db, std::string_view id,
                                                         int64_t limit);
// A quantity as text: two decimals at most, trailing zeros dropped, a decimal comma.
std::string FormatQuantity(double value);

// ---- suppliers ----

struct Supplier {
  std::string id;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> note;
  int64_t ingredient_count = 0;
};

// Every supplier by name without regard to ASCII case, with how many ingredients name it.
Result<std::vector<Supplier>> LoadSuppliers(sql::Db& db);
// Creates (no id) or updates a supplier; answers its id.
Result<std::string> UpsertSupplier(sql::Db& db, const std::optional<std::string>& id,
                                   std::string_view name, std::string_view phone,
                                   std::string_view email, std::string_view note);
// Detaches the supplier's ingredients and deletes it, together.
Status RemoveSupplier(sql::Db& db, std::string_view id);

// ---- order proposal ----

struct ProposalLine {
  std::string ingredient_id;
  std::string name;
  std::string unit;
  double stock = 0;
  double target = 0;
  bool target_is_default = false;
  int64_t packs = 0;
  double pack_size = 0;
  int64_t cost_cents = 0;
};

struct SupplierProposal {
  std::optional<std::string> supplier_id;
  std::string supplier_name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::vector<ProposalLine> lines;
  int64_t total_cents = 0;
};

// The low ingredients grouped by supplier (by name), those without one last.
Result<std::vector<SupplierProposal>> BuildOrderProposal(sql::Db& db);
// The printable proposal of one supplier (none: the group without supplier), dated with
// the local time `local_now` (RFC 3339).
Result<std::string> OrderProposalText(sql::Db& db, const std::optional<std::string>& supplier_id,
                                      std::string_view local_now);

Json ToJson(const Ingredient& i);
Json ToJson(const RecipeLine& l);
Json ToJson(const RecipeCost& c);
Json ToJson(const InventoryEntry& e);
Json ToJson(const Supplier& s);
Json ToJson(const ProposalLine& l);
Json ToJson(const SupplierProposal& p);

}  // namespace wk::inventory
