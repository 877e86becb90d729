// Inventory: ingredients, recipes and their costs, stock after sales, stock movements
// with their journal, suppliers and the order proposal.
#include "inventory/inventory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/money.h"
#include "sales/pos.h"
#include "store/audit.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

using inventory::IngredientInput;

// Exercises the inventory functions against a real SQLite database and pins their exact answers,
// stored rows and printed text. The fixture seeds rows by raw SQL, so a test can set up states the
// inventory functions themselves would refuse, such as a pack size of 0. A test then calls the
// function under test and reads the tables back as one string through SQL. Seeded ingredients
// carry dirty 0 and updated_at 'alt', and later checks use these two marks to tell a touched row
// from an untouched one. Amounts that would leave the int64 range are expected to stop at kMax.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Fixture for all database tests here. It adds writers for ingredients, recipes and suppliers to
// the sale fixture, plus short readers that turn a result into a comparable string.
class InventoryTest : public test::SaleTest {
 protected:
  // The base set-up has to come first, because AddItem works on what it prepares. The prices 400
  // and 250 are relied on later: sale totals and the price_cents of recipe costs are written out
  // from them.
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("kuchen", "Kuchen", 400);
    AddItem("kaffee", "Kaffee", 250);
  }

  // An ingredient written straight into its table; NULL columns as none.
  void AddIngredient(const std::string& id, const std::string& name, double pack_size,
                     int64_t pack_price, std::optional<double> stock = std::nullopt,
                     std::optional<double> low = std::nullopt,
                     std::optional<std::string> supplier = std::nullopt,
                     std::optional<double> target = std::nullopt, const std::string& unit = "g") {
    // The row starts with dirty 0 and updated_at 'alt'. A test can therefore prove that code under
    // test marked the row, or left it alone, without knowing the time.
    auto stmt = sql::Stmt::Prepare(
        db_,
        "INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, low_stock, "
        "supplier_id, reorder_target, updated_at, dirty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9, 'alt', 0)");
    // A failed ASSERT in a void helper leaves only the helper, not the calling test. The test runs
    // on with the row missing, but is already marked as failed.
    ASSERT_TRUE(stmt);
    stmt->Bind(1, id).Bind(2, name).Bind(3, unit).Bind(4, pack_size).Bind(5, pack_price);
    stmt->Bind(6, stock).Bind(7, low).Bind(8, supplier).Bind(9, target);
    ASSERT_TRUE(stmt->Run());
  }
  // Writes the line without going through WriteRecipeLine and without looking up either id. Tests
  // use this to build recipes that name an ingredient or item that has no row.
  void AddRecipe(const std::string& item, const std::string& ingredient, double amount) {
    auto stmt = sql::Stmt::Prepare(
        db_, "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->Bind(1, item).Bind(2, ingredient).Bind(3, amount).Run());
  }
  void AddSupplier(const std::string& id, const std::string& name,
                   std::optional<std::string> phone = std::nullopt,
                   std::optional<std::string> email = std::nullopt) {
    auto stmt = sql::Stmt::Prepare(
        db_, "INSERT INTO suppliers (id, name, phone, email) VALUES (?1, ?2, ?3, ?4)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->Bind(1, id).Bind(2, name).Bind(3, phone).Bind(4, email).Run());
  }
  // quote() keeps an untracked stock visible as the text NULL and a real number recognisable by
  // its decimal point, so 1000 reads as "1000.0".
  std::string Stock(const std::string& id) {
    return Rows("SELECT quote(stock) FROM ingredients WHERE id = '" + id + "'");
  }
  // Books the lines as a sale paid by one card payment. Callers pass the sum of the lines as
  // total, for example 3 x 400 = 1200. The returned id is what a later cancellation needs; after a
  // failed booking it is empty and the test is marked as failed.
  std::string Sell(const std::vector<pos::TicketLine>& lines, int64_t total) {
    auto r = Book(lines, Paid({Card(total)}));
    EXPECT_TRUE(r) << r.error();
    return r ? r->client_uuid : "";
  }
  // Folds success and refusal into one string, so a case table can hold "ok" beside the error
  // messages.
  std::string Save(const IngredientInput& in) {
    auto r = inventory::UpsertIngredient(db_, in);
    return r ? "ok" : r.error();
  }
  // Gives an input that passes every check unless an argument breaks one. No id is set, so saving
  // it creates a new row; stock, threshold, supplier and target stay at their defaults.
  static IngredientInput Input(const std::string& name, double pack_size = 1000,
                               int64_t price = 890) {
    IngredientInput in;
    in.name = name;
    in.unit = "g";
    in.pack_size = pack_size;
    in.pack_price_cents = price;
    return in;
  }
  // Picks the entry with the highest id. Older entries may remain in the log, so a loop need not
  // clear it between cases.
  std::string LastAudit() {
    return Rows("SELECT action || ' | ' || details FROM audit_log ORDER BY id DESC LIMIT 1");
  }
};

// ---- ingredients ----

TEST_F(InventoryTest, IngredientSaveRefusesInTheOrderOfItsChecks) {
  AddSupplier("s1", "Bauer");
  // The first case breaks two rules at once, and the message about the name wins, which fixes the
  // order of the checks. The price limits are tested on both sides of each edge: -1 and 0,
  // kMaxAmountCents and one above it.
  const struct {
    const char* name;
    IngredientInput in;
    const char* answer;
  } kCases[] = {
      {"name of spaces, pack size 0 too", Input("   ", 0), "Der Zutatenname darf nicht leer sein."},
      {"pack size 0", Input("Mehl", 0), "Die Packungsgröße muss größer als 0 sein."},
      {"negative pack size", Input("Mehl", -1), "Die Packungsgröße muss größer als 0 sein."},
      {"pack size 0.5", Input("Mehl", 0.5), "ok"},
      {"pack price 0", Input("Mehl", 1000, 0), "ok"},
      {"pack price -1", Input("Mehl", 1000, -1), "Der Packungspreis darf nicht negativ sein."},
      {"pack price at the money ceiling", Input("Mehl", 1000, kMaxAmountCents), "ok"},
      {"pack price above the money ceiling", Input("Mehl", 1000, kMaxAmountCents + 1),
       "Der Betrag ist zu groß."},
      {"largest pack price", Input("Mehl", 1000, kMax), "Der Betrag ist zu groß."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Accepted cases stay in the table, so each case compares with the count taken just before it.
    // Several of them are called Mehl, which also shows that a name need not be unique.
    int64_t before = Int("SELECT COUNT(*) FROM ingredients");
    std::string answer = Save(c.in);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM ingredients"), before + (answer == "ok" ? 1 : 0));
  }

  // A supplier id that names no row refuses the save, while an id of spaces only counts as no
  // supplier and is stored as NULL.
  IngredientInput missing_supplier = Input("Mehl");
  missing_supplier.supplier_id = "weg";
  EXPECT_EQ(Save(missing_supplier), "Der gewählte Lieferant existiert nicht mehr.");
  IngredientInput spaces_supplier = Input("Zucker");
  spaces_supplier.supplier_id = "  ";
  EXPECT_EQ(Save(spaces_supplier), "ok");
  EXPECT_EQ(Rows("SELECT quote(supplier_id) FROM ingredients WHERE name = 'Zucker'"), "NULL");

  // An id that is sent must belong to an existing row. An unknown one is refused and does not fall
  // back to creating a new ingredient.
  IngredientInput unknown = Input("Salz");
  unknown.id = "gibt-es-nicht";
  int64_t before = Int("SELECT COUNT(*) FROM ingredients");
  EXPECT_EQ(Save(unknown), "Zutat nicht gefunden.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ingredients"), before);
}

TEST_F(InventoryTest, UnitsOtherThanMillilitresAndPiecesAreGrams) {
  // Only the exact spellings "ml" and "Stk" survive. Case, a leading space or an unlisted unit
  // turns the value into "g" without an error, and the amounts are not converted.
  const struct {
    const char* sent;
    const char* stored;
  } kCases[] = {{"ml", "ml"}, {"Stk", "Stk"}, {"g", "g"}, {"stk", "g"}, {"Stück", "g"},
                {"kg", "g"},  {"l", "g"},     {"", "g"},  {"G", "g"},   {" ml", "g"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sent);
    IngredientInput in = Input("Zutat");
    in.unit = c.sent;
    auto id = inventory::UpsertIngredient(db_, in);
    ASSERT_TRUE(id) << id.error();
    // The returned id picks out the new row, since all cases save under the same name.
    EXPECT_EQ(Rows("SELECT unit FROM ingredients WHERE id = '" + *id + "'"), c.stored);
  }
}

TEST_F(InventoryTest, SavingCreatesThenUpdatesEveryFieldAndMarksTheRowForUpload) {
  AddSupplier("s1", "Bauer");
  IngredientInput in = Input("  Mehl  ", 1000, 890);
  in.stock = 2500;
  in.low_stock = 500;
  in.supplier_id = "s1";
  in.reorder_target = 3000;
  auto id = inventory::UpsertIngredient(db_, in);
  ASSERT_TRUE(id) << id.error();
  // 36 characters is the length of a UUID in its usual text form with hyphens.
  EXPECT_EQ(id->size(), 36u);
  // In SQL, joining text with a NULL gives NULL for the whole expression. Every column named here
  // must therefore be filled for the string to match, and updated_at is reduced to a yes or no
  // because its value changes.
  EXPECT_EQ(
      Rows("SELECT name || '/' || unit || '/' || pack_size || '/' || pack_price_cents || '/' || "
           "stock || '/' || low_stock || '/' || supplier_id || '/' || reorder_target || '/' || "
           "dirty || '/' || (updated_at IS NOT NULL) FROM ingredients"),
      "Mehl/g/1000.0/890/2500.0/500.0/s1/3000.0/1/1");

  // Stock null switches tracking off; the row stays the same row.
  in.id = *id;
  in.name = "Weizenmehl";
  in.stock.reset();
  in.supplier_id.reset();
  // Creating the row has already set dirty to 1. It is cleared here so that the 1 expected below
  // can only come from the update.
  Sql("UPDATE ingredients SET dirty = 0");
  ASSERT_EQ(Save(in), "ok");
  // Stock and supplier need quote() now that they are NULL; without it the joined string would be
  // NULL as a whole. There is no WHERE, so a second row would show up in the result too.
  EXPECT_EQ(Rows("SELECT name || '/' || quote(stock) || '/' || quote(supplier_id) || '/' || dirty "
                 "FROM ingredients"),
            "Weizenmehl/NULL/NULL/1");
}

TEST_F(InventoryTest, TheLowStockRuleNeedsStockAndThreshold) {
  // An ingredient is low when its stock is at or below the threshold, so 3 of 3 counts and 4 of 3
  // does not. If either value is missing it is never low. A threshold of 0 is a real threshold:
  // stock 0 and stock -1 are both low.
  const struct {
    std::optional<double> stock, low;
    bool is_low;
  } kCases[] = {{3, 3, true},
                {2, 3, true},
                {4, 3, false},
                {3, std::nullopt, false},
                {std::nullopt, 3, false},
                {-1, 0, true},
                {0, 0, true},
                {std::nullopt, std::nullopt, false}};
  int64_t low_count = 0;
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n);
    EXPECT_EQ(inventory::IsLow(c.stock, c.low), c.is_low);
    // The names "Zutat 0" to "Zutat 7" sort in the order of the table, which lets the last loop
    // compare by index. With more than ten cases "Zutat 10" would sort before "Zutat 2" and break
    // that.
    AddIngredient("i" + std::to_string(n), "Zutat " + std::to_string(n), 1000, 100, c.stock, c.low);
    low_count += c.is_low;
    ++n;
  }
  // The count and the low flag in the list must both agree with IsLow, so a change to the rule has
  // to reach all three.
  EXPECT_EQ(inventory::CountLowStock(db_), low_count);
  auto list = inventory::LoadIngredients(db_);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), std::size(kCases));
  for (size_t i = 0; i < list->size(); ++i) EXPECT_EQ((*list)[i].low, kCases[i].is_low) << i;
}

TEST_F(InventoryTest, TheListOrdersByteWiseNamesTheSupplierAndLeavesOutUnreadableRows) {
  AddSupplier("s1", "Bauer");
  // Lower-case "apfel" is expected after "Zwiebel", because the byte of 'Z' is smaller than that
  // of 'a'.
  AddIngredient("a", "apfel", 1000, 100, std::nullopt, std::nullopt, std::string("s1"));
  // The supplier "weg" has no row. The ingredient must still be listed, keeping its supplier_id
  // but showing a null supplier_name.
  AddIngredient("z", "Zwiebel", 500, 200, 4.5, 5, std::string("weg"), 20);
  AddIngredient("k", "Kaputt", 1000, 100);
  // SQLite can hold text in a column meant for numbers. A row with such a price is left out of the
  // list, while the other rows are still answered.
  Sql("UPDATE ingredients SET pack_price_cents = 'viel' WHERE id = 'k'");
  auto list = inventory::LoadIngredients(db_);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(
      DumpJson(JsonList(*list)),
      R"([{"id":"z","name":"Zwiebel","unit":"g","pack_size":500.0,"pack_price_cents":200,)"
      R"("stock":4.5,"low_stock":5.0,"low":true,"supplier_id":"weg","supplier_name":null,)"
      R"("reorder_target":20.0},)"
      R"({"id":"a","name":"apfel","unit":"g","pack_size":1000.0,"pack_price_cents":100,)"
      R"("stock":null,"low_stock":null,"low":false,"supplier_id":"s1","supplier_name":"Bauer",)"
      R"("reorder_target":null}])");
}

TEST_F(InventoryTest, AnIngredientInUseStaysAndAFreeOneLeavesATombstone) {
  AddIngredient("mehl", "Mehl", 1000, 890);
  AddRecipe("kuchen", "mehl", 250);
  // "brot" is not an item in this database, yet its recipe line counts as a use. That is why the
  // message speaks of 2 recipes.
  AddRecipe("brot", "mehl", 500);
  Status used = inventory::RemoveIngredient(db_, "mehl");
  ASSERT_FALSE(used);
  EXPECT_EQ(used.error(), "Diese Zutat steckt noch in 2 Rezept(en) — bitte dort zuerst entfernen.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ingredients"), 1);
  // A refused deletion must not leave a tombstone, since the ingredient still exists here.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);

  Sql("DELETE FROM recipe_items");
  Sql("INSERT INTO inventory_tx (ingredient_id, kind, at) VALUES ('mehl', 'zugang', 'x')");
  EXPECT_TRUE(inventory::RemoveIngredient(db_, "mehl"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ingredients"), 0);
  // The journal is append-only and outlives its ingredient.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM inventory_tx"), 1);
  // Removing an id that was never present succeeds and records a tombstone as well, so repeating a
  // deletion is no error.
  EXPECT_TRUE(inventory::RemoveIngredient(db_, "nie-da"));
  EXPECT_EQ(Rows("SELECT entity || ':' || id FROM sync_tombstones ORDER BY id"),
            "ingredient:mehl|ingredient:nie-da");
}

TEST_F(InventoryTest, AFailedCountOfRecipesRefusesTheDeletion) {
  AddIngredient("mehl", "Mehl", 1000, 890);
  // With the table renamed, the query that counts the uses fails. The failure must stop the
  // deletion with its own message; taken as zero uses, it would let an ingredient go that may
  // still be in a recipe.
  Sql("ALTER TABLE recipe_items RENAME TO recipe_items_alt");
  Status s = inventory::RemoveIngredient(db_, "mehl");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "no such table: recipe_items");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ingredients"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);
}

// ---- recipes and costs ----

TEST_F(InventoryTest, ALineCostsItsShareOfThePackRoundedHalfAwayFromZero) {
  // The cost is amount / pack_size x price: 250 / 1000 x 890 = 222.5, rounded to 223. A pack size
  // of 0 or below gives cost 0, so there is no division by zero, and a result too large for int64
  // stops at kMax.
  const struct {
    double amount, pack_size;
    int64_t price, cents;
  } kCases[] = {
      {250, 1000, 890, 223},  // 222.5
      {250, 1000, 0, 0},     {1, 3, 100, 33},
      {2, 3, 100, 67},       {0.5, 1, 1, 1},  // 0.5 goes up
      {250, 0, 890, 0},      {250, -5, 890, 0},
      {1e300, 1, 100, kMax}, {-250, 1000, 890, -223},  // halves away from zero in both directions
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.amount << " of " << c.pack_size << " for " << c.price);
    EXPECT_EQ(inventory::LineCostCents(c.amount, c.pack_size, c.price), c.cents);
  }
}

TEST_F(InventoryTest, TheRecipeOfAnItemListsItsLinesByNameWithTheirCosts) {
  AddIngredient("mehl", "Mehl", 1000, 890);
  AddIngredient("ei", "Ei", 10, 300, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Stk");
  // A pack size of 0 cannot be priced. The line stays in the recipe and costs 0.
  AddIngredient("luft", "Luft", 0, 500);
  AddRecipe("kuchen", "mehl", 250);
  AddRecipe("kuchen", "ei", 2);
  AddRecipe("kuchen", "luft", 7);
  // No ingredient has this id, so the line has no name or unit to show and is missing from the
  // answer.
  AddRecipe("kuchen", "verschwunden", 5);
  auto cost = inventory::LoadRecipeCost(db_, "kuchen");
  ASSERT_TRUE(cost) << cost.error();
  // The lines come by ingredient name, while their ids 1 to 3 follow the order of insertion. Eggs
  // cost 2 / 10 x 300 = 60 and flour 223, so the sum is 60 + 0 + 223 = 283.
  EXPECT_EQ(
      DumpJson(inventory::ToJson(*cost)),
      R"({"item_id":"kuchen","lines":[)"
      R"({"id":2,"ingredient_id":"ei","ingredient_name":"Ei","unit":"Stk","amount":2.0,"cost_cents":60},)"
      R"({"id":3,"ingredient_id":"luft","ingredient_name":"Luft","unit":"g","amount":7.0,"cost_cents":0},)"
      R"({"id":1,"ingredient_id":"mehl","ingredient_name":"Mehl","unit":"g","amount":250.0,"cost_cents":223}],)"
      R"("cost_cents":283,"price_cents":400})");

  // An item without a recipe is a valid answer with no lines and cost 0. Only an unknown item is
  // an error.
  auto none = inventory::LoadRecipeCost(db_, "kaffee");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(DumpJson(inventory::ToJson(*none)),
            R"({"item_id":"kaffee","lines":[],"cost_cents":0,"price_cents":250})");

  auto missing = inventory::LoadRecipeCost(db_, "gibt-es-nicht");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Artikel nicht gefunden.");
}

TEST_F(InventoryTest, ARecipeOfAbsurdAmountsSaturatesItsSum) {
  AddIngredient("a", "A", 1, 100);
  AddIngredient("b", "B", 1, 100);
  // Each of the two lines already reaches kMax by itself. Adding them plainly would overflow a
  // signed integer, so the sum has to stop at kMax too.
  AddRecipe("kuchen", "a", 1e300);
  AddRecipe("kuchen", "b", 1e300);
  auto cost = inventory::LoadRecipeCost(db_, "kuchen");
  ASSERT_TRUE(cost) << cost.error();
  EXPECT_EQ(cost->cost_cents, kMax);
}

TEST_F(InventoryTest, SettingARecipeLineChangesThePairsOneLine) {
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "kuchen", "mehl", 250));
  int64_t id = Int("SELECT id FROM recipe_items");
  // Resets both marks, so the check below shows that the second write sets them again.
  Sql("UPDATE recipe_items SET dirty = 0, updated_at = 'alt'");
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "kuchen", "mehl", 12));
  // The same id with the new amount proves that the existing line was changed, not deleted and
  // inserted anew.
  EXPECT_EQ(Rows("SELECT id || '/' || amount || '/' || dirty || '/' || (updated_at <> 'alt') FROM "
                 "recipe_items"),
            std::to_string(id) + "/12.0/1/1");
  // Either id is taken as sent, without a look at items or ingredients.
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "nie-da", "auch-nicht", 1));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM recipe_items"), 2);
}

TEST_F(InventoryTest, RemovingARecipeLineLeavesATombstoneAndSettingItAgainTakesItBack) {
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "kuchen", "mehl", 250));
  // An amount of 0 is the way to remove a line; the negative amount further down acts the same.
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "kuchen", "mehl", 0));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM recipe_items"), 0);
  // The bar here is part of the tombstone's id, which joins item and ingredient. In other checks a
  // bar separates two rows, but a second row would bring its own entity and colon.
  EXPECT_EQ(Rows("SELECT entity || ':' || id FROM sync_tombstones"), "recipe:kuchen|mehl");
  // The old time is replaced by a marker to show that removing a line that is already gone renews
  // the tombstone's time and does not add a second tombstone.
  Sql("UPDATE sync_tombstones SET at = 'alt'");
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "kuchen", "mehl", -3));
  EXPECT_EQ(Rows("SELECT at <> 'alt' FROM sync_tombstones"), "1");

  // Set again: the next upload sends the line and must not delete it afterwards.
  ASSERT_TRUE(inventory::WriteRecipeLine(db_, "kuchen", "mehl", 300));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);
  EXPECT_EQ(Rows("SELECT amount || '/' || dirty FROM recipe_items"), "300.0/1");
}

// Several connections write the same new pair at once. None of them may fail and the pair must end
// up with one line. Which amount wins is left open, as that depends on the order of the threads.
TEST_F(InventoryTest, FirstWritesOfOnePairAtTheSameMomentMakeOneLine) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 15;
  for (int round = 0; round < kRounds; ++round) {
    // A fresh item per round makes every round a first write again. With one fixed item, only the
    // first round would test the race between inserts.
    std::string item = "artikel-" + std::to_string(round);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      // The writer number is captured by value because the loop changes it while threads start.
      // The item can be captured by reference, since all threads are joined before it goes out of
      // scope.
      writers.emplace_back([&, w] {
        // Each thread opens its own connection, so the writers compete through the database's
        // locking and do not share db_.
        sql::Db db = Open();
        Status s = inventory::WriteRecipeLine(db, item, "mehl", 10 + w);
        EXPECT_TRUE(s) << s.error();
      });
    }
    for (auto& t : writers) t.join();
  }
  // 4 writers in 15 rounds make 60 writes but only 15 distinct pairs, so 15 rows are expected.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM recipe_items"), kRounds);
}

// ---- stock after sales ----

TEST_F(InventoryTest, ASaleTakesTheRecipeAmountsOffTheTrackedStock) {
  AddIngredient("mehl", "Mehl", 1000, 890, 5);
  AddIngredient("vanille", "Vanille", 1000, 890, 100);
  AddIngredient("zucker", "Zucker", 1000, 890);  // not tracked
  AddIngredient("bohnen", "Bohnen", 1000, 890, 1000);
  AddRecipe("kuchen", "mehl", 2);
  AddRecipe("kuchen", "vanille", 12.5);
  AddRecipe("kuchen", "zucker", 50);
  // Three cakes take 3 x 2 = 6 off the flour, 5 - 6 = -1, and 3 x 12.5 = 37.5 off the vanilla, 100
  // - 37.5 = 62.5.
  Sell({{"kuchen", 3, {}, 1}}, 1200);
  EXPECT_EQ(Stock("mehl"), "-1.0");  // no lower bound
  EXPECT_EQ(Stock("vanille"), "62.5");
  EXPECT_EQ(Stock("zucker"), "NULL");
  EXPECT_EQ(Stock("bohnen"), "1000.0");  // no line for the item
  // Only rows whose stock changed may be marked. Sugar is in the recipe but untracked, and the
  // beans are in no recipe, so both keep dirty 0 and their old updated_at.
  EXPECT_EQ(
      Rows(
          "SELECT id || ':' || dirty || ':' || (updated_at <> 'alt') FROM ingredients ORDER BY id"),
      "bohnen:0:0|mehl:1:1|vanille:1:1|zucker:0:0");
  // The running consumption is in the receipts, not in the stock journal.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM inventory_tx"), 0);

  // Two lines of the same item deduct twice; an item without recipe changes nothing.
  Sell({{"kuchen", 1, {}, 1}, {"kuchen", 1, {}, 1}, {"kaffee", 2, {}, 1}}, 1300);
  EXPECT_EQ(Stock("mehl"), "-5.0");
  EXPECT_EQ(Stock("vanille"), "37.5");
}

TEST_F(InventoryTest, CancellationsGiveNoStockBackAndTrainingSalesTakeNone) {
  AddIngredient("mehl", "Mehl", 1000, 890, 1000);
  AddRecipe("kuchen", "mehl", 250);
  std::string sale = Sell({{"kuchen", 2, {}, 1}}, 800);
  EXPECT_EQ(Stock("mehl"), "500.0");
  // Cancelling leaves the stock at 500; the 2 x 250 taken by the sale are not put back.
  auto storno = pos::BookStorno(db_, sale);
  ASSERT_TRUE(storno) << storno.error();
  EXPECT_EQ(Stock("mehl"), "500.0");

  // The real sale above marked the row. Both marks are reset so the training sale can be shown to
  // leave the row entirely alone.
  Sql("UPDATE ingredients SET dirty = 0, updated_at = 'alt'");
  // Only the exact value "1" counts as training; "true" and " 1" deduct as usual. The expected
  // stocks build on each other, 500, 250, 0, -250, so the order of the cases matters.
  const struct {
    const char* value;
    const char* stock_after;
  } kCases[] = {{"1", "500.0"}, {"0", "250.0"}, {"true", "0.0"}, {" 1", "-250.0"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    Meta("training_mode", c.value);
    Sell({{"kuchen", 1, {}, 1}}, 400);
    EXPECT_EQ(Stock("mehl"), c.stock_after);
    // This check fits only the training case. The later sales are real ones and mark the row.
    if (std::string(c.value) == "1") {
      EXPECT_EQ(Rows("SELECT dirty || updated_at FROM ingredients"), "0alt");
    }
  }
}

TEST_F(InventoryTest, AFailingDeductionFailsTheWholeBooking) {
  AddIngredient("mehl", "Mehl", 1000, 890, 1000);
  AddRecipe("kuchen", "mehl", 250);
  // The trigger makes every update of a stock fail, which stands for an error in the middle of a
  // booking.
  Sql("CREATE TRIGGER kein_bestand BEFORE UPDATE OF stock ON ingredients "
      "BEGIN SELECT RAISE(ABORT, 'Bestand gesperrt'); END");
  // Taken after the trigger is created, so the comparison covers only what the booking itself may
  // have left behind.
  std::string before = Footprint();
  auto r = Book({{"kuchen", 1, {}, 1}}, Paid({Card(400)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bestand gesperrt");
  EXPECT_EQ(Footprint(), before);
  // A sale without recipe touches no ingredient and books.
  EXPECT_TRUE(Book({{"kaffee", 1, {}, 1}}, Paid({Card(250)})));
}

TEST_F(InventoryTest, DeductingSkipsLinesWithoutQuantity) {
  AddIngredient("mehl", "Mehl", 1000, 890, 1000);
  AddRecipe("kuchen", "mehl", 250);
  // Quantities of 0 and -2 are skipped, which leaves 1000 - 250 = 750. Counting the -2 would give
  // 500 back and end at 1250.
  ASSERT_TRUE(inventory::DeductStock(db_, {{"kuchen", 0}, {"kuchen", -2}, {"kuchen", 1}}));
  EXPECT_EQ(Stock("mehl"), "750.0");
}

// ---- stock movements and journal ----

TEST_F(InventoryTest, EveryKindOfMovementBooksStockJournalAndAudit) {
  // A receipt adds, shrinkage subtracts, and a count sets the stock and journals the difference.
  // Shrinkage stops at 0 but keeps the entered amount: stock 2 less 5 gives delta -5 and stock 0,
  // so delta is not always the change in stock. A note is trimmed, and one of spaces becomes NULL.
  // A count of -0.0 must come out as plain 0, without a minus sign.
  const struct {
    const char* name;
    double stock;
    const char* kind;
    double amount;
    const char* note;
    const char* answer;
    const char* journal;  // kind/delta/stock_after/note
    const char* audit;
  } kCases[] = {
      {"receipt", 1000, "zugang", 500, "", "Zugang gebucht — Bestand jetzt 1500 g.",
       "zugang/500.0/1500.0/NULL", "bestand_zugang | Mehl: +500 g → Bestand 1500 g"},
      {"receipt with a note of spaces", 1000, "zugang", 0.25, "   ",
       "Zugang gebucht — Bestand jetzt 1000,25 g.", "zugang/0.25/1000.25/NULL",
       "bestand_zugang | Mehl: +0,25 g → Bestand 1000,25 g"},
      {"shrinkage below zero", 2, "schwund", 5, " Bruch ", "Schwund gebucht — Bestand jetzt 0 g.",
       "schwund/-5.0/0.0/'Bruch'", "bestand_schwund | Mehl: -5 g → Bestand 0 g (Bruch)"},
      {"shrinkage of a negative stock", -3, "schwund", 1, "verdorben",
       "Schwund gebucht — Bestand jetzt 0 g.", "schwund/-1.0/0.0/'verdorben'",
       "bestand_schwund | Mehl: -1 g → Bestand 0 g (verdorben)"},
      {"count to zero", 40, "inventur", 0, "", "Inventur gebucht — Bestand jetzt 0 g.",
       "inventur/-40.0/0.0/NULL", "inventur | Mehl: -40 g → Bestand 0 g"},
      {"count equal to the stock", 40, "inventur", 40, "Monatsende",
       "Inventur gebucht — Bestand jetzt 40 g.", "inventur/0.0/40.0/'Monatsende'",
       "inventur | Mehl: +0 g → Bestand 40 g (Monatsende)"},
      {"count of minus zero", 0, "inventur", -0.0, "", "Inventur gebucht — Bestand jetzt 0 g.",
       "inventur/0.0/0.0/NULL", "inventur | Mehl: +0 g → Bestand 0 g"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Leaves one ingredient and later one journal row per case, which the reads without WHERE
    // depend on. The audit log is not cleared, so its newest entry is read.
    Sql("DELETE FROM ingredients; DELETE FROM inventory_tx");
    AddIngredient("mehl", "Mehl", 1000, 890, c.stock);
    // The name set here is expected in the journal's staff column.
    Meta("current_staff", "Anna");
    auto answer = inventory::AdjustStock(db_, "mehl", c.kind, c.amount, c.note);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, c.answer);
    EXPECT_EQ(Rows("SELECT kind || '/' || delta || '/' || stock_after || '/' || quote(note) FROM "
                   "inventory_tx"),
              c.journal);
    // The ingredient must hold exactly the stock its journal row states, and must be marked and
    // given a new time. Comparing the two tables avoids a further expected value per case.
    EXPECT_EQ(Rows("SELECT stock || '/' || dirty || '/' || (updated_at <> 'alt') FROM ingredients"),
              Rows("SELECT stock_after || '/1/1' FROM inventory_tx"));
    EXPECT_EQ(Rows("SELECT staff FROM inventory_tx"), "Anna");
    EXPECT_EQ(LastAudit(), c.audit);
  }
}

TEST_F(InventoryTest, RefusedMovementsWriteNothing) {
  AddIngredient("mehl", "Mehl", 1000, 890, 100);
  AddIngredient("salz", "Salz", 1000, 890);  // stock not tracked
  // Several cases break more than one rule and so fix the order: the ingredient must exist, then
  // be tracked, then the amount must be valid, and only then is the kind looked at. Kinds are
  // matched with exact case. Only receipt and shrinkage refuse an amount of 0, and shrinkage also
  // needs a reason.
  const struct {
    const char* id;
    const char* kind;
    double amount;
    const char* note;
    const char* answer;
  } kCases[] = {
      {"weg", "zugang", 5, "", "Zutat nicht gefunden."},
      {"salz", "zugang", 5, "",
       "Für diese Zutat wird kein Bestand geführt (Bestand in der Zutat setzen)."},
      {"salz", "quatsch", -1, "",
       "Für diese Zutat wird kein Bestand geführt (Bestand in der Zutat setzen)."},
      {"mehl", "quatsch", -1, "", "Bitte eine gültige Menge eingeben."},
      {"mehl", "inventur", -1, "", "Bitte eine gültige Menge eingeben."},
      {"mehl", "zugang", std::numeric_limits<double>::infinity(), "",
       "Bitte eine gültige Menge eingeben."},
      {"mehl", "zugang", std::nan(""), "", "Bitte eine gültige Menge eingeben."},
      {"mehl", "zugang", 0, "", "Zugang braucht eine Menge größer 0."},
      {"mehl", "schwund", 0, "Bruch", "Schwund braucht eine Menge größer 0."},
      {"mehl", "schwund", 3, "  ", "Schwund braucht einen Grund (z. B. „Bruch“, „verdorben“)."},
      {"mehl", "Zugang", 3, "", "Unbekannte Bewegungsart."},
      {"mehl", "INVENTUR", 3, "", "Unbekannte Bewegungsart."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.kind << " " << c.amount);
    auto answer = inventory::AdjustStock(db_, c.id, c.kind, c.amount, c.note);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.answer);
  }
  EXPECT_EQ(Stock("mehl"), "100.0");
  // Neither count can be negative, so a sum of 0 means that both tables are empty.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM inventory_tx") + Int("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(InventoryTest, AFailedJournalRowLeavesTheStockAsItWas) {
  AddIngredient("mehl", "Mehl", 1000, 890, 100);
  // The insert into the journal is made to fail. A stock that changed without its journal row
  // would no longer be explained by the journal, so the whole movement must be undone, audit entry
  // included.
  Sql("CREATE TRIGGER kein_journal BEFORE INSERT ON inventory_tx "
      "BEGIN SELECT RAISE(ABORT, 'Journal voll'); END");
  auto answer = inventory::AdjustStock(db_, "mehl", "zugang", 5, "");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Journal voll");
  EXPECT_EQ(Stock("mehl"), "100.0");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(InventoryTest, TheJournalAnswersTheNewestMovementsFirst) {
  AddIngredient("mehl", "Mehl", 1000, 890, 0);
  AddIngredient("salz", "Salz", 1000, 890, 0);
  for (int i = 1; i <= 12; ++i) ASSERT_TRUE(inventory::AdjustStock(db_, "mehl", "zugang", i, ""));
  // A later movement of another ingredient must not appear in the journal of "mehl", although it
  // is the newest of all.
  ASSERT_TRUE(inventory::AdjustStock(db_, "salz", "zugang", 99, ""));
  auto ten = inventory::LoadInventoryJournal(db_, "mehl", 10);
  ASSERT_TRUE(ten) << ten.error();
  ASSERT_EQ(ten->size(), 10u);
  // The twelve receipts add up to 1 + 2 + ... + 12 = 78, the stock after the newest one. The ten
  // newest run from 12 down to 3.
  EXPECT_EQ(ten->front().delta, 12);
  EXPECT_EQ(ten->front().stock_after, 78);
  EXPECT_EQ(ten->back().delta, 3);
  // The first 60 characters end right after the note; the rest of the object is not compared.
  EXPECT_EQ(DumpJson(inventory::ToJson(ten->front())).substr(0, 60),
            R"({"kind":"zugang","delta":12.0,"stock_after":78.0,"note":null)");

  // A limit below 1 is raised to 1, so 0 and -5 still answer one row. A limit above the number of
  // movements answers all 12.
  const struct {
    int64_t limit;
    size_t rows;
  } kLimits[] = {{0, 1}, {-5, 1}, {1, 1}, {100, 12}, {500, 12}};
  for (const auto& c : kLimits) {
    SCOPED_TRACE(c.limit);
    auto rows = inventory::LoadInventoryJournal(db_, "mehl", c.limit);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), c.rows);
  }
  auto none = inventory::LoadInventoryJournal(db_, "nie-da", 10);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(InventoryTest, ADeductionRacingAnAdjustmentLosesNothing) {
  AddIngredient("mehl", "Mehl", 1000, 890, 1000);
  AddRecipe("kuchen", "mehl", 300);
  // A sale holds the write lock with its deduction done but not yet committed...
  auto tx = sql::Tx::BeginImmediate(db_);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(inventory::DeductStock(db_, {{"kuchen", 1}}));
  // ...while goods are received on another connection.
  Result<std::string> received = Fail("nicht gelaufen");
  std::thread adjust([&] {
    sql::Db other = Open();
    received = inventory::AdjustStock(other, "mehl", "zugang", 10, "");
  });
  // Gives the other thread time to run into the lock. It must read the stock only once it may
  // write: 1000 - 300 + 10 = 710. Had it read 1000 beforehand, it would write 1010 and the sale's
  // deduction would be lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(tx->Commit());
  // The result belongs to the other thread until the join, so it is read only afterwards.
  adjust.join();
  ASSERT_TRUE(received) << received.error();
  EXPECT_EQ(*received, "Zugang gebucht — Bestand jetzt 710 g.");
  EXPECT_EQ(Stock("mehl"), "710.0");
}

TEST(FormatQuantityTest, TwoDecimalsAtMostWithADecimalComma) {
  // Halves go by the stored binary value. 2.675 is held as slightly less and gives 2,67, while
  // 0.125 and 0.375 are exact halves and go to the even digit, 0,12 and 0,38. Trailing zeros are
  // dropped only behind the comma, so 1000 stays whole. -0.004 keeps its sign as "-0".
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {2.5, "2,5"},    {0.1 + 0.2, "0,3"},    {1000, "1000"}, {2.675, "2,67"}, {0.125, "0,12"},
      {0.375, "0,38"}, {1234.567, "1234,57"}, {0.004, "0"},   {-0.004, "-0"},  {0, "0"},
      {-5, "-5"},      {1e6, "1000000"},      {12.3, "12,3"}, {0.05, "0,05"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(inventory::FormatQuantity(c.value), c.text);
  }
}

// ---- suppliers ----

TEST_F(InventoryTest, SuppliersAreSavedTrimmedAndListedByNameWithoutCase) {
  const struct {
    const char* name;
    const char* answer;
  } kRefused[] = {{"   ", "Der Lieferantenname darf nicht leer sein."},
                  {"", "Der Lieferantenname darf nicht leer sein."}};
  for (const auto& c : kRefused) {
    // The other fields are filled in, so the refusal can only come from the name.
    auto r = inventory::UpsertSupplier(db_, std::nullopt, c.name, "1", "a@b", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.answer);
  }
  auto unknown = inventory::UpsertSupplier(db_, std::string("weg"), "Bauer", "", "", "");
  // As with ingredients, an unknown id is refused and no new supplier is created, which the count
  // of 0 confirms.
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Lieferant nicht gefunden.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM suppliers"), 0);

  auto zentrale = inventory::UpsertSupplier(db_, std::nullopt, "zentrale", "", "", "");
  // Contact fields are trimmed too, and one of spaces only is stored as NULL. The umlaut settles
  // the order below: its UTF-8 bytes are larger than those of plain letters, so "bäcker" comes
  // after "Bauer".
  auto baecker = inventory::UpsertSupplier(db_, std::nullopt, "bäcker", "  ", " b@x.de ", " früh ");
  auto bauer = inventory::UpsertSupplier(db_, std::nullopt, " Bauer ", "0711", "", "");
  ASSERT_TRUE(zentrale && baecker && bauer);
  AddIngredient("mehl", "Mehl", 1000, 890, std::nullopt, std::nullopt, *bauer);
  AddIngredient("milch", "Milch", 1000, 890, std::nullopt, std::nullopt, *bauer);
  // Saving with an existing id returns that same id and replaces the phone number. The two
  // ingredients attached above stay with the supplier.
  auto same = inventory::UpsertSupplier(db_, *bauer, "Bauer", "0711 99", "", "");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *bauer);

  auto list = inventory::LoadSuppliers(db_);
  ASSERT_TRUE(list) << list.error();
  std::string shown;
  for (const auto& s : *list) {
    Json j = inventory::ToJson(s);
    // The ids are generated and differ from run to run, so they are removed before the comparison.
    j.erase("id");
    shown += DumpJson(j) + "\n";
  }
  EXPECT_EQ(shown,
            R"({"name":"Bauer","phone":"0711 99","email":null,"note":null,"ingredient_count":2})"
            "\n"
            R"({"name":"bäcker","phone":null,"email":"b@x.de","note":"früh","ingredient_count":0})"
            "\n"
            R"({"name":"zentrale","phone":null,"email":null,"note":null,"ingredient_count":0})"
            "\n");
}

TEST_F(InventoryTest, DeletingASupplierDetachesItsIngredients) {
  AddSupplier("s1", "Bauer");
  AddSupplier("s2", "Müller");
  for (const char* id : {"a", "b", "c"})
    AddIngredient(id, id, 1000, 100, std::nullopt, std::nullopt, std::string("s1"));
  // An ingredient of another supplier serves as the control: it must keep both its supplier and
  // its dirty 0.
  AddIngredient("d", "d", 1000, 100, std::nullopt, std::nullopt, std::string("s2"));
  ASSERT_TRUE(inventory::RemoveSupplier(db_, "s1"));
  EXPECT_EQ(
      Rows("SELECT id || ':' || quote(supplier_id) || ':' || dirty FROM ingredients ORDER BY id"),
      "a:NULL:1|b:NULL:1|c:NULL:1|d:'s2':0");
  EXPECT_EQ(LastAudit(), "lieferant_geloescht | Bauer: 3 Zutat(en) verloren die Zuordnung");

  // Detached by hand, so that s2 has no ingredients left when it is deleted. The audit log then
  // keeps only the entry for s1.
  Sql("UPDATE ingredients SET supplier_id = NULL WHERE id = 'd'");
  ASSERT_TRUE(inventory::RemoveSupplier(db_, "s2"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 1);  // nobody used it: no entry
  EXPECT_EQ(Int("SELECT COUNT(*) FROM suppliers"), 0);

  // Deleting a supplier twice is an error, unlike deleting an ingredient that does not exist.
  Status missing = inventory::RemoveSupplier(db_, "s1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Lieferant nicht gefunden.");
}

TEST_F(InventoryTest, AFailedSupplierDeletionLeavesItsIngredientsAttached) {
  AddSupplier("s1", "Bauer");
  AddIngredient("mehl", "Mehl", 1000, 100, std::nullopt, std::nullopt, std::string("s1"));
  // The trigger blocks the deletion of the supplier itself. The detached ingredients, their dirty
  // mark and the audit entry must not outlast that failure.
  Sql("CREATE TRIGGER bleibt BEFORE DELETE ON suppliers BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
      "END");
  Status s = inventory::RemoveSupplier(db_, "s1");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "gesperrt");
  EXPECT_EQ(Rows("SELECT supplier_id || ':' || dirty FROM ingredients"), "s1:0");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

// ---- order proposal ----

TEST_F(InventoryTest, TheProposalFillsEachLowIngredientUpToItsTarget) {
  // Packs are (target - stock) / pack_size rounded up, and at least 1: 25 - 12 = 13 in packs of 6
  // gives 3. Without a target above 0, twice the threshold is used, so a threshold of 5 gives 10,
  // and 10 - 2 = 8 in packs of 1 gives 8. If the stock already exceeds the target, one pack is
  // still proposed. A quotient too large for int64 becomes kMax.
  const struct {
    const char* name;
    double stock, low;
    std::optional<double> target;
    double pack_size;
    double expect_target;
    bool is_default;
    int64_t packs;
  } kCases[] = {
      {"rule of thumb", 2, 5, std::nullopt, 10, 10, true, 1},
      {"own target", 0, 5, 30, 10, 30, false, 3},
      {"13 missing in packs of 6", 12, 12, 25, 6, 25, false, 3},
      {"nothing missing", 5, 10, 3, 10, 3, false, 1},
      {"target 0", 2, 5, 0, 1, 10, true, 8},
      {"negative target", 2, 5, -4, 1, 10, true, 8},
      {"negative stock", -4, 0, std::nullopt, 1, 0, true, 4},
      {"huge gap in tiny packs", -1e300, 0, std::nullopt, 1e-300, 0, true, kMax},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Leaves a single ingredient per case, so there is exactly one group with one line.
    Sql("DELETE FROM ingredients");
    AddIngredient("x", "X", c.pack_size, 890, c.stock, c.low, std::nullopt, c.target);
    auto groups = inventory::BuildOrderProposal(db_);
    ASSERT_TRUE(groups) << groups.error();
    ASSERT_EQ(groups->size(), 1u);
    const auto& l = groups->front().lines.at(0);
    EXPECT_EQ(l.target, c.expect_target);
    EXPECT_EQ(l.target_is_default, c.is_default);
    EXPECT_EQ(l.packs, c.packs);
    // The product is formed only for ordinary pack counts, because kMax x 890 would overflow in
    // the test itself.
    EXPECT_EQ(l.cost_cents, c.packs == kMax ? kMax : c.packs * 890);
  }
}

TEST_F(InventoryTest, SaturatedPacksNeverOverflowTheCostOrTheTotal) {
  AddSupplier("s1", "Bauer");
  AddIngredient("a", "A", 1e-300, 890, -1e300, 0, std::string("s1"));
  AddIngredient("b", "B", 1e-300, 890, -1e300, 0, std::string("s1"));
  // An ordinary line of 2 x 890 is added to two lines already at kMax, so the total has to hold
  // its limit over several additions.
  AddIngredient("c", "C", 1, 890, 0, 1, std::string("s1"));
  auto groups = inventory::BuildOrderProposal(db_);
  ASSERT_TRUE(groups) << groups.error();
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ(groups->front().lines.at(0).cost_cents, kMax);
  EXPECT_EQ(groups->front().total_cents, kMax);
}

TEST_F(InventoryTest, TheProposalGroupsBySupplierNameWithThoseWithoutLast) {
  AddSupplier("s-z", "Zentrale", std::string("030 1"));
  // The lower-case name is expected before "Zentrale", so the groups are ordered without regard to
  // case. A plain byte order would put the capital Z first.
  AddSupplier("s-b", "bauer", std::nullopt, std::string("b@x.de"));
  AddIngredient("milch", "Milch", 1000, 100, 0, 1, std::string("s-z"));
  AddIngredient("mehl", "mehl", 1000, 890, 0, 1, std::string("s-b"));
  AddIngredient("eier", "Eier", 10, 300, 0, 1, std::string("s-b"), std::nullopt, "Stk");
  AddIngredient("salz", "Salz", 1000, 50, 0, 1);
  // An ingredient whose supplier has no row joins the group without supplier and is not lost from
  // the proposal.
  AddIngredient("pfeffer", "Pfeffer", 1000, 50, 0, 1, std::string("weg"));
  AddIngredient("zimt", "Zimt", 1000, 50, 5, 1, std::string("s-b"));  // not low
  auto groups = inventory::BuildOrderProposal(db_);
  ASSERT_TRUE(groups) << groups.error();
  std::string shown;
  for (const auto& g : *groups) {
    // A missing phone or email is shown as a dash, which makes absent contacts visible in the
    // expected text.
    shown += g.supplier_name + " [" + g.phone.value_or("-") + " " + g.email.value_or("-") + "]:";
    for (const auto& l : g.lines) shown += " " + l.name;
    shown += " = " + std::to_string(g.total_cents) + "\n";
  }
  // Each low ingredient has threshold 1 and so target 2, and one pack covers it. The totals are
  // therefore plain sums of pack prices, such as 300 + 890 = 1190.
  EXPECT_EQ(shown,
            "bauer [- b@x.de]: Eier mehl = 1190\n"
            "Zentrale [030 1 -]: Milch = 100\n"
            "Ohne Lieferant [- -]: Pfeffer Salz = 100\n");
  EXPECT_EQ(
      DumpJson(inventory::ToJson(groups->back())),
      R"({"supplier_id":null,"supplier_name":"Ohne Lieferant","phone":null,"email":null,"lines":[)"
      R"({"ingredient_id":"pfeffer","name":"Pfeffer","unit":"g","stock":0.0,"target":2.0,)"
      R"("target_is_default":true,"packs":1,"pack_size":1000.0,"cost_cents":50},)"
      R"({"ingredient_id":"salz","name":"Salz","unit":"g","stock":0.0,"target":2.0,)"
      R"("target_is_default":true,"packs":1,"pack_size":1000.0,"cost_cents":50}],"total_cents":100})");

  // Removes all low ingredients and leaves Zimt with its stock of 5. Having nothing to order is an
  // empty list, not an error.
  Sql("DELETE FROM ingredients WHERE stock <= low_stock");
  auto empty = inventory::BuildOrderProposal(db_);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(InventoryTest, SuppliersOfOneNameInterleaveAndPrintingTakesTheFirstGroup) {
  AddSupplier("s1", "Bauer");
  AddSupplier("s2", "BAUER");
  AddIngredient("a", "Apfel", 1, 100, 0, 1, std::string("s1"));
  AddIngredient("b", "Birne", 1, 200, 0, 1, std::string("s2"));
  AddIngredient("c", "Quitte", 1, 300, 0, 1, std::string("s1"));
  auto groups = inventory::BuildOrderProposal(db_);
  ASSERT_TRUE(groups) << groups.error();
  // The two names are equal without regard to case, so their lines are ordered by ingredient:
  // Apfel of s1, Birne of s2, Quitte of s1. A change of supplier id starts a new group, which
  // makes three.
  ASSERT_EQ(groups->size(), 3u);
  EXPECT_EQ((*groups)[0].supplier_id, "s1");
  EXPECT_EQ((*groups)[2].supplier_id, "s1");
  // The text holds only the first group with the given id, so Apfel appears and Quitte does not.
  auto text = inventory::OrderProposalText(db_, std::string("s1"), "2026-03-07T18:30:00+01:00");
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Apfel"), std::string::npos);
  EXPECT_EQ(text->find("Quitte"), std::string::npos);
}

// Adds a venue name and two suppliers with low ingredients to the inventory fixture, for comparing
// the printed order proposal character by character.
class ProposalTextTest : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    Meta("venue_name", "Eck-Cafe");
    AddSupplier("s1", "Bauer", std::string("0711 123"), std::string("bestellung@bauer.de"));
    AddSupplier("s2", "Stille GmbH");
    // With no target of its own, flour gets 2 x 500 = 1000. The missing 800 need one pack of 1000,
    // and the printout marks this target as a rule of thumb.
    AddIngredient("mehl", "Mehl", 1000, 890, 200, 500, std::string("s1"));
    AddIngredient("butter", "Butter", 250, 229, 0, 250, std::string("s1"), 1000);
    // 10 - 1 = 9 pieces in packs of 2.5 make 3.6, rounded up to 4 packs. The long name is there to
    // exceed the narrow paper.
    AddIngredient("zitrone", "Zitronen unbehandelt", 2.5, 100, 1, 2, std::string("s1"), 10, "Stk");
    AddIngredient("hefe", "Hefe", 500, 150, 0, 1, std::string("s2"));
  }
  // Puts an error in angle brackets, so it cannot be mistaken for printed text. The time is fixed;
  // the printout shows its date and minutes and leaves out the seconds.
  std::string Text(const std::optional<std::string>& supplier) {
    auto t = inventory::OrderProposalText(db_, supplier, "2026-03-07T18:30:59+01:00");
    return t ? *t : "<" + t.error() + ">";
  }
};

TEST_F(ProposalTextTest, PrintsOnWidePaper) {
  // Only the exact setting "58" selects narrow paper. An empty value, or "58" with a space behind
  // it, prints wide.
  for (const char* width : {"80", "", "58 "}) {
    SCOPED_TRACE(width);
    Meta("receipt_width", width);
    // Wide paper has 42 columns. The total is 9,16 + 8,90 + 4,00 = 22,06. The detail lines are not
    // wrapped, and the one ending in the rule-of-thumb mark runs past the width.
    EXPECT_EQ(Text("s1"),
              "             BESTELLVORSCHLAG\n"
              "                 Eck-Cafe\n"
              "             07.03.2026 18:30\n"
              "\n"
              "Lieferant:                           Bauer\n"
              "Telefon:                          0711 123\n"
              "E-Mail:                bestellung@bauer.de\n"
              "------------------------------------------\n"
              "4x 250 g Butter                       9,16\n"
              "   Bestand 0 g -> Ziel 1000 g\n"
              "1x 1000 g Mehl                        8,90\n"
              "   Bestand 200 g -> Ziel 1000 g (Faustregel)\n"
              "4x 2,5 Stk Zitronen unbehandelt       4,00\n"
              "   Bestand 1 Stk -> Ziel 10 Stk\n"
              "------------------------------------------\n"
              "Geschaetzter EK gesamt:              22,06\n"
              "\n"
              "Vorschlag auf Basis von Warnschwelle\n"
              "und Zielbestand - bitte pruefen.\n"
              "Kein Auftrag, keine Bestellung.\n");
  }
}

TEST_F(ProposalTextTest, PrintsOnNarrowPaper) {
  Meta("receipt_width", "58");
  // Narrow paper has 32 columns. The text for the lemons takes 31 and leaves no room for the
  // price, which moves to a line of its own, still aligned to the right.
  EXPECT_EQ(Text("s1"),
            "        BESTELLVORSCHLAG\n"
            "            Eck-Cafe\n"
            "        07.03.2026 18:30\n"
            "\n"
            "Lieferant:                 Bauer\n"
            "Telefon:                0711 123\n"
            "E-Mail:      bestellung@bauer.de\n"
            "--------------------------------\n"
            "4x 250 g Butter             9,16\n"
            "   Bestand 0 g -> Ziel 1000 g\n"
            "1x 1000 g Mehl              8,90\n"
            "   Bestand 200 g -> Ziel 1000 g (Faustregel)\n"
            "4x 2,5 Stk Zitronen unbehandelt\n"
            "                            4,00\n"
            "   Bestand 1 Stk -> Ziel 10 Stk\n"
            "--------------------------------\n"
            "Geschaetzter EK gesamt:    22,06\n"
            "\n"
            "Vorschlag auf Basis von Warnschwelle\n"
            "und Zielbestand - bitte pruefen.\n"
            "Kein Auftrag, keine Bestellung.\n");
}

TEST_F(ProposalTextTest, ASupplierWithoutContactsAndTheGroupWithoutSupplier) {
  std::string quiet = Text("s2");
  // The ruler follows the supplier line directly, so neither a phone nor an email line is printed,
  // not even an empty one.
  EXPECT_NE(quiet.find("Lieferant:                     Stille GmbH\n------"), std::string::npos)
      << quiet;
  EXPECT_EQ(quiet.find("Telefon:"), std::string::npos);

  // Without an id only the group without supplier is printed; here there is none.
  EXPECT_EQ(Text(std::nullopt), "<Für diesen Lieferanten ist nichts zu bestellen.>");
  // An unknown supplier id gets the same answer as a group with nothing to order.
  EXPECT_EQ(Text("weg"), "<Für diesen Lieferanten ist nichts zu bestellen.>");
  AddIngredient("salz", "Salz", 1000, 50, 0, 1);
  std::string none = Text(std::nullopt);
  EXPECT_NE(none.find("Lieferant:                  Ohne Lieferant\n-----"), std::string::npos)
      << none;
  EXPECT_EQ(none.find("E-Mail:"), std::string::npos);
  Sql("DELETE FROM sync_meta WHERE key = 'venue_name'");
  // Without a venue name its line remains as 21 spaces, the middle of 42 columns. The first 52
  // characters are exactly the title line and this one: 13 + 16 + 1 and 21 + 1.
  EXPECT_EQ(Text(std::nullopt).substr(0, 52),
            "             BESTELLVORSCHLAG\n                     \n");
}

}  // namespace
}  // namespace wk
