// Booking a sale of 5 lines whose items each use 4 ingredients with tracked stock,
// against the floor: the same booking of items without recipes, on a database with
// 100,000 earlier orders and 300 ingredients. Target: at most 1.3x the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/uuid.h"
#include "sales/pos.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

constexpr int kExistingOrders = 100000;
constexpr int kIngredients = 300;
constexpr int kLines = 5;
// Five booked lines with four recipe rows each make 20 ingredient rows for one sale.
constexpr int kRecipeLines = 4;
// Further items with recipes, so the recipe index has more than the booked items to sort out.
constexpr int kOtherRecipeItems = 200;

std::string g_path;

using wk::bench::Check;

void Exec(wk::sql::Db& db, const std::string& sql) { Check(db.Exec(sql).ok(), sql.c_str()); }

// Items "rezeptN" with recipes and "ohneN" without, at the same prices; 300 ingredients
// with tracked stock.
void AddMenuAndRecipes(wk::sql::Db& db) {
  // One transaction spans all the inserts, so SQLite commits once instead of after every row.
  Exec(db, "BEGIN");
  for (int i = 0; i < kLines; ++i) {
    std::string n = std::to_string(i);
    // Prices run 300, 350, 400, 450, 500, the same for both kinds of item, so the two tickets
    // differ only in their recipes.
    std::string price = std::to_string(300 + i * 50);
    Exec(db,
         "INSERT INTO items (id, category_id, name, price_cents, tax_rate) VALUES "
         "('rezept" +
             n + "', 'c', 'Gericht " + n + "', " + price +
             ", 19), "
             "('ohne" +
             n + "', 'c', 'Getränk " + n + "', " + price + ", 19)");
  }
  // Stock starts at 1000000000, room for 80 million times the recipe amount of 12.5, so a long run
  // stays well clear of the low_stock mark of 500.
  auto ingredient = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, low_stock) "
      "VALUES (?1, ?2, 'g', 1000, 890, 1000000000, 500)");
  auto recipe = wk::sql::Stmt::Prepare(
      db, "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES (?1, ?2, 12.5)");
  Check(ingredient && recipe, "prepare");
  for (int i = 0; i < kIngredients; ++i) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
    // reuse of a prepared statement starts with Reset.
    ingredient->Reset();
    Check(ingredient->Bind(1, "zutat" + std::to_string(i))
              .Bind(2, "Zutat " + std::to_string(i))
              .Run()
              .ok(),
          "ingredient");
  }
  // Steps of 7 keep an item's four ingredients distinct: first = 8 gives zutat8, zutat15, zutat22
  // and zutat29. The modulo keeps the number below kIngredients should the constants grow.
  auto add_recipe = [&](const std::string& item, int first) {
    for (int r = 0; r < kRecipeLines; ++r) {
      recipe->Reset();
      Check(recipe->Bind(1, item)
                .Bind(2, "zutat" + std::to_string((first + r * 7) % kIngredients))
                .Run()
                .ok(),
            "recipe");
    }
  };
  // Starting points 0, 4, 8, 12 and 16 make the five recipes share no ingredient, so a ticket
  // touches 20 different stock rows. A step of 7 here would make neighbouring items overlap.
  for (int i = 0; i < kLines; ++i) add_recipe("rezept" + std::to_string(i), i * 4);
  for (int i = 0; i < kOtherRecipeItems; ++i) add_recipe("anderes" + std::to_string(i), i);
  Exec(db, "COMMIT");
  Check(wk::db::MetaSet(db, "register_name", "Kasse 1").ok(), "meta");
  Check(wk::db::MetaSet(db, "current_staff", "Anna").ok(), "meta");
  Check(wk::db::MetaSet(db, "current_shift", "schicht-1").ok(), "meta");
}

// 100,000 earlier sales of the recipe items with their lines and a payment each.
void AddHistory(wk::sql::Db& db) {
  Exec(db, "BEGIN");
  auto order =
      wk::sql::Stmt::Prepare(db,
                             "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, "
                             "item_count, payment_method, "
                             "shift_uuid, staff_name) VALUES (?1, ?2, '2025-06-01T10:00:00+00:00', "
                             "1750, 5, 'cash', 'alt', 'Anna')");
  // Five lines at 350 add up to the 1750 that the order and its payment carry; change one figure
  // and the others must follow.
  auto item = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) "
      "VALUES (?1, 'Gericht', 350, 1, 19, ?2)");
  auto pay = wk::sql::Stmt::Prepare(db,
                                    "INSERT INTO payments (order_uuid, seq, method, amount_cents, "
                                    "given_cents) VALUES (?1, 0, 'cash', 1750, 0)");
  Check(order && item && pay, "prepare");
  // Counting from 1 gives receipts KASSE1-000001 to KASSE1-100000, so the last number equals
  // kExistingOrders.
  for (int i = 1; i <= kExistingOrders; ++i) {
    std::string uuid = wk::NewUuid();
    char no[32];
    std::snprintf(no, sizeof no, "KASSE1-%06d", i);
    order->Reset();
    Check(order->Bind(1, uuid).Bind(2, no).Run().ok(), "order");
    for (int l = 0; l < kLines; ++l) {
      item->Reset();
      Check(item->Bind(1, uuid).Bind(2, "rezept" + std::to_string(l)).Run().ok(), "item");
    }
    pay->Reset();
    Check(pay->Bind(1, uuid).Run().ok(), "payment");
  }
  Exec(db, "COMMIT");
  Check(wk::db::MetaSet(db, "receipt_prefix", "KASSE1").ok(), "meta");
  // The counter stands at the last receipt written above, so numbering that carries on from it
  // does not repeat one from the history.
  Check(wk::db::MetaSet(db, "receipt_counter", std::to_string(kExistingOrders)).ok(), "meta");
}

// The prefix picks the kind of item, "rezept" or "ohne"; the number after it must stay below
// kLines, as AddMenuAndRecipes creates no further ones.
std::vector<wk::pos::TicketLine> Lines(const std::string& prefix) {
  std::vector<wk::pos::TicketLine> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back({prefix + std::to_string(i), 1 + i % 3, {}, 1});
  return lines;
}

// Both benchmarks share this body and differ only in the prefix. The connection, lines and terms
// are made before the loop, so the timing covers the booking alone. Sales go into the same file in
// both cases, and the later benchmark starts from what the earlier one left there.
void Book(benchmark::State& state, const std::string& prefix) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  auto lines = Lines(prefix);
  wk::pos::OrderTerms terms;
  terms.payments = {{"card", 100000, 0, std::nullopt}};
  for (auto _ : state) {
    auto r = wk::pos::BookSale(*db, lines, terms);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_BookWithRecipes(benchmark::State& state) { Book(state, "rezept"); }
void BM_Floor_BookWithoutRecipes(benchmark::State& state) { Book(state, "ohne"); }

// Two seconds at least for each side steadies the averages that the ratio is built from.
BENCHMARK(BM_BookWithRecipes)->MinTime(2.0);
BENCHMARK(BM_Floor_BookWithoutRecipes)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  g_path = dir.File("wenukasse.sqlite");
  {
    // The inner block ends the set-up connection before the benchmarks open their own on the same
    // file.
    wk::sql::Db db = wk::bench::OpenWithSchema(g_path);
    AddMenuAndRecipes(db);
    AddHistory(db);
  }
  // These names repeat the registered function names, so renaming a benchmark means changing them
  // here as well.
  wk::bench::RatioReporter reporter("BM_BookWithRecipes", "BM_Floor_BookWithoutRecipes",
                                    "booking with stock deduction", 1.3);
  return wk::bench::RunBenchmarks(argc, argv, &reporter);
}
