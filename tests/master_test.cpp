// Menu, staff and settings operations, called directly on a register's database.
#include "menu/master.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "store/audit.h"
#include "store/settings.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

using master::ItemInput;
using master::SaleTerms;

// Runs each test against a database opened in SetUp. The tests call the master functions directly
// on db_, then look at the tables through raw SQL with Rows and Int, so what was stored is checked
// independently of the loaders. Error turns an outcome into its message, which lets refusals be
// compared word for word.
class MasterTest : public test::RegisterTest {
 protected:
  // The base class has to be set up first, because Open() comes from it.
  void SetUp() override {
    RegisterTest::SetUp();
    db_ = Open();
  }

  // Column 0 of every row as text; queries join their columns with "|" themselves.
  std::vector<std::string> Rows(const std::string& query) {
    std::vector<std::string> out;
    // A query that cannot be prepared is recorded as a test failure, but the helper carries on:
    // the loop is skipped and an empty list is returned.
    auto st = sql::Stmt::Prepare(db_, query);
    EXPECT_TRUE(st) << st.error();
    while (st) {
      auto row = st->Step();
      // A failed step and the end of the result both end the loop, and the rows read so far are
      // returned.
      if (!row || !*row) break;
      // NULL becomes a visible mark so it can be told from empty text. In SQLite, joining with ||
      // gives NULL as soon as one part is NULL, so a single NULL column turns the whole joined row
      // into this mark.
      out.push_back(st->IsNull(0) ? "∅" : st->Text(0));
    }
    return out;
  }
  // When the query yields no value the result is -999, a number no test here expects, so the
  // comparison fails instead of passing by chance as 0.
  int64_t Int(const std::string& query) { return sql::QueryInt(db_, query).value_or(-999); }
  // Success maps to empty text, so one EXPECT_EQ against the expected message covers both
  // outcomes, and tables of cases can hold accepted and refused input side by side.
  std::string Error(const Status& s) { return s ? "" : s.error(); }
  template <class T>
  std::string Error(const Result<T>& r) {
    return r ? "" : r.error();
  }

  // Passing no id asks for a new category. The generated id is returned for use in later calls; a
  // failure is recorded and gives empty text.
  std::string Category(const std::string& name) {
    auto id = master::UpsertCategory(db_, std::nullopt, name);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : "";
  }
  // Creates an item with the category, name and price set and every other field left at its
  // ItemInput default. It goes through UpsertItem, so the row has passed the same checks as any
  // other save.
  std::string Item(const std::string& category, const std::string& name, int64_t price = 250) {
    ItemInput in;
    in.category_id = category;
    in.name = name;
    in.terms.price_cents = price;
    auto id = master::UpsertItem(db_, in);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : "";
  }
  // Entries come back in id order as actor, action and details, so tests can compare the whole
  // log, including its order.
  std::vector<std::string> Audit() {
    return Rows("SELECT actor || '|' || action || '|' || details FROM audit_log ORDER BY id");
  }

  // Opened in SetUp and used by all the helpers above. Tests also write to it directly to build
  // rows that the master functions would not produce.
  sql::Db db_;
};

// ---- Categories and items ----

TEST_F(MasterTest, CategoriesAreTrimmedNumberedAndRenamed) {
  // The no-break space U+00A0 counts as a blank too, so this name trims to nothing and is refused.
  // No row is written: the next category still gets sort 1.
  EXPECT_EQ(Error(master::UpsertCategory(db_, std::nullopt, " \t\u00a0")),
            "Der Kategoriename darf nicht leer sein.");
  std::string a = Category("  Getränke  ");
  // The id has the text form of a version 4 UUID: 36 characters with the version digit at index
  // 14, after 8 + 1 + 4 + 1 characters.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(Rows("SELECT name || '|' || sort || '|' || dirty FROM categories"),
            std::vector<std::string>{"Getränke|1|1"});
  // The sort numbers 4 and 9 leave gaps on purpose. The next category gets the highest number plus
  // one, 9 + 1 = 10; counting the three rows would give 4 and collide with 'X'.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO categories (id, name, sort) VALUES ('x4', 'X', 4), ('x9', 'Y', 9)"));
  std::string next = Category("Speisen");
  EXPECT_EQ(Int("SELECT sort FROM categories WHERE id = '" + next + "'"), 10);

  // Clearing the flag first makes it visible that the rename sets dirty back to 1. The rename
  // keeps the id and the sort number.
  ASSERT_TRUE(db_.Exec("UPDATE categories SET dirty = 0"));
  EXPECT_EQ(*master::UpsertCategory(db_, a, "Drinks "), a);
  EXPECT_EQ(
      Rows("SELECT name || '|' || sort || '|' || dirty FROM categories WHERE id = '" + a + "'"),
      std::vector<std::string>{"Drinks|1|1"});
  // An id that is passed but unknown is an error. It does not fall back to creating a category
  // under that id.
  EXPECT_EQ(Error(master::UpsertCategory(db_, std::string("nope"), "Z")),
            "Kategorie nicht gefunden.");
  EXPECT_EQ(Error(master::UpsertCategory(db_, std::string(""), "Z")), "Kategorie nicht gefunden.");
}

TEST_F(MasterTest, CategoryDeleteRefusesWhileItemsRemainAndLeavesATombstone) {
  std::string c = Category("Kaffee");
  for (auto name : {"Espresso", "Latte", "Mocca"}) Item(c, name);
  // The message carries the number of items still in the category, here 3. The refusal comes
  // before any write, so the category stays and no tombstone appears.
  EXPECT_EQ(
      Error(master::RemoveCategory(db_, c)),
      "Diese Kategorie enthält noch 3 Artikel. Bitte zuerst die Artikel löschen oder verschieben.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);

  // Deleting an id that was not there succeeds and still records a tombstone for it.
  EXPECT_TRUE(master::RemoveCategory(db_, "unbekannt"));
  std::string empty = Category("Leer");
  EXPECT_TRUE(master::RemoveCategory(db_, empty));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 1);
  // The descending order is stable although one id is random: a UUID starts with a hex digit, and
  // 'u' sorts after all of those, so "unbekannt" comes first.
  EXPECT_EQ(Rows("SELECT entity || '|' || id FROM sync_tombstones ORDER BY id DESC"),
            (std::vector<std::string>{"category|unbekannt", "category|" + empty}));
}

// Starts from a valid item for each case and breaks it in one or two places. Cases with two faults
// fix the order of the checks, since only the first message is reported: name, price, tax rate,
// takeaway rate.
TEST_F(MasterTest, ItemChecksRunInOrderWithTheirMessages) {
  std::string c = Category("Getränke");
  // Builds a fresh valid input on each call, so a change made for one case cannot leak into the
  // next.
  auto with = [&](auto change) {
    ItemInput in;
    in.category_id = c;
    in.name = "Cola";
    in.terms = SaleTerms{250, 19, std::nullopt, true};
    change(in);
    return Error(master::UpsertItem(db_, in));
  };
  const struct {
    const char* what;
    std::function<void(ItemInput&)> change;
    std::string error;
  } kCases[] = {
      {"blank name",
       [](ItemInput& i) {
         // Both the name and the price are bad here; the name message must win.
         i.name = "  ";
         i.terms.price_cents = -1;
       },
       "Der Artikelname darf nicht leer sein."},
      {"negative price",
       [](ItemInput& i) {
         // The price is checked before the tax rate, so 101 goes unmentioned.
         i.terms.price_cents = -1;
         i.terms.tax_rate = 101;
       },
       "Der Preis darf nicht negativ sein."},
      {"rate 101", [](ItemInput& i) { i.terms.tax_rate = 101; },
       "Steuersatz muss zwischen 0 und 100 liegen."},
      {"rate -1",
       [](ItemInput& i) {
         // The normal rate is checked before the takeaway rate, so the shorter message appears.
         i.terms.tax_rate = -1;
         i.terms.takeaway_tax_rate = 101;
       },
       "Steuersatz muss zwischen 0 und 100 liegen."},
      {"takeaway 101", [](ItemInput& i) { i.terms.takeaway_tax_rate = 101; },
       "Steuersatz außer Haus muss zwischen 0 und 100 liegen."},
      {"takeaway -1", [](ItemInput& i) { i.terms.takeaway_tax_rate = -1; },
       "Steuersatz außer Haus muss zwischen 0 und 100 liegen."},
      {"no category", [](ItemInput& i) { i.category_id = "fehlt"; }, "Kategorie nicht gefunden."},
      {"update of nothing", [](ItemInput& i) { i.id = "fehlt"; }, "Artikel nicht gefunden."},
      {"rates 0 and 100",
       [](ItemInput& i) {
         // Both ends of the range are allowed: 0 for the normal rate and 100 for the takeaway
         // rate. The next case does the same for a rate of 100 and a price of 0.
         i.terms.tax_rate = 0;
         i.terms.takeaway_tax_rate = 100;
       },
       ""},
      {"rate 100, free",
       [](ItemInput& i) {
         i.terms.tax_rate = 100;
         i.terms.price_cents = 0;
       },
       ""},
  };
  for (const auto& k : kCases) EXPECT_EQ(with(k.change), k.error) << k.what;
  // Of the ten cases only the last two are accepted, and each creates one item. Creating an item
  // with a price is not a price change, so the audit log stays empty.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items"), 2);
  EXPECT_TRUE(Audit().empty());
}

TEST_F(MasterTest, ItemStationSortAndTakeawayRate) {
  std::string c = Category("Bar");
  ItemInput in;
  in.category_id = c;
  in.name = " Bier ";
  // Only the exact text "bar" is kept. A capital letter or a leading blank is not corrected, and
  // anything else, including no station at all, is stored as "kueche".
  const std::pair<std::optional<std::string>, std::string> kStations[] = {{"bar", "bar"},
                                                                          {"Bar", "kueche"},
                                                                          {"", "kueche"},
                                                                          {std::nullopt, "kueche"},
                                                                          {" bar", "kueche"}};
  // The input has no id, so each pass creates another item. Five items with the same name in one
  // category are accepted.
  for (const auto& [given, stored] : kStations) {
    in.station = given;
    auto id = master::UpsertItem(db_, in);
    ASSERT_TRUE(id);
    EXPECT_EQ(Rows("SELECT station FROM items WHERE id = '" + *id + "'"),
              std::vector<std::string>{stored});
  }
  // ifnull is needed because the unset takeaway rate would otherwise make the whole joined text
  // NULL. The sort numbers run from 1 to 5 in order of creation.
  EXPECT_EQ(Rows("SELECT name || '|' || sort || '|' || ifnull(takeaway_tax_rate, '∅') || '|' || "
                 "dirty FROM items ORDER BY sort"),
            (std::vector<std::string>{"Bier|1|∅|1", "Bier|2|∅|1", "Bier|3|∅|1", "Bier|4|∅|1",
                                      "Bier|5|∅|1"}));
}

TEST_F(MasterTest, PriceChangesAreAuditedAndCategoryChangesKeepTheSort) {
  std::string drinks = Category("Getränke");
  std::string food = Category("Speisen");
  std::string cola = Item(drinks, "Cola", 250);
  Item(food, "Brot");
  Item(food, "Suppe");

  ItemInput in;
  in.id = cola;
  in.category_id = drinks;
  in.name = "Cola Zero";
  in.terms.price_cents = 250;
  // Updates with an unchanged price of 250, so the old and new price compare equal and nothing is
  // logged.
  ASSERT_TRUE(master::UpsertItem(db_, in));
  EXPECT_TRUE(Audit().empty());  // a new name alone is no price change
  // The stored name is "Cola Zero" at this point, yet the log entry says "Cola": it uses the new
  // name, already trimmed.
  in.name = " Cola ";
  in.terms.price_cents = 300;
  ASSERT_TRUE(master::UpsertItem(db_, in));
  in.terms.price_cents = 100000;
  ASSERT_TRUE(master::UpsertItem(db_, in));
  // Cents are printed with two decimals and without a thousands separator, so 100000 becomes
  // "1000.00". With no current staff member stored, the actor is "Kasse".
  EXPECT_EQ(Audit(), (std::vector<std::string>{"Kasse|preisänderung|Cola: 2.50 € → 3.00 €",
                                               "Kasse|preisänderung|Cola: 3.00 € → 1000.00 €"}));

  // Into another category with its old sort number 1, which Brot has there too.
  in.category_id = food;
  // The move keeps sort 1, so Cola ties with Brot in the new category. Brot comes out first
  // although Cola was created earlier, which matches the order of the names and not that of
  // creation.
  ASSERT_TRUE(master::UpsertItem(db_, in));
  auto menu = master::LoadMasterData(db_);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 2u);
  // A category without items is still listed, with an empty item list, so a menu keeps it after
  // its last item has moved away.
  EXPECT_TRUE((*menu)[0].items.empty());
  ASSERT_EQ((*menu)[1].items.size(), 3u);
  EXPECT_EQ((*menu)[1].items[0].name, "Brot");
  EXPECT_EQ((*menu)[1].items[1].name, "Cola");
  EXPECT_EQ((*menu)[1].items[2].name, "Suppe");
}

TEST_F(MasterTest, MasterDataLeavesOutUnreadableRows) {
  // An empty database gives an empty list, not an error.
  EXPECT_EQ(master::LoadMasterData(db_)->size(), 0u);
  // Bypasses the checks to plant rows with unexpected types. SQLite keeps 2.5 and 7.5 as real
  // numbers and X'43' as a blob whatever the column's type, so 'c3' in all but name, 'Halb' and
  // 'Satz' cannot be read as text or whole numbers. 'Waise' has no category and 'Fremd' points to
  // one that does not exist.
  ASSERT_TRUE(db_.Exec(
      "INSERT INTO categories (id, name, sort) VALUES ('c1', 'A', 1), ('c2', 'B', 2), (X'43', "
      "'Blob', 3);"
      "INSERT INTO items (id, category_id, name, price_cents, tax_rate, available, sort, "
      "takeaway_tax_rate) VALUES"
      " ('i1', 'c1', 'Gut', 250, 19, 1, 1, 7), ('i2', 'c1', 'Halb', 2.5, 19, 1, 2, NULL),"
      " ('i3', 'c1', 'Zwei', 100, 7, 2, 3, NULL), ('i4', NULL, 'Waise', 1, 19, 1, 1, NULL),"
      " ('i5', 'c9', 'Fremd', 1, 19, 1, 1, NULL), ('i6', 'c1', 'Satz', 100, 7, 1, 4, 7.5)"));
  auto menu = master::LoadMasterData(db_);
  ASSERT_TRUE(menu) << menu.error();
  // One unreadable row drops out without failing the load. 'Zwei' stays, because its available
  // value 2 is a whole number; it just does not count as true. Neither remaining item was given a
  // station, and both come out as "kueche".
  EXPECT_EQ(
      DumpJson(JsonList(*menu)),
      R"([{"id":"c1","name":"A","items":[)"
      R"({"id":"i1","name":"Gut","price_cents":250,"tax_rate":19,"takeaway_tax_rate":7,"available":true,"station":"kueche"},)"
      R"({"id":"i3","name":"Zwei","price_cents":100,"tax_rate":7,"takeaway_tax_rate":null,"available":false,"station":"kueche"}]},)"
      R"({"id":"c2","name":"B","items":[]}])");
}

// ---- Ordering ----

TEST_F(MasterTest, MovingACategoryRenumbersTheWholeList) {
  // Equal and gapped sort numbers are planted here, because swapping two numbers would not move
  // 'b' past 'a' when both hold 3. The 'alt' time and dirty 0 act as markers for untouched rows.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO categories (id, name, sort, updated_at, dirty) VALUES"
               " ('a', 'A', 3, 'alt', 0), ('b', 'B', 3, 'alt', 0), ('c', 'C', 7, 'alt', 0),"
               " ('d', 'D', 7, 'alt', 0), ('e', 'E', 20, 'alt', 0)"));
  // The first up and the last down write nothing.
  EXPECT_TRUE(master::ReorderCategory(db_, "a", true));
  EXPECT_TRUE(master::ReorderCategory(db_, "e", false));
  // All five markers survive, so a move past the end is a success without a write, even though the
  // numbers still have ties and gaps.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories WHERE updated_at = 'alt' AND dirty = 0"), 5);

  // Moving 'b' up turns a, b, c, d, e into b, a, c, d, e, and the list is then numbered from 1 to
  // 5. That also removes the ties.
  EXPECT_TRUE(master::ReorderCategory(db_, "b", true));
  EXPECT_EQ(Rows("SELECT id || '|' || sort || '|' || dirty FROM categories ORDER BY sort"),
            (std::vector<std::string>{"b|1|1", "a|2|1", "c|3|1", "d|4|1", "e|5|1"}));
  // Rows whose place did not change, such as 'c', are stamped and marked dirty too, since their
  // sort number was rewritten.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories WHERE updated_at = 'alt'"), 0);

  // Moving 'b' down restores a, b, c, d, e; moving 'd' down then swaps it with 'e', which gives
  // the order below.
  EXPECT_TRUE(master::ReorderCategory(db_, "b", false));
  EXPECT_TRUE(master::ReorderCategory(db_, "d", false));
  EXPECT_EQ(Rows("SELECT id FROM categories ORDER BY sort"),
            (std::vector<std::string>{"a", "b", "c", "e", "d"}));
  EXPECT_EQ(Error(master::ReorderCategory(db_, "zz", true)), "Eintrag nicht gefunden.");
}

TEST_F(MasterTest, MovingAnItemStaysInItsCategory) {
  std::string c1 = Category("Eins");
  std::string c2 = Category("Zwei");
  std::string a = Item(c1, "A"), b = Item(c1, "B"), x = Item(c2, "X");
  EXPECT_TRUE(master::ReorderItem(db_, b, true));
  // The comparison yields 0 for the first category and 1 for the second, so the first one's items
  // are listed first. X keeps sort 1, as numbering runs separately within each category.
  EXPECT_EQ(Rows("SELECT name || '|' || sort FROM items ORDER BY category_id = '" + c2 + "', sort"),
            (std::vector<std::string>{"B|1", "A|2", "X|1"}));
  EXPECT_TRUE(master::ReorderItem(db_, x, false));  // alone: first and last at once
  EXPECT_TRUE(master::ReorderItem(db_, x, true));
  EXPECT_EQ(Error(master::ReorderItem(db_, "fehlt", true)), "Artikel nicht gefunden.");
  // An item without a category has no list to move in, so it is reported as not found although its
  // row exists.
  ASSERT_TRUE(db_.Exec("UPDATE items SET category_id = NULL WHERE id = '" + a + "'"));
  EXPECT_EQ(Error(master::ReorderItem(db_, a, false)), "Artikel nicht gefunden.");
}

TEST_F(MasterTest, SwapSortFindsOnlyListedIds) {
  // The caller hands over the ids in their current order, and the wanted id is looked up in that
  // list. An empty list therefore gives the not-found error.
  EXPECT_EQ(Error(master::SwapSort(db_, master::SortTable::kItems, {}, "a", true)),
            "Eintrag nicht gefunden.");
  // The single id is already last, so moving it down has nothing to do and succeeds, although the
  // items table holds no such row.
  EXPECT_TRUE(master::SwapSort(db_, master::SortTable::kItems, {"a"}, "a", false));
}

// ---- Deleting items ----

TEST_F(MasterTest, DeletingAnItemTakesItsOptionsAlongAndIsAudited) {
  std::string c = Category("Kaffee");
  std::string latte = Item(c, "Latte");
  std::string other = Item(c, "Espresso");
  // Two groups hang on the item to be deleted and one on another item, each with an option, so the
  // checks below would show both a leftover and a deletion that goes too far.
  auto g1 = master::UpsertOptionGroup(db_, std::nullopt, latte, "Milch", "single", true);
  auto g2 = master::UpsertOptionGroup(db_, std::nullopt, latte, "Extras", "multi", false);
  auto g3 = master::UpsertOptionGroup(db_, std::nullopt, other, "Größe", "single", false);
  ASSERT_TRUE(g1 && g2 && g3);
  ASSERT_TRUE(master::UpsertOption(db_, std::nullopt, *g1, "Hafer", 30));
  ASSERT_TRUE(master::UpsertOption(db_, std::nullopt, *g2, "Sirup", 50));
  ASSERT_TRUE(master::UpsertOption(db_, std::nullopt, *g3, "Groß", 80));
  // The stored staff name becomes the actor of the audit entry, in place of "Kasse".
  ASSERT_TRUE(db::MetaSet(db_, "current_staff", "Anna"));

  EXPECT_TRUE(master::RemoveItem(db_, latte));
  // Options are tied to an item only through their group, so the deletion has to reach two levels
  // down. The other item's group and option remain.
  EXPECT_EQ(Rows("SELECT name FROM option_groups"), std::vector<std::string>{"Größe"});
  EXPECT_EQ(Rows("SELECT name FROM options"), std::vector<std::string>{"Groß"});
  EXPECT_EQ(Rows("SELECT name FROM items"), std::vector<std::string>{"Espresso"});
  EXPECT_EQ(Audit(), std::vector<std::string>{"Anna|artikel_gelöscht|Latte"});
  auto first = Rows("SELECT entity || '|' || id || '|' || at FROM sync_tombstones");
  // One tombstone covers the whole deletion: the two groups and their options leave none of their
  // own.
  ASSERT_EQ(first.size(), 1u);
  // rfind with start 0 tests for a prefix. The time after the last bar varies from run to run, so
  // only entity and id are compared.
  EXPECT_EQ(first[0].rfind("item|" + latte + "|", 0), 0u);

  // Again: no further audit entry, the tombstone's time is refreshed.
  ASSERT_TRUE(db_.Exec("UPDATE sync_tombstones SET at = 'alt'"));
  EXPECT_TRUE(master::RemoveItem(db_, latte));
  EXPECT_EQ(Audit().size(), 1u);
  // The planted 'alt' time is gone, which shows that the second deletion renewed the entry
  // although the item no longer existed.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones WHERE entity = 'item' AND at <> 'alt'"), 1);
}

// ---- Option groups and options ----

TEST_F(MasterTest, OptionGroupsWithTheirOptions) {
  std::string c = Category("Kaffee");
  std::string latte = Item(c, "Latte");
  std::string tea = Item(c, "Tee");
  // An item without groups and an unknown item look the same to the caller: both give an empty
  // list.
  EXPECT_EQ(master::LoadItemOptions(db_, latte)->size(), 0u);
  EXPECT_EQ(master::LoadItemOptions(db_, "fehlt")->size(), 0u);

  EXPECT_EQ(Error(master::UpsertOptionGroup(db_, std::nullopt, latte, " ", "single", false)),
            "Der Gruppenname darf nicht leer sein.");
  EXPECT_EQ(Error(master::UpsertOptionGroup(db_, std::nullopt, "fehlt", "Milch", "single", false)),
            "Artikel nicht gefunden.");
  // The kind is matched exactly, so "Multi" is stored as "single", as is any other unknown text.
  // Required is kept only for single groups: 'Milch' stores 1, while 'Extras' was passed true and
  // stores 0.
  auto milk = master::UpsertOptionGroup(db_, std::nullopt, latte, " Milch ", "Multi", true);
  auto extras = master::UpsertOptionGroup(db_, std::nullopt, latte, "Extras", "multi", true);
  auto size = master::UpsertOptionGroup(db_, std::nullopt, latte, "Größe", "single", false);
  ASSERT_TRUE(milk && extras && size);
  EXPECT_EQ(
      Rows("SELECT name || '|' || kind || '|' || required || '|' || sort || '|' || dirty FROM "
           "option_groups ORDER BY sort"),
      (std::vector<std::string>{"Milch|single|1|1|1", "Extras|multi|0|2|1", "Größe|single|0|3|1"}));
  EXPECT_TRUE(master::RemoveOptionGroup(db_, *extras));
  auto fourth = master::UpsertOptionGroup(db_, std::nullopt, latte, "Sirup", "x", false);
  ASSERT_TRUE(fourth);
  // After 'Extras' is removed the numbers 1 and 3 remain. The new group gets 3 + 1 = 4, whereas
  // counting the rows would give 3 and tie with 'Größe'.
  EXPECT_EQ(Int("SELECT sort FROM option_groups WHERE id = '" + *fourth + "'"), 4);

  // An update keeps the group at its own item, whatever item is passed.
  EXPECT_EQ(*master::UpsertOptionGroup(db_, *size, tea, "Becher", "multi", true), *size);
  EXPECT_EQ(Rows("SELECT item_id || '|' || name || '|' || kind || '|' || required FROM "
                 "option_groups WHERE id = '" +
                 *size + "'"),
            std::vector<std::string>{latte + "|Becher|multi|0"});
  EXPECT_EQ(
      Error(master::UpsertOptionGroup(db_, std::string("fehlt"), latte, "X", "single", false)),
      "Optionsgruppe nicht gefunden.");

  EXPECT_EQ(Error(master::UpsertOption(db_, std::nullopt, *milk, "\t", 0)),
            "Der Optionsname darf nicht leer sein.");
  EXPECT_EQ(Error(master::UpsertOption(db_, std::nullopt, "fehlt", "Hafer", 0)),
            "Optionsgruppe nicht gefunden.");
  auto oat = master::UpsertOption(db_, std::nullopt, *milk, "Hafer", 40);
  // A negative price difference is allowed, so an option can make an item cheaper.
  auto none = master::UpsertOption(db_, std::nullopt, *milk, " Ohne ", -50);
  ASSERT_TRUE(oat && none);
  // An option stays in its group in the same way: 'size' is passed here, but the list below still
  // shows 'Hafermilch' under 'Milch'.
  EXPECT_EQ(*master::UpsertOption(db_, *oat, *size, "Hafermilch", 0), *oat);
  EXPECT_EQ(Error(master::UpsertOption(db_, std::string("fehlt"), *milk, "X", 1)),
            "Option nicht gefunden.");

  auto groups = master::LoadItemOptions(db_, latte);
  ASSERT_TRUE(groups) << groups.error();
  // Groups follow their sort numbers 1, 3 and 4, and a group without options is still listed. The
  // ids are generated, so they are spliced into the expected text.
  EXPECT_EQ(DumpJson(JsonList(*groups)),
            R"([{"id":")" + *milk +
                R"(","name":"Milch","kind":"single","required":true,"options":[)"
                R"({"id":")" +
                *oat +
                R"(","name":"Hafermilch","price_delta_cents":0},)"
                R"({"id":")" +
                *none +
                R"(","name":"Ohne","price_delta_cents":-50}]},)"
                R"({"id":")" +
                *size +
                R"(","name":"Becher","kind":"multi","required":false,"options":[]},)"
                R"({"id":")" +
                *fourth + R"(","name":"Sirup","kind":"single","required":false,"options":[]}])");

  // Removing the same option or group twice succeeds both times, so a repeated request does no
  // harm.
  EXPECT_TRUE(master::RemoveOption(db_, *none));
  EXPECT_TRUE(master::RemoveOption(db_, *none));
  EXPECT_TRUE(master::RemoveOptionGroup(db_, *milk));
  EXPECT_TRUE(master::RemoveOptionGroup(db_, *milk));
  // Nothing removed 'Hafermilch' by itself; it went with its group.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM options"), 0);
  // Unlike categories, items and staff, groups and options leave no tombstone when they are
  // deleted.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);
  EXPECT_TRUE(Audit().empty());
}

TEST_F(MasterTest, UnreadableOptionRowsAreLeftOut) {
  // 'B' has a required value of 1.5 and 'Y' a price difference of 0.5; neither is a whole number,
  // so both are left out. 'A' stays, but its required value 2 does not count as true.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO option_groups (id, item_id, name, kind, required, sort) VALUES"
               " ('g1', 'i', 'A', 'single', 2, 1), ('g2', 'i', 'B', 'single', 1.5, 2);"
               "INSERT INTO options (id, group_id, name, price_delta_cents, sort) VALUES"
               " ('o1', 'g1', 'X', 1, 1), ('o2', 'g1', 'Y', 0.5, 2)"));
  // No item 'i' exists, and its groups are returned all the same, because the load does not check
  // the item.
  EXPECT_EQ(
      DumpJson(JsonList(*master::LoadItemOptions(db_, "i"))),
      R"([{"id":"g1","name":"A","kind":"single","required":false,"options":[{"id":"o1","name":"X","price_delta_cents":1}]}])");
}

// ---- Staff ----

TEST_F(MasterTest, PinHashIsTheInterchangeFormat) {
  // A fixed salt, PIN and result pin down the digest. Changing how it is computed would break the
  // PINs already stored and those exchanged with other systems.
  EXPECT_EQ(master::PinDigest("0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b", "1234"),
            "8c893c1e79fbfdf90f3737bf3985aa5fddd842c4741d585791e57c908588958b");
  std::string h = master::HashPin("0815");
  // The length is made of the prefix "s1$" with 3 characters, a salt of 36, another "$" and a
  // digest of 64: 3 + 36 + 1 + 64 = 104.
  ASSERT_EQ(h.size(), 104u);
  EXPECT_EQ(h.substr(0, 3), "s1$");
  EXPECT_EQ(h[39], '$');
  // The salt is read back out of the hash and gives the same digest, so a stored hash holds
  // everything a login needs besides the PIN.
  EXPECT_EQ(h.substr(40), master::PinDigest(h.substr(3, 36), "0815"));
  EXPECT_NE(master::HashPin("0815"), h);  // a fresh salt every time

  // A hash made elsewhere (the cloud) logs in by the same rule.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO staff (id, name, pin_hash) VALUES ('cloud', 'Wolke', "
               "'s1$0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b$"
               "ef2797f739201050518b94b95ed927c393ec3026cd3639afe8ea63f0fe82d75d')"));
  // The entered PIN is trimmed before it is compared, so the blank and the line break do not
  // matter.
  auto who = master::VerifyStaffPin(db_, "cloud", " 0815\n");
  ASSERT_TRUE(who) << who.error();
  // The JSON form of a staff member does not contain the PIN hash. Role and active state were not
  // given in the insert and show their defaults.
  EXPECT_EQ(DumpJson(master::ToJson(*who)),
            R"({"id":"cloud","name":"Wolke","role":"cashier","active":true})");
}

TEST_F(MasterTest, StaffSaveRules) {
  auto save = [&](std::optional<std::string> id, std::string name, std::string pin,
                  std::string role = "cashier", bool active = true) {
    return master::UpsertStaff(
        db_, {std::move(id), std::move(name), std::move(pin), std::move(role), active});
  };
  // A PIN needs 4 to 8 ASCII digits. Digits from other scripts, such as Arabic-Indic or full-width
  // ones, are refused, as is a blank in the middle. The first row has two faults and shows that
  // the name is checked before the PIN. A PIN of blanks alone gets its own message.
  const struct {
    std::string name, pin, error;
  } kNew[] = {
      {"  ", "12", "Der Name darf nicht leer sein."},
      {"Anna", "123", "Die PIN muss aus 4 bis 8 Ziffern bestehen."},
      {"Anna", "123456789", "Die PIN muss aus 4 bis 8 Ziffern bestehen."},
      {"Anna", "12a4", "Die PIN muss aus 4 bis 8 Ziffern bestehen."},
      {"Anna", "١٢٣٤", "Die PIN muss aus 4 bis 8 Ziffern bestehen."},
      {"Anna", "１２３４", "Die PIN muss aus 4 bis 8 Ziffern bestehen."},
      {"Anna", "12 34", "Die PIN muss aus 4 bis 8 Ziffern bestehen."},
      {"Anna", " \t ", "Bitte eine PIN vergeben (4 bis 8 Ziffern)."},
      {"Anna", "", "Bitte eine PIN vergeben (4 bis 8 Ziffern)."},
  };
  for (const auto& c : kNew) EXPECT_EQ(Error(save(std::nullopt, c.name, c.pin)), c.error) << c.pin;
  EXPECT_EQ(Int("SELECT COUNT(*) FROM staff"), 0);

  auto anna = save(std::nullopt, " Anna ", " 1234 ", "manager");
  // Roles are matched exactly, so "Manager" here and " manager" below are both stored as
  // "cashier". The PIN has 8 digits, the longest allowed.
  auto ben = save(std::nullopt, "Ben", "12345678", "Manager", false);
  auto cem = save(std::nullopt, "Cem", "1234", " manager");
  ASSERT_TRUE(anna && ben && cem);
  EXPECT_EQ(Rows("SELECT name || '|' || role || '|' || active || '|' || dirty || '|' || "
                 "length(pin_hash) FROM staff ORDER BY name"),
            (std::vector<std::string>{"Anna|manager|1|1|104", "Ben|cashier|0|1|104",
                                      "Cem|cashier|1|1|104"}));
  // Anna and Cem share the PIN 1234, but their salts differ, so equal PINs cannot be seen from the
  // stored hashes.
  EXPECT_NE(Rows("SELECT pin_hash FROM staff WHERE name = 'Anna'"),
            Rows("SELECT pin_hash FROM staff WHERE name = 'Cem'"));

  // Trimmed PIN logs in with and without blanks; an empty PIN on update keeps the hash.
  EXPECT_TRUE(master::VerifyStaffPin(db_, *anna, "1234"));
  EXPECT_TRUE(master::VerifyStaffPin(db_, *anna, "\t1234 "));
  auto hash = Rows("SELECT pin_hash FROM staff WHERE id = '" + *anna + "'");
  // The blank PIN trims to nothing, which on an update means no change. The same input for a new
  // member is refused above.
  EXPECT_EQ(*save(*anna, "Anna B.", " ", "cashier"), *anna);
  EXPECT_EQ(Rows("SELECT pin_hash FROM staff WHERE id = '" + *anna + "'"), hash);
  EXPECT_TRUE(master::VerifyStaffPin(db_, *anna, "1234"));
  EXPECT_EQ(*save(*anna, "Anna B.", "1234", "cashier"), *anna);  // same PIN, new salt
  EXPECT_NE(Rows("SELECT pin_hash FROM staff WHERE id = '" + *anna + "'"), hash);
  EXPECT_EQ(*save(*anna, "Anna", "4321"), *anna);
  // A new PIN replaces the old one at once.
  EXPECT_EQ(Error(master::VerifyStaffPin(db_, *anna, "1234")), "PIN falsch.");
  EXPECT_TRUE(master::VerifyStaffPin(db_, *anna, "4321"));

  EXPECT_EQ(Error(save(std::string("fehlt"), "X", "1234")), "Mitarbeiter nicht gefunden.");
  EXPECT_EQ(Error(save(std::string(""), "X", "")), "Mitarbeiter nicht gefunden.");
  // A PIN that is given on an update must follow the same length rule as for a new member.
  EXPECT_EQ(Error(save(*anna, "X", "99")), "Die PIN muss aus 4 bis 8 Ziffern bestehen.");
  // The refused saves added no row, and staff changes write no audit entries.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM staff"), 3);
  EXPECT_TRUE(Audit().empty());
}

TEST_F(MasterTest, PinLoginRefusals) {
  // Plants accounts that UpsertStaff would not store. Most carry the same hash of 0815, so the
  // outcome depends on the active value, the prefix or the layout. 's2' has another prefix, 'drei'
  // one part too many and 'kurz' one too few. 'gross' holds the digest in capitals.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO staff (id, name, pin_hash, active) VALUES"
               " ('inaktiv', 'I', "
               "'s1$0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b$"
               "ef2797f739201050518b94b95ed927c393ec3026cd3639afe8ea63f0fe82d75d', 0),"
               " ('zwei', 'Z', "
               "'s1$0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b$"
               "ef2797f739201050518b94b95ed927c393ec3026cd3639afe8ea63f0fe82d75d', 2),"
               " ('s2', 'S', "
               "'s2$0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b$"
               "ef2797f739201050518b94b95ed927c393ec3026cd3639afe8ea63f0fe82d75d', 1),"
               " ('drei', 'D', 's1$a$b$c', 1), ('leer', 'L', '', 1), ('kurz', 'K', 's1$x', 1),"
               " ('gross', 'G', "
               "'s1$0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b$"
               "EF2797F739201050518B94B95ED927C393EC3026CD3639AFE8EA63F0FE82D75D', 1),"
               " ('gut', 'Gut', "
               "'s1$0f8e4b2a-1c3d-4e5f-8a9b-0c1d2e3f4a5b$"
               "ef2797f739201050518b94b95ed927c393ec3026cd3639afe8ea63f0fe82d75d', 1)"));
  // An active value other than 1, such as 2, counts as inactive. A hash with the wrong prefix or
  // number of parts is reported as no local PIN. The digest is compared exactly, so the capital
  // letters of 'gross' make even the right PIN fail.
  const struct {
    std::string id, pin, error;
  } kCases[] = {
      {"fehlt", "0815", "Mitarbeiter nicht gefunden."},
      {"inaktiv", "0815", "Dieser Mitarbeiter ist inaktiv."},
      {"zwei", "0815", "Dieser Mitarbeiter ist inaktiv."},
      {"s2", "0815", "Für diesen Mitarbeiter ist keine lokale PIN gesetzt."},
      {"drei", "0815", "Für diesen Mitarbeiter ist keine lokale PIN gesetzt."},
      {"leer", "0815", "Für diesen Mitarbeiter ist keine lokale PIN gesetzt."},
      {"kurz", "0815", "Für diesen Mitarbeiter ist keine lokale PIN gesetzt."},
      {"gross", "0815", "PIN falsch."},
      {"gut", "", "PIN falsch."},
      {"gut", "815", "PIN falsch."},
      {"gut", "0815", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Error(master::VerifyStaffPin(db_, c.id, c.pin)), c.error) << c.id;
  // The eight rows less 'inaktiv' and 'zwei' give 6. The count looks at the active value alone, so
  // members whose hash cannot be used are included.
  EXPECT_EQ(*master::CountActiveStaff(db_), 6);
}

TEST_F(MasterTest, StaffListIsInByteOrderAndSkipsUnreadableRows) {
  // 'Rolle' has a blob as its role and 'Abel' a text as its active value, so both are skipped.
  // 'Bert' stays, because SQLite turns 1.0 into the integer 1 in an integer column.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO staff (id, name, pin_hash, role, active) VALUES"
               " ('1', 'anna', 'h', 'cashier', 1), ('2', 'Zoe', 'h', 'manager', 1), ('3', 'Ärger', "
               "'h', 'cashier', 2),"
               " ('4', 'Bert', 'h', 'cashier', 1.0), ('5', 'Rolle', 'h', X'37', 1), ('6', 'Abel', "
               "'h', 'cashier', 'ja')"));
  auto list = master::LoadStaff(db_);
  ASSERT_TRUE(list) << list.error();
  // Byte order puts capitals before small letters and 'Ä', which starts with a byte above 127 in
  // UTF-8, after both. That gives Bert, Zoe, anna, Ärger.
  EXPECT_EQ(DumpJson(JsonList(*list)),
            R"([{"id":"4","name":"Bert","role":"cashier","active":true},)"
            R"({"id":"2","name":"Zoe","role":"manager","active":true},)"
            R"({"id":"1","name":"anna","role":"cashier","active":true},)"
            R"({"id":"3","name":"Ärger","role":"cashier","active":false}])");
}

TEST_F(MasterTest, StaffDeleteLeavesATombstone) {
  auto anna = master::UpsertStaff(db_, {std::nullopt, "Anna", "1234", "cashier", true});
  ASSERT_TRUE(anna);
  EXPECT_TRUE(master::RemoveStaff(db_, *anna));
  EXPECT_TRUE(master::RemoveStaff(db_, "unbekannt"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM staff"), 0);
  // Sorting descending puts "unbekannt" before the generated id, whose first character is a hex
  // digit.
  EXPECT_EQ(Rows("SELECT entity || '|' || id FROM sync_tombstones ORDER BY id DESC"),
            (std::vector<std::string>{"staff|unbekannt", "staff|" + *anna}));
  EXPECT_TRUE(Audit().empty());
  EXPECT_EQ(*master::CountActiveStaff(db_), 0);
}

TEST_F(MasterTest, TheLastActiveMemberStaysWhileThePinLockIsOn) {
  auto anna = master::UpsertStaff(db_, {std::nullopt, "Anna", "1234", "cashier", true});
  auto ben = master::UpsertStaff(db_, {std::nullopt, "Ben", "1234", "cashier", true});
  auto old = master::UpsertStaff(db_, {std::nullopt, "Alt", "1234", "cashier", false});
  ASSERT_TRUE(anna && ben && old);
  // Writes the key directly, without going through StoreSettings.
  ASSERT_TRUE(db::MetaSet(db_, "pin_lock", "1"));
  const std::string kRefusal =
      "Der letzte aktive Mitarbeiter kann bei aktiver PIN-Anmeldung nicht gelöscht oder "
      "deaktiviert werden.";

  // Two active: one of them may go.
  EXPECT_EQ(*master::UpsertStaff(db_, {*ben, "Ben", "", "cashier", false}), *ben);
  EXPECT_EQ(Error(master::UpsertStaff(db_, {*anna, "Anna", "", "cashier", false})), kRefusal);
  // Deleting and deactivating are refused with the same message, and the checks below show that
  // neither the row nor the tombstones were touched.
  EXPECT_EQ(Error(master::RemoveStaff(db_, *anna)), kRefusal);
  EXPECT_EQ(Rows("SELECT name || '|' || active FROM staff WHERE id = '" + *anna + "'"),
            std::vector<std::string>{"Anna|1"});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);
  // Inactive members and saves that keep the member active are no concern of the lock.
  EXPECT_TRUE(master::RemoveStaff(db_, *old));
  // Ben is already inactive, so saving him as inactive again does not lower the count and passes
  // even with one active member left.
  EXPECT_TRUE(master::UpsertStaff(db_, {*ben, "Ben", "", "cashier", false}));
  EXPECT_TRUE(master::UpsertStaff(db_, {*anna, "Anna B.", "9999", "manager", true}));
  EXPECT_TRUE(master::RemoveStaff(db_, "unbekannt"));

  // Without the lock, the last one may go.
  ASSERT_TRUE(db::MetaSet(db_, "pin_lock", "0"));
  // The rule depends on the stored lock alone: with "0" the same save that was refused above goes
  // through.
  EXPECT_TRUE(master::UpsertStaff(db_, {*anna, "Anna", "", "cashier", false}));
  EXPECT_TRUE(master::RemoveStaff(db_, *anna));
  EXPECT_EQ(*master::CountActiveStaff(db_), 0);
}

// ---- Settings ----

TEST_F(MasterTest, SettingsDefaultsAndReadRules) {
  // With no keys stored, loading still gives a complete set of settings: width 80 and both payment
  // types on, with the switches off and no tables.
  EXPECT_EQ(
      DumpJson(master::ToJson(master::LoadSettings(db_))),
      R"({"venue_name":"","biz_address":"","biz_tax_id":"","receipt_header":"","receipt_footer":"",)"
      R"("receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":0,"kds_enabled":false,)"
      R"("kds_urls":[],"kds_running":false,"training_mode":false,"loyalty_enabled":false,"logo_set":false,"pin_lock":false})");
  // Covers how stored text is read. The payment types are on unless the value is exactly "0", so
  // "no" leaves cash on. The other switches are on only for exactly "1", so "true" and "1 " are
  // off. The width accepts "58" and otherwise gives 80. The table count is clamped to 0 to 200,
  // and text that is no number gives 0.
  const struct {
    const char* key;
    const char* value;
    std::string field;
  } kCases[] = {
      {"receipt_width", "58", R"("receipt_width":58)"},
      {"receipt_width", "57", R"("receipt_width":80)"},
      {"receipt_width", " 58", R"("receipt_width":80)"},
      {"pay_cash", "no", R"("pay_cash":true)"},
      {"pay_cash", "0", R"("pay_cash":false)"},
      {"pay_card", "0", R"("pay_card":false)"},
      {"table_count", "250", R"("table_count":200)"},
      {"table_count", "-3", R"("table_count":0)"},
      {"table_count", "12", R"("table_count":12)"},
      {"table_count", "zwölf", R"("table_count":0)"},
      {"kds_enabled", "1", R"("kds_enabled":true)"},
      {"kds_enabled", "true", R"("kds_enabled":false)"},
      {"training_mode", "1", R"("training_mode":true)"},
      {"loyalty_enabled", "1", R"("loyalty_enabled":true)"},
      {"logo_escpos", "", R"("logo_set":true)"},
      {"pin_lock", "1 ", R"("pin_lock":false)"},
      {"venue_name", "Café", R"("venue_name":"Café")"},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(db::MetaSet(db_, c.key, c.value));
    std::string json = DumpJson(master::ToJson(master::LoadSettings(db_)));
    // Looks for the one field in the JSON text, so a case need not spell out the other settings.
    EXPECT_NE(json.find(c.field), std::string::npos) << c.key << "=" << c.value << ": " << json;
    // Removes the key again so that the next case starts from the defaults.
    ASSERT_TRUE(db::MetaDel(db_, c.key));
  }
}

// Returns settings that StoreSettings accepts. The texts carry outer blanks to show the trimming,
// and the width differs from its default.
master::Settings GoodSettings() {
  master::Settings s;
  s.venue_name = "  Café Süd ";
  s.biz_address = " Hauptstr. 1\n12345 Stadt \n";
  s.biz_tax_id = " DE123 ";
  s.receipt_header = "\tWillkommen";
  s.receipt_footer = "Danke! ";
  s.receipt_width = 58;
  s.table_count = 12;
  return s;
}

TEST_F(MasterTest, StoringSettingsWritesEveryKey) {
  master::Settings s = GoodSettings();
  s.pay_card = false;
  s.kds_enabled = true;
  // The addresses, the running state and the logo flag are set here, yet no key for them appears
  // in the list below: StoreSettings does not write them.
  s.kds_urls = {"http://x"};
  s.kds_running = true;
  s.logo_set = true;
  s.loyalty_enabled = true;
  ASSERT_TRUE(master::StoreSettings(db_, s));
  // Outer blanks are trimmed from the texts, while the line break inside the address is kept.
  // Switches are stored as "1" or "0", so one that is off has a key too.
  EXPECT_EQ(Rows("SELECT key || '=' || value FROM sync_meta ORDER BY key"),
            (std::vector<std::string>{"biz_address=Hauptstr. 1\n12345 Stadt", "biz_tax_id=DE123",
                                      "kds_enabled=1", "loyalty_enabled=1", "pay_card=0",
                                      "pay_cash=1", "pin_lock=0", "receipt_footer=Danke!",
                                      "receipt_header=Willkommen", "receipt_width=58",
                                      "table_count=12", "training_mode=0", "venue_name=Café Süd"}));
  // Any width other than 58 is stored as 80, without an error.
  const std::pair<int64_t, std::string> kWidths[] = {
      {57, "80"}, {80, "80"}, {58, "58"}, {-58, "80"}};
  for (const auto& [width, stored] : kWidths) {
    s.receipt_width = width;
    ASSERT_TRUE(master::StoreSettings(db_, s));
    EXPECT_EQ(db::MetaGet(db_, "receipt_width"), stored);
  }
  // The table count is clamped to 0 to 200 on saving, as it is on loading, so 250 is stored as 200
  // and -3 as 0.
  const std::pair<int64_t, std::string> kTables[] = {
      {250, "200"}, {-3, "0"}, {0, "0"}, {200, "200"}};
  for (const auto& [tables, stored] : kTables) {
    s.table_count = tables;
    ASSERT_TRUE(master::StoreSettings(db_, s));
    EXPECT_EQ(db::MetaGet(db_, "table_count"), stored);
  }
  EXPECT_TRUE(Audit().empty());
}

TEST_F(MasterTest, RefusedSettingsLeaveEveryKeyAsItWas) {
  // Only the open tab at table 12 can block a smaller table count. Table 30 is paid, and 'Theke'
  // has no number and reads as 0.
  ASSERT_TRUE(
      db_.Exec("INSERT INTO tabs (client_uuid, table_label, opened_at, status) VALUES"
               " ('t1', 'Tisch 12', 'x', 'open'), ('t2', 'Tisch 30', 'x', 'paid'), ('t3', 'Theke', "
               "'x', 'open')"));
  master::Settings before = GoodSettings();
  before.table_count = 20;
  ASSERT_TRUE(master::StoreSettings(db_, before));
  // Captures every key with its value, so a partly written save shows up as a difference.
  auto snapshot = [&] { return Rows("SELECT key || '=' || value FROM sync_meta ORDER BY key"); };
  const auto stored = snapshot();

  const struct {
    const char* what;
    std::function<void(master::Settings&)> change;
    std::string error;
  } kCases[] = {
      {"no payment",
       [](master::Settings& s) {
         // The venue name is unusable too, but the payment check comes first.
         s.pay_cash = s.pay_card = false;
         s.venue_name = "";
       },
       "Mindestens eine Zahlart muss aktiv bleiben."},
      {"blank venue",
       [](master::Settings& s) {
         // Three tables would also leave out the open tab at 12; the venue name is checked before
         // that.
         s.venue_name = " \n ";
         s.table_count = 3;
       },
       "Der Betriebsname darf nicht leer sein — er steht auf jedem Bon."},
      {"open tab above",
       [](master::Settings& s) {
         // Table 12 lies above 10, and the lock has no staff either; the tabs are checked first.
         // The next case passes -3, which is clamped to 0 before counting: otherwise 'Theke' with
         // its 0 would count too and the message would say 2.
         s.table_count = 10;
         s.pin_lock = true;
       },
       "1 Tisch(e) oberhalb der neuen Anzahl haben noch offene Deckel. Bitte zuerst kassieren."},
      {"open tab far above", [](master::Settings& s) { s.table_count = -3; },
       "1 Tisch(e) oberhalb der neuen Anzahl haben noch offene Deckel. Bitte zuerst kassieren."},
      {"pin lock, nobody",
       [](master::Settings& s) {
         // Training mode is switched on in the same refused save, so the empty audit log below
         // shows that a refusal records no change either.
         s.pin_lock = true;
         s.training_mode = true;
       },
       "PIN-Anmeldung braucht mindestens einen aktiven Mitarbeiter (Einstellungen → Personal)."},
  };
  // Each case first changes the name, the width and one switch, all valid by themselves. If some
  // keys were written before a check failed, the snapshot would differ.
  for (const auto& c : kCases) {
    master::Settings s = before;
    s.venue_name = "Neu";
    s.receipt_width = 80;
    s.kds_enabled = true;
    c.change(s);
    EXPECT_EQ(Error(master::StoreSettings(db_, s)), c.error) << c.what;
    EXPECT_EQ(snapshot(), stored) << c.what;
  }
  EXPECT_TRUE(Audit().empty());

  // Table 12 itself is allowed; an inactive member does not open the lock.
  master::Settings s = before;
  // Only tables above the new count matter, so 12 is accepted with a tab open at table 12.
  s.table_count = 12;
  EXPECT_TRUE(master::StoreSettings(db_, s));
  ASSERT_TRUE(master::UpsertStaff(db_, {std::nullopt, "Inaktiv", "1234", "cashier", false}));
  s.pin_lock = true;
  EXPECT_FALSE(master::StoreSettings(db_, s));
  ASSERT_TRUE(master::UpsertStaff(db_, {std::nullopt, "Anna", "1234", "cashier", true}));
  EXPECT_TRUE(master::StoreSettings(db_, s));
  EXPECT_EQ(db::MetaGet(db_, "pin_lock"), "1");
}

TEST_F(MasterTest, AFailedCountOfOpenTabsRefusesTheSave) {
  // Without the table the count cannot be made. The save is refused with SQLite's message attached
  // instead of treating the failure as zero open tabs, and no key is written.
  ASSERT_TRUE(db_.Exec("DROP TABLE tabs"));
  EXPECT_EQ(Error(master::StoreSettings(db_, GoodSettings())),
            "Offene Deckel nicht zählbar: no such table: tabs");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_meta"), 0);
}

TEST_F(MasterTest, CountOpenTabsAboveReadsTheTableNumber) {
  ASSERT_TRUE(
      db_.Exec("INSERT INTO tabs (client_uuid, table_label, opened_at, status) VALUES"
               " ('a', 'Tisch 3', 'x', 'open'), ('b', 'Tisch 15', 'x', 'open'), ('c', 'Tisch 15', "
               "'x', 'void'),"
               " ('d', 'Bar 99', 'x', 'open'), ('e', 'Terrasse 7a', 'x', 'open')"));
  // From the seventh character on: "Bar 99" gives "" and "Terrasse 7a" gives "se 7a", both 0.
  EXPECT_EQ(*master::CountOpenTabsAbove(db_, 0), 2);
  // Going below zero adds the two labels that read as 0, so the count rises from 2 to 4.
  EXPECT_EQ(*master::CountOpenTabsAbove(db_, -1), 4);
  // The comparison is strict: a limit of 3 leaves table 3 out and counts 15, and a limit of 15
  // leaves nothing.
  EXPECT_EQ(*master::CountOpenTabsAbove(db_, 3), 1);
  EXPECT_EQ(*master::CountOpenTabsAbove(db_, 15), 0);
}

TEST_F(MasterTest, TrainingModeChangesAreAuditedOnce) {
  master::Settings s = GoodSettings();
  EXPECT_EQ(master::ReadTrainingMode(db_), "0");
  // The key is missing and reads as "0", so storing the mode as off is no change and is not
  // logged.
  ASSERT_TRUE(master::StoreSettings(db_, s));
  EXPECT_TRUE(Audit().empty());
  s.training_mode = true;
  ASSERT_TRUE(master::StoreSettings(db_, s));
  // Saving the same state again adds no entry, because a change is found by comparing with the
  // stored value.
  ASSERT_TRUE(master::StoreSettings(db_, s));
  s.training_mode = false;
  ASSERT_TRUE(master::StoreSettings(db_, s));
  EXPECT_EQ(Audit(), (std::vector<std::string>{"Kasse|schulungsmodus|eingeschaltet",
                                               "Kasse|schulungsmodus|ausgeschaltet"}));
  // From a missing key, switching on is a change; "true" is not on.
  ASSERT_TRUE(db::MetaSet(db_, "training_mode", "true"));
  // The reader returns the stored text as it is and does not turn it into "0" or "1".
  EXPECT_EQ(master::ReadTrainingMode(db_), "true");
  s.training_mode = true;
  // The old value "true" differs from "1", so this counts as switching on and adds the third
  // entry.
  ASSERT_TRUE(master::StoreSettings(db_, s));
  EXPECT_EQ(Audit().size(), 3u);
}

TEST_F(MasterTest, StandaloneStartKeepsExistingNames) {
  // A name of blanks alone is replaced by the default "Mein Betrieb", and the register gets its
  // own default name.
  ASSERT_TRUE(master::InitStandalone(db_, " \t "));
  EXPECT_EQ(Rows("SELECT key || '=' || value FROM sync_meta ORDER BY key"),
            (std::vector<std::string>{"register_name=Kasse 1", "standalone=1",
                                      "venue_name=Mein Betrieb"}));
  // A second start succeeds, but the venue name already stored wins over the one passed in.
  ASSERT_TRUE(master::InitStandalone(db_, "Café Süd"));
  EXPECT_EQ(db::MetaGet(db_, "venue_name"), "Mein Betrieb");

  // Starts over with both names present but without the standalone key. The start adds the missing
  // key and leaves the names as they are.
  ASSERT_TRUE(
      db_.Exec("DELETE FROM sync_meta; INSERT INTO sync_meta VALUES ('venue_name', ''), "
               "('register_name', 'Theke')"));
  ASSERT_TRUE(master::InitStandalone(db_, " Café Süd "));
  EXPECT_EQ(Rows("SELECT key || '=' || value FROM sync_meta ORDER BY key"),
            (std::vector<std::string>{"register_name=Theke", "standalone=1", "venue_name="}));
  // With no stored name left, the one passed in is used, trimmed.
  ASSERT_TRUE(db_.Exec("DELETE FROM sync_meta"));
  ASSERT_TRUE(master::InitStandalone(db_, " Café Süd "));
  EXPECT_EQ(db::MetaGet(db_, "venue_name"), "Café Süd");
}

// Uses the base class alone, so the test opens its own database.
class CountLocalItemsTest : public test::RegisterTest {};

TEST_F(CountLocalItemsTest, CountsItemsOrReportsTheError) {
  sql::Db db = Open();
  EXPECT_EQ(*master::CountLocalItems(db), 0);
  // The items have no category and are counted all the same.
  ASSERT_TRUE(
      db.Exec("INSERT INTO items (id, name) VALUES ('a', 'A'), ('b', 'B'), ('c', 'C'),"
              " ('d', 'D'), ('e', 'E')"));
  EXPECT_EQ(*master::CountLocalItems(db), 5);
  // A missing table must come back as an error, so that a caller can tell it from a register with
  // no items.
  ASSERT_TRUE(db.Exec("DROP TABLE items"));
  EXPECT_FALSE(master::CountLocalItems(db));
}

}  // namespace
}  // namespace wk
