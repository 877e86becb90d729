#include "inventory/inventory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "base/json.h"
#include "base/money.h"
#include "base/text.h"
#include "platform/uuid.h"
#include "store/audit.h"
#include "store/settings.h"
#include "store/tombstones.h"

namespace wk::inventory {
namespace {

constexpr char kIngredientNotFound[] = "Zutat nicht gefunden.";
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Units other than millilitres and pieces are grams, compared exactly as sent.
std::string NormalUnit(std::string_view unit) {
  if (unit == "ml" || unit == "Stk") return std::string(unit);
  return "g";
}

struct StockRow {  // what a movement needs of its ingredient
  std::string name;
  std::string unit;
  std::optional<double> stock;
};

Result<StockRow> ReadStockRow(sql::Db& db, std::string_view id) {
  auto stmt = sql::Query(db, "SELECT name, unit, stock FROM ingredients WHERE id = ?1", id);
  if (!stmt) return Fail(kIngredientNotFound);
  auto row = stmt->Step();
  if (!row || !*row) return Fail(kIngredientNotFound);
  if (!stmt->IsText(0) || !stmt->IsText(1) || !stmt->IsOptNumber(2))
    return Fail(kIngredientNotFound);
  return StockRow{stmt->Text(0), stmt->Text(1), stmt->OptReal(2)};
}

struct Movement {  // a checked manual movement
  std::string_view label;
  std::string_view action;
  double stock_after = 0;
  double delta = 0;
};

// The checks of a movement in their order (the amount before the kind) and its effect.
Result<Movement> PlanMovement(std::string_view kind, double amount, double stock,
                              const std::string& note) {
  if (!std::isfinite(amount) || amount < 0) return Fail("Bitte eine gültige Menge eingeben.");
  if (amount == 0) amount = 0;  // -0 counts as 0 and never shows as "-0"
  if (kind == "zugang") {
    if (amount == 0) return Fail("Zugang braucht eine Menge größer 0.");
    return Movement{"Zugang", "bestand_zugang", stock + amount, amount};
  }
  if (kind == "schwund") {
    if (amount == 0) return Fail("Schwund braucht eine Menge größer 0.");
    if (note.empty()) return Fail("Schwund braucht einen Grund (z. B. „Bruch“, „verdorben“).");
    return Movement{"Schwund", "bestand_schwund", std::max(stock - amount, 0.0), -amount};
  }
  if (kind == "inventur") return Movement{"Inventur", "inventur", amount, amount - stock};
  return Fail("Unbekannte Bewegungsart.");
}

Status WriteMovement(sql::Db& db, std::string_view id, std::string_view kind, const Movement& m,
                     const std::optional<std::string>& note) {
  std::string now = UtcNow();
  Status s =
      sql::Run(db, "UPDATE ingredients SET stock = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3",
               m.stock_after, now, id);
  if (!s) return s;
  return sql::Run(
      db,
      "INSERT INTO inventory_tx (ingredient_id, kind, delta, stock_after, note, at, staff) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      id, kind, m.delta, m.stock_after, note, now, db::MetaGet(db, meta::kCurrentStaff));
}

// The id under which the cloud knows a recipe line.
std::string RecipeCloudId(std::string_view item_id, std::string_view ingredient_id) {
  return std::string(item_id) + "|" + std::string(ingredient_id);
}

Status RemoveRecipeLine(sql::Db& db, std::string_view item_id, std::string_view ingredient_id) {
  return tombstones::Delete(db, "recipe", RecipeCloudId(item_id, ingredient_id), [&]() -> Status {
    return sql::Run(db, "DELETE FROM recipe_items WHERE item_id = ?1 AND ingredient_id = ?2",
                    item_id, ingredient_id);
  });
}

// The existing line of a pair; none when there is none or the lookup fails (then a new
// line is written, as the transaction keeps a second one from appearing meanwhile).
std::optional<int64_t> FindRecipeLine(sql::Db& db, std::string_view item_id,
                                      std::string_view ingredient_id) {
  auto id = sql::QueryInt(
      db, "SELECT id FROM recipe_items WHERE item_id = ?1 AND ingredient_id = ?2 ORDER BY id",
      item_id, ingredient_id);
  if (!id) return std::nullopt;
  return *id;
}

Status SetRecipeLine(sql::Db& db, std::string_view item_id, std::string_view ingredient_id,
                     double amount) {
  std::string now = UtcNow();
  // One transaction: two first writes of a pair never make two lines, and the line and
  // the end of its deletion record land together.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  std::optional<int64_t> line = FindRecipeLine(db, item_id, ingredient_id);
  Status written =
      line
          ? sql::Run(
                db, "UPDATE recipe_items SET amount = ?1, dirty = 1, updated_at = ?2 WHERE id = ?3",
                amount, now, *line)
          : sql::Run(db,
                     "INSERT INTO recipe_items (item_id, ingredient_id, amount, dirty, updated_at) "
                     "VALUES (?1, ?2, ?3, 1, ?4)",
                     item_id, ingredient_id, amount, now);
  if (!written) return written;
  // A line set again after its removal must not be deleted in the cloud by the next upload.
  Status untomb = sql::Run(db, "DELETE FROM sync_tombstones WHERE entity = 'recipe' AND id = ?1",
                           RecipeCloudId(item_id, ingredient_id));
  if (!untomb) return untomb;
  return tx->Commit();
}

}  // namespace

// ---- ingredients ----

bool IsLow(const std::optional<double>& stock, const std::optional<double>& low_stock) {
  return stock && low_stock && *stock <= *low_stock;
}

Result<std::vector<Ingredient>> LoadIngredients(sql::Db& db) {
  auto stmt = sql::Query(db,
                         "SELECT i.id, i.name, i.unit, i.pack_size, i.pack_price_cents, i.stock, "
                         "i.low_stock, i.supplier_id, s.name, i.reorder_target FROM ingredients i "
                         "LEFT JOIN suppliers s ON s.id = i.supplier_id ORDER BY i.name, i.id");
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<Ingredient> {
    if (!(s.IsText(0) && s.IsText(1) && s.IsText(2) && s.IsNumber(3) && s.IsInt(4) &&
          s.IsOptNumber(5) && s.IsOptNumber(6) && s.IsOptText(7) && s.IsOptText(8) &&
          s.IsOptNumber(9)))
      return std::nullopt;
    Ingredient i{s.Text(0),    s.Text(1), s.Text(2),    s.Real(3),    s.Int(4),    s.OptReal(5),
                 s.OptReal(6), false,     s.OptText(7), s.OptText(8), s.OptReal(9)};
    i.low = IsLow(i.stock, i.low_stock);
    return i;
  });
}

Result<std::string> UpsertIngredient(sql::Db& db, const IngredientInput& in) {
  std::string name = Trim(in.name);
  if (name.empty()) return Fail("Der Zutatenname darf nicht leer sein.");
  if (!(in.pack_size > 0)) return Fail("Die Packungsgröße muss größer als 0 sein.");
  if (in.pack_price_cents < 0) return Fail("Der Packungspreis darf nicht negativ sein.");
  if (Status s = CheckAmount(in.pack_price_cents); !s) return Fail(s.error());
  std::string unit = NormalUnit(in.unit);
  std::optional<std::string> supplier;
  if (in.supplier_id && !Trim(*in.supplier_id).empty()) {
    auto count = sql::QueryInt(db, "SELECT COUNT(*) FROM suppliers WHERE id = ?1", *in.supplier_id);
    if (!count || *count == 0) return Fail("Der gewählte Lieferant existiert nicht mehr.");
    supplier = in.supplier_id;
  }
  std::string now = UtcNow();

  if (!in.id) {
    std::string id = NewUuid();
    Status s =
        sql::Run(db,
                 "INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, "
                 "low_stock, supplier_id, reorder_target, updated_at, dirty) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1)",
                 id, name, unit, in.pack_size, in.pack_price_cents, in.stock, in.low_stock,
                 supplier, in.reorder_target, now);
    if (!s) return Fail("Zutat nicht anlegbar: " + s.error());
    return id;
  }
  auto changed = sql::Write(db,
                            "UPDATE ingredients SET name = ?1, unit = ?2, pack_size = ?3, "
                            "pack_price_cents = ?4, stock = ?5, low_stock = ?6, supplier_id = ?7, "
                            "reorder_target = ?8, updated_at = ?9, dirty = 1 WHERE id = ?10",
                            name, unit, in.pack_size, in.pack_price_cents, in.stock, in.low_stock,
                            supplier, in.reorder_target, now, *in.id);
  if (!changed) return Fail(changed.error());
  if (*changed == 0) return Fail(kIngredientNotFound);
  return *in.id;
}

Status RemoveIngredient(sql::Db& db, std::string_view id) {
  return tombstones::Delete(db, "ingredient", id, [&]() -> Status {
    // Counted inside the delete's transaction; a count that fails refuses: it must never
    // let a used ingredient go.
    auto uses = sql::QueryInt(db, "SELECT COUNT(*) FROM recipe_items WHERE ingredient_id = ?1", id);
    if (!uses) return Fail(uses.error());
    if (*uses > 0)
      return Fail("Diese Zutat steckt noch in " + std::to_string(*uses) +
                  " Rezept(en) — bitte dort zuerst entfernen.");
    return sql::Run(db, "DELETE FROM ingredients WHERE id = ?1", id);
  });
}

int64_t CountLowStock(sql::Db& db) {
  return sql::QueryInt(db,
                       "SELECT COUNT(*) FROM ingredients WHERE stock IS NOT NULL AND "
                       "low_stock IS NOT NULL AND stock <= low_stock")
      .value_or(0);
}

// ---- recipes and costs ----

int64_t RoundCents(double cents) {
  if (std::isnan(cents)) return 0;
  double r = std::round(cents);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (r >= 9223372036854775808.0) return kInt64Max;
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int64_t LineCostCents(double amount, double pack_size, int64_t pack_price_cents) {
  if (!(pack_size > 0)) return 0;
  return RoundCents(static_cast<double>(pack_price_cents) * (amount / pack_size));
}

Result<RecipeCost> LoadRecipeCost(sql::Db& db, std::string_view item_id) {
  RecipeCost cost;
  cost.item_id = std::string(item_id);
  auto price = sql::QueryInt(db, "SELECT price_cents FROM items WHERE id = ?1", item_id);
  if (!price) return Fail("Artikel nicht gefunden.");
  cost.price_cents = *price;

  auto stmt = sql::Query(
      db,
      "SELECT r.id, r.ingredient_id, i.name, i.unit, r.amount, i.pack_size, i.pack_price_cents "
      "FROM recipe_items r JOIN ingredients i ON i.id = r.ingredient_id WHERE r.item_id = ?1 "
      "ORDER BY i.name, r.id",
      item_id);
  if (!stmt) return Fail(stmt.error());
  auto lines = sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<RecipeLine> {
    if (!(s.IsInt(0) && s.IsText(1) && s.IsText(2) && s.IsText(3) && s.IsNumber(4) &&
          s.IsNumber(5) && s.IsInt(6)))
      return std::nullopt;
    return RecipeLine{s.Int(0),  s.Text(1), s.Text(2),
                      s.Text(3), s.Real(4), LineCostCents(s.Real(4), s.Real(5), s.Int(6))};
  });
  if (!lines) return Fail(lines.error());
  cost.lines = std::move(*lines);
  // Absurd amounts saturate each line; the sum must not wrap past the limit either.
  for (const auto& l : cost.lines)
    cost.cost_cents = SaturatingAddCents(cost.cost_cents, l.cost_cents);
  return cost;
}

Status WriteRecipeLine(sql::Db& db, std::string_view item_id, std::string_view ingredient_id,
                       double amount) {
  if (amount > 0) return SetRecipeLine(db, item_id, ingredient_id, amount);
  return RemoveRecipeLine(db, item_id, ingredient_id);
}

Result<int64_t> ShiftGoodsCost(sql::Db& db, std::string_view shift_uuid) {
  // Looking each order's lines up by its random id would touch one index page per order,
  // spread over the whole history; the lines are read as the range they were appended in
  // instead. An order and its lines are written together and never deleted, so no line of
  // the shift lies below the first line of the shift's earliest order. Each item's recipe
  // is costed once, for its summed quantity.
  auto stmt = sql::Query(
      db,
      "SELECT COALESCE(SUM(s.qty * (SELECT COALESCE(SUM(ROUND(r.amount / i.pack_size * "
      "i.pack_price_cents)), 0) FROM recipe_items r JOIN ingredients i ON i.id = r.ingredient_id "
      "WHERE r.item_id = s.item_id)), 0) "
      "FROM (SELECT oi.item_id, SUM(oi.qty) AS qty FROM order_items oi "
      "  WHERE oi.id >= (SELECT f.id FROM orders o JOIN order_items f ON f.order_uuid = "
      "    o.client_uuid WHERE o.shift_uuid = ?1 ORDER BY o.rowid, f.id LIMIT 1) "
      "  AND oi.item_id IS NOT NULL "
      "  AND +oi.order_uuid IN (SELECT client_uuid FROM orders WHERE shift_uuid = ?1 "
      "    AND storno_of IS NULL) "
      "  GROUP BY oi.item_id) s",
      shift_uuid);
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row || stmt->IsNull(0)) return int64_t{0};
  return RoundCents(stmt->Real(0));
}

// ---- stock ----

Status DeductStock(sql::Db& db, const std::vector<SoldLine>& lines) {
  if (db::ReadFlag(db, meta::kTrainingMode)) return Ok();
  std::string now = UtcNow();
  // Two plain statements, prepared once for all lines: the recipe's rows by their index,
  // then each ingredient by its key. An UPDATE … FROM join would build a temporary table
  // (with a page cache of its own) for every line, which cost more than the updates.
  auto recipe = sql::Query(db,
                           "SELECT ingredient_id, amount FROM recipe_items WHERE item_id = ?1 "
                           "ORDER BY id");
  if (!recipe) return Fail(recipe.error());
  auto deduct = sql::Query(db,
                           "UPDATE ingredients SET stock = stock - ?2 * ?3, updated_at = ?4, "
                           "dirty = 1 WHERE id = ?1 AND stock IS NOT NULL");
  if (!deduct) return Fail(deduct.error());
  std::vector<std::pair<std::string, double>> uses;
  for (const auto& line : lines) {
    if (line.qty <= 0) continue;
    uses.clear();
    recipe->Reset();
    recipe->Bind(1, line.item_id);
    for (;;) {
      auto row = recipe->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      std::string ingredient = recipe->Text(0);
      // An ingredient named twice in one recipe is taken once, as by one joined update.
      bool named = std::any_of(uses.begin(), uses.end(),
                               [&](const auto& u) { return u.first == ingredient; });
      if (!named) uses.emplace_back(std::move(ingredient), recipe->Real(1));
    }
    for (const auto& [ingredient, amount] : uses) {
      deduct->Reset();
      deduct->Bind(1, ingredient).Bind(2, amount).Bind(3, line.qty).Bind(4, now);
      if (Status s = deduct->Run(); !s) return s;
    }
  }
  return Ok();
}

Result<std::string> AdjustStock(sql::Db& db, std::string_view id, std::string_view kind,
                                double amount, std::string_view note) {
  // The stock is read inside the write transaction: a sale booked meanwhile waits, and
  // its deduction is never overwritten by the absolute value written here.
  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto row = ReadStockRow(db, id);
  if (!row) return Fail(row.error());
  if (!row->stock)
    return Fail("Für diese Zutat wird kein Bestand geführt (Bestand in der Zutat setzen).");
  std::string clean_note = Trim(note);
  auto m = PlanMovement(kind, amount, *row->stock, clean_note);
  if (!m) return Fail(m.error());
  std::optional<std::string> stored_note;
  if (!clean_note.empty()) stored_note = clean_note;
  if (Status s = WriteMovement(db, id, kind, *m, stored_note); !s) return Fail(s.error());
  if (Status s = tx->Commit(); !s) return Fail(s.error());

  std::string stock_text = FormatQuantity(m->stock_after);
  audit::LogAudit(db, m->action,
                  row->name + ": " + (m->delta >= 0 ? "+" : "") + FormatQuantity(m->delta) + " " +
                      row->unit + " → Bestand " + stock_text + " " + row->unit +
                      (stored_note ? " (" + *stored_note + ")" : ""));
  return std::string(m->label) + " gebucht — Bestand jetzt " + stock_text + " " + row->unit + ".";
}

Result<std::vector<InventoryEntry>> LoadInventoryJournal(sql::Db& db, std::string_view id,
                                                         int64_t limit) {
  limit = std::clamp<int64_t>(limit, 1, 100);
  auto stmt = sql::Query(db,
                         "SELECT kind, delta, stock_after, note, at, staff FROM inventory_tx "
                         "WHERE ingredient_id = ?1 ORDER BY id DESC LIMIT ?2",
                         id, limit);
  if (!stmt) return Fail(stmt.error());
  return sql::ReadableRows(*stmt, [](const sql::Stmt& s) -> std::optional<InventoryEntry> {
    if (!(s.IsText(0) && s.IsNumber(1) && s.IsNumber(2) && s.IsOptText(3) && s.IsText(4) &&
          s.IsOptText(5)))
      return std::nullopt;
    return InventoryEntry{s.Text(0), s.Real(1), s.Real(2), s.OptText(3), s.Text(4), s.OptText(5)};
  });
}

std::string FormatQuantity(double value) {
  // Two decimals correctly rounded from the binary value (ties to even), no locale.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  if (ec != std::errc()) return "0";
  std::string out(buf, end);
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

// ---- JSON ----

Json ToJson(const Ingredient& i) {
  return {{"id", i.id},
          {"name", i.name},
          {"unit", i.unit},
          {"pack_size", i.pack_size},
          {"pack_price_cents", i.pack_price_cents},
          {"stock", i.stock},
          {"low_stock", i.low_stock},
          {"low", i.low},
          {"supplier_id", i.supplier_id},
          {"supplier_name", i.supplier_name},
          {"reorder_target", i.reorder_target}};
}

Json ToJson(const RecipeLine& l) {
  return {{"id", l.id},
          {"ingredient_id", l.ingredient_id},
          {"ingredient_name", l.ingredient_name},
          {"unit", l.unit},
          {"amount", l.amount},
          {"cost_cents", l.cost_cents}};
}

Json ToJson(const RecipeCost& c) {
  return {{"item_id", c.item_id},
          {"lines", JsonList(c.lines)},
          {"cost_cents", c.cost_cents},
          {"price_cents", c.price_cents}};
}

Json ToJson(const InventoryEntry& e) {
  return {{"kind", e.kind}, {"delta", e.delta}, {"stock_after", e.stock_after},
          {"note", e.note}, {"at", e.at},       {"staff", e.staff}};
}

}  // namespace wk::inventory
