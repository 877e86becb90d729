// Tables, tabs, rounds, tab payments and removals, on a real database file.
#include "tables/tabs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kitchen/tickets.h"
#include "menu/master.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Gives each test the same small menu and twelve tables. The helpers lay rounds through the real
// AddTabRound and read the outcome back from the database, so a test compares what was stored and
// not just what a call returned.
class TabsTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    // Prices are in cents and the last number is the tax rate. The sums in the tests rest on them:
    // two Pils and a Schnitzel make 2 * 350 + 1200 = 1900.
    AddItem("pils", "Pils", 350, 19);
    AddItem("schnitzel", "Schnitzel", 1200, 7);
    AddItem("pizza", "Pizza", 900, 7);
    // The group is mandatory: a pizza line without an option is refused. With "gross" the pizza
    // costs 900 + 200 = 1100 and is named "Pizza (Groß)".
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    // Makes "Tisch 1" to "Tisch 12" the valid labels. Tests that need another limit overwrite this
    // entry.
    Meta("table_count", "12");
  }

  static pos::TicketLine Line(const std::string& item, int64_t qty, int64_t course = 1,
                              std::vector<std::string> options = {}) {
    return pos::TicketLine{item, qty, std::move(options), course};
  }
  // For rounds that must succeed. A refusal is recorded as a failure and gives an empty detail,
  // without a tab_uuid or items; tests that expect a refusal call AddTabRound themselves.
  tabs::TabDetail Round(const std::string& label, const std::vector<pos::TicketLine>& lines) {
    auto d = tabs::AddTabRound(db_, label, lines);
    EXPECT_TRUE(d) << d.error();
    return d ? *d : tabs::TabDetail{};
  }
  // Takes the first match, so with the same item in two rounds it gives the position of the
  // earlier one. A missing name fails the test and yields -1.
  int64_t PositionId(const tabs::TabDetail& d, const std::string& name) {
    for (const auto& i : d.items)
      if (i.name == name) return i.id;
    ADD_FAILURE() << "no position " << name;
    return -1;
  }
  // id:name:qty per open position of a label, round order.
  std::string Positions(const std::string& label) {
    // Loads the tab anew instead of using a detail a test already holds, so the text shows the
    // stored state after a payment, a removal or a rollback. A label without an open tab gives an
    // empty string.
    auto d = tabs::LoadTabDetail(db_, label);
    EXPECT_TRUE(d);
    std::string out;
    for (const auto& i : d->items)
      out += (out.empty() ? "" : "|") + i.name + ":" + std::to_string(i.qty);
    return out;
  }
  // Yields the status and whether closed_at is set, such as "open:0", "paid:1" or "void:1". SQLite
  // gives IS NOT NULL as 0 or 1, so both parts can be checked in one comparison.
  std::string TabStatus(const std::string& uuid) {
    return Rows("SELECT status || ':' || (closed_at IS NOT NULL) FROM tabs WHERE client_uuid = '" +
                uuid + "'");
  }
};

// The label is matched character by character: other case, extra spaces, a leading zero, a sign or
// a missing space each make it a different text and no table.
TEST_F(TabsTest, TableLabelsAreExactlyTischOneToTheCount) {
  const struct {
    const char* label;
    bool table;
  } kCases[] = {{"Tisch 1", true},   {"Tisch 3", true},   {"Tisch 4", false},  {"tisch 1", false},
                {"Tisch 01", false}, {"Tisch 1 ", false}, {" Tisch 1", false}, {"Tisch ", false},
                {"Tisch 0", false},  {"Tisch -1", false}, {"Tisch +1", false}, {"Tisch1", false}};
  // With a count of 3, "Tisch 3" is the last table and "Tisch 4" the first label beyond it.
  for (const auto& c : kCases) EXPECT_EQ(tabs::IsTableLabel(c.label, 3), c.table) << c.label;
  // A count of zero leaves no valid label at all, not even the first.
  EXPECT_FALSE(tabs::IsTableLabel("Tisch 1", 0));
  EXPECT_TRUE(tabs::IsTableLabel("Tisch 200", 200));
}

// A place is held between 3 and 97, so -10 becomes 3 and 150 becomes 97, while 42.5 stays. A value
// that is not finite has no nearest edge and goes to the middle, 50. Only the exact text "round"
// keeps that shape; other case or a leading space falls back to "square".
TEST_F(TabsTest, TablePlanClampsPlacesAndShapes) {
  const struct {
    double x;
    std::string shape;
    double stored_x;
    std::string stored_shape;
  } kCases[] = {{-10, "round", 3, "round"},
                {150, "Round", 97, "square"},
                {42.5, "ROUND", 42.5, "square"},
                {std::nan(""), " round", 50, "square"},
                {std::numeric_limits<double>::infinity(), "", 50, "square"}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(tabs::SaveTablePosition(db_, "Tisch 2", c.x, 20, c.shape));
    auto plan = tabs::LoadTableLayout(db_);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 1u);  // a later save replaces the place
    EXPECT_EQ(plan->front().x, c.stored_x);
    EXPECT_EQ(plan->front().shape, c.stored_shape);
  }
  EXPECT_EQ(tabs::SaveTablePosition(db_, "   ", 10, 10, "round").error(), "Tisch fehlt.");
  ASSERT_TRUE(tabs::SaveTablePosition(db_, " Tisch 2", 10, 10, "round"));
  ASSERT_TRUE(tabs::SaveTablePosition(db_, "Tisch 9", 10, 10, "round"));
  Meta("table_count", "5");
  // The three places are "Tisch 2", " Tisch 2" and "Tisch 9". The leading space makes a label of
  // its own, since labels are not trimmed when saved, and a place above the lowered count of 5
  // stays in the plan.
  EXPECT_EQ(tabs::LoadTableLayout(db_)->size(), 3u);
  ASSERT_TRUE(tabs::ResetTableLayout(db_));
  EXPECT_TRUE(tabs::LoadTableLayout(db_)->empty());
}

// The first round on a free table opens the tab; a later one finds it by its label and adds to it,
// which the equal tab_uuid and the single row in tabs show.
TEST_F(TabsTest, RoundsOpenOneTabAndNumberThemselves) {
  auto first = Round("Tisch 4", {Line("pils", 2), Line("schnitzel", 1, 2)});
  ASSERT_TRUE(first.tab_uuid);
  EXPECT_EQ(first.rounds, 1);
  EXPECT_EQ(first.total_cents, 2 * 350 + 1200);
  auto second = Round("Tisch 4", {Line("pils", 1), Line("pils", 1)});
  EXPECT_EQ(second.tab_uuid, first.tab_uuid);
  EXPECT_EQ(second.rounds, 2);
  ASSERT_EQ(second.items.size(), 4u);  // two lines of one item stay two positions
  // Items come in round order, so index 1 is still the Schnitzel of the first round, with the
  // course and tax rate it was laid with.
  EXPECT_EQ(second.items[1].course, 2);
  EXPECT_EQ(second.items[1].tax_rate, 7);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM tabs"), 1);

  auto state = tabs::LoadTablesState(db_);
  EXPECT_EQ(state.count, 12);
  EXPECT_EQ(state.open_count, 1);
  // The overview holds an entry for each table up to the count, free ones too, in number order;
  // "Tisch 4" is therefore at index 3.
  ASSERT_EQ(state.tables.size(), 12u);
  EXPECT_EQ(state.tables[3].label, "Tisch 4");
  EXPECT_EQ(state.tables[3].total_cents, 4 * 350 + 1200);
  // Counts pieces, not positions: 2 + 1 from the first round and 1 + 1 from the second make 5, on
  // four positions.
  EXPECT_EQ(state.tables[3].item_count, 5);
  EXPECT_TRUE(state.tables[3].opened_at);
  // A free table is told by its unset tab_uuid and opened_at.
  EXPECT_FALSE(state.tables[0].tab_uuid);
  EXPECT_FALSE(state.tables[0].opened_at);
}

// PriceRound goes through the same clamping, skipping and pricing as a laid round, but leaves both
// tables empty.
TEST_F(TabsTest, CheckingARoundPricesItWithoutWriting) {
  auto checked =
      tabs::PriceRound(db_, "Tisch 1", {Line("weg", 1), Line("pizza", 120, 11, {"gross"})});
  ASSERT_TRUE(checked) << checked.error();
  // "weg" is not on the menu and is dropped without an error, because another line remains.
  ASSERT_EQ(checked->size(), 1u);
  EXPECT_EQ((*checked)[0].priced.name, "Pizza (Groß)");
  // The quantity 120 is cut to 99 and the course 11 to 9, the upper limits of a line.
  EXPECT_EQ((*checked)[0].priced.qty, 99);
  EXPECT_EQ((*checked)[0].course, 9);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM tabs") + Int("SELECT COUNT(*) FROM tab_items"), 0);
}

TEST_F(TabsTest, RoundLinesAreClampedPricedWithOptionsAndSkippedWhenGone) {
  // Only three of the five lines are laid. 150 Pils become 99 and course 12 becomes 9; "weg" is
  // unknown and the Pils with quantity 0 is skipped; courses -4 and 0 both rise to 1. A quantity
  // below one thus drops a line, while a course below one is corrected.
  auto d = Round("Tisch 1", {Line("pils", 150, 12), Line("weg", 1), Line("pizza", 1, -4, {"gross"}),
                             Line("pils", 0), Line("schnitzel", 1, 0)});
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].qty, 99);
  EXPECT_EQ(d.items[0].course, 9);
  EXPECT_EQ(d.items[1].name, "Pizza (Groß)");
  // The option's surcharge is part of the price of the position: 900 + 200.
  EXPECT_EQ(d.items[1].price_cents, 1100);
  EXPECT_EQ(d.items[1].course, 1);
  EXPECT_EQ(d.items[2].course, 1);
}

TEST_F(TabsTest, RefusedRoundsWriteNothing) {
  // Gives the last case a tab that is already open, so that a refused round is also shown to add
  // nothing to an existing tab.
  Round("Tisch 2", {Line("pils", 1)});
  // The first case breaks two rules, an unknown table and no positive quantity, and fixes which
  // message wins: the one about the lines. In the last two a valid Pils stands before the bad
  // pizza, so one bad line must refuse the whole round, the good line included.
  const struct {
    std::string label;
    std::vector<pos::TicketLine> lines;
    std::string error;
  } kCases[] = {
      {"Tisch 99", {Line("pils", 0), Line("pils", -1)}, "Keine Positionen zum Legen."},
      {"Tisch 13", {Line("pils", 1)}, "Unbekannter Tisch."},
      {"tisch 1", {Line("pils", 1)}, "Unbekannter Tisch."},
      {"Tisch 1", {Line("weg", 1)}, "Keine gültigen Artikel auf der Runde."},
      {"Tisch 1",
       {Line("pils", 1), Line("pizza", 1)},
       "Bitte erst alle Pflicht-Optionen für „Pizza“ wählen."},
      {"Tisch 2",
       {Line("pils", 1), Line("pizza", 1, 1, {"gross", "gross"})},
       "Eine Option wurde doppelt gewählt."},
  };
  // Tabs and positions as one text, "1/1" here, compared after each refusal.
  std::string before = Rows("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM tab_items) FROM tabs");
  for (const auto& c : kCases) {
    // The check alone refuses with the round's own message, so a guest order is never
    // claimed for a round that would fail.
    auto checked = tabs::PriceRound(db_, c.label, c.lines);
    ASSERT_FALSE(checked) << c.label;
    EXPECT_EQ(checked.error(), c.error);
    auto r = tabs::AddTabRound(db_, c.label, c.lines);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(Rows("SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM tab_items) FROM tabs"), before);
  }
  // With no tables configured even the first label is unknown.
  Meta("table_count", "0");
  EXPECT_EQ(tabs::AddTabRound(db_, "Tisch 1", {Line("pils", 1)}).error(), "Unbekannter Tisch.");
}

// The round number is derived from the positions still on the tab. Paying the Schnitzel removes
// all of round 2, the highest left is 1, and the next round is numbered 2 again. The number can
// therefore repeat on one tab and is no key for a round.
TEST_F(TabsTest, TheNextRoundFollowsTheHighestRemainingRound) {
  auto d = Round("Tisch 3", {Line("pils", 1)});
  d = Round("Tisch 3", {Line("schnitzel", 1)});
  ASSERT_TRUE(tabs::PayTabPositions(
      db_, *d.tab_uuid, std::vector<tabs::PaySelection>{{PositionId(d, "Schnitzel"), 1}},
      Paid({Cash(1200)})));
  EXPECT_EQ(tabs::LoadTabDetail(db_, "Tisch 3")->rounds, 1);
  EXPECT_EQ(Round("Tisch 3", {Line("pils", 1)}).rounds, 2);
}

TEST_F(TabsTest, TabDetailOfAnyLabel) {
  // A free table is no error: the detail carries the label asked for, no tab_uuid, no items and
  // zero rounds.
  auto empty = tabs::LoadTabDetail(db_, "Tisch 5");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->tab_uuid);
  EXPECT_EQ(empty->table_label, "Tisch 5");
  EXPECT_TRUE(empty->items.empty());
  EXPECT_EQ(empty->rounds, 0);
  // A tab on a table above the count: not in the overview, still counted and shown.
  Round("Tisch 7", {Line("pils", 1)});
  Meta("table_count", "5");
  // The two counts differ on purpose: LoadTablesState counts only tables within the limit of 5,
  // CountOpenTabs counts the tab on "Tisch 7" as well.
  EXPECT_EQ(tabs::LoadTablesState(db_).open_count, 0);
  EXPECT_EQ(tabs::CountOpenTabs(db_), 1);
  EXPECT_TRUE(tabs::LoadTabDetail(db_, "Tisch 7")->tab_uuid);
  Meta("table_count", "0");
  auto none = tabs::LoadTablesState(db_);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.tables.empty());
}

TEST_F(TabsTest, PayingTheWholeTabClosesIt) {
  auto d = Round("Tisch 4", {Line("pils", 2), Line("schnitzel", 1)});
  // Without a selection every open position is paid: 2 * 350 + 1200 = 1900.
  auto paid = tabs::PayTabPositions(db_, *d.tab_uuid, std::nullopt, Paid({Cash(1900)}));
  ASSERT_TRUE(paid) << paid.error();
  EXPECT_EQ(paid->total_cents, 1900);
  EXPECT_EQ(paid->item_count, 3);
  // The table label is copied to the order, which is marked as eaten in.
  EXPECT_EQ(Rows("SELECT table_label || ':' || dine_in FROM orders"), "Tisch 4:1");
  EXPECT_EQ(Rows("SELECT name || ' ' || qty FROM order_items ORDER BY id"), "Pils 2|Schnitzel 1");
  EXPECT_EQ(TabStatus(*d.tab_uuid), "paid:1");
  // Paid positions are deleted from the tab and live on as order items; the tab row itself stays,
  // with its status.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM tab_items"), 0);
  // The closed tab is no longer found as open, so paying it a second time is refused.
  EXPECT_EQ(tabs::PayTabPositions(db_, *d.tab_uuid, std::nullopt, Paid({Cash(1900)})).error(),
            "Deckel nicht gefunden oder schon geschlossen.");
}

TEST_F(TabsTest, PayingASelection) {
  // Each case starts with three positions on "Tisch 4": Pils 3, Schnitzel 1, Pils 1. "Pils" means
  // the first of them. A quantity is held between 1 and what is open: 0 and -5 pay one piece, 10
  // pays all three for 1050. The remaining Pils of round 2 is not touched, as selection goes by
  // position and not by item.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> pick;  // position name, qty
    std::string error;                                  // empty: paid
    int64_t total;                                      // of the receipt
    std::string left;                                   // the tab afterwards
  } kCases[] = {
      {"one of two", {{"Pils", 1}}, "", 350, "Pils:2|Schnitzel:1|Pils:1"},
      {"zero pays one", {{"Pils", 0}}, "", 350, "Pils:2|Schnitzel:1|Pils:1"},
      {"negative pays one", {{"Pils", -5}}, "", 350, "Pils:2|Schnitzel:1|Pils:1"},
      {"more than open pays all", {{"Pils", 10}}, "", 1050, "Schnitzel:1|Pils:1"},
      {"in selection order", {{"Schnitzel", 1}, {"Pils", 3}}, "", 2250, "Pils:1"},
      {"twice", {{"Pils", 1}, {"Pils", 1}}, "Position doppelt ausgewählt.", 0, ""},
      {"empty", {}, "Keine Positionen ausgewählt.", 0, ""},
      {"unknown", {{"?", 1}}, "Ausgewählte Position nicht gefunden.", 0, ""},
      {"another tab's", {{"other", 1}}, "Ausgewählte Position nicht gefunden.", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one database. Without this the rounds would add to the tab of the case
    // before, and the count of orders would not start at zero.
    Sql("DELETE FROM tab_items; DELETE FROM tabs; DELETE FROM orders; DELETE FROM order_items");
    auto other = Round("Tisch 9", {Line("pils", 1)});
    Round("Tisch 4", {Line("pils", 3), Line("schnitzel", 1)});
    auto d = Round("Tisch 4", {Line("pils", 1)});
    std::vector<tabs::PaySelection> sel;
    for (const auto& [name, qty] : c.pick) {
      // The two special names stand for an id that no position has and for a real position on the
      // tab of "Tisch 9"; both must be refused alike.
      int64_t id = name == "?" ? 987654 : name == "other" ? other.items[0].id : PositionId(d, name);
      sel.push_back({id, qty});
    }
    std::string before = Positions("Tisch 4");
    // 5000 covers the dearest selection, 1200 + 3 * 350 = 2250, so one payment serves all cases.
    auto r = tabs::PayTabPositions(db_, *d.tab_uuid, sel, Paid({Cash(5000, 5000)}));
    if (!c.error.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      // A refused selection leaves positions and orders as they were, also when its first entry
      // alone would have been valid, as in the case "twice".
      EXPECT_EQ(Positions("Tisch 4"), before);
      EXPECT_EQ(Int("SELECT COUNT(*) FROM orders"), 0);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->total_cents, c.total);
    EXPECT_EQ(Positions("Tisch 4"), c.left);
    // In each paid case at least one Pils remains, so the tab must stay open.
    EXPECT_EQ(TabStatus(*d.tab_uuid), "open:0");
  }
}

TEST_F(TabsTest, AShortPaymentLeavesTheTabAsItWas) {
  auto d = Round("Tisch 4", {Line("pils", 2)});
  // 100 is offered for 700.
  auto r = tabs::PayTabPositions(db_, *d.tab_uuid, std::nullopt, Paid({Cash(100)}));
  ASSERT_FALSE(r);
  // Only the beginning of the message is compared; what follows it is left open.
  EXPECT_EQ(r.error().rfind("Bon nicht vollständig bezahlt", 0), 0u) << r.error();
  EXPECT_EQ(Positions("Tisch 4"), "Pils:2");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(tabs::PayTabPositions(db_, "no-such-tab", std::nullopt, Paid({Cash(100)})).error(),
            "Deckel nicht gefunden oder schon geschlossen.");
}

// Training marks the receipt number with "TRAIN-" but does not spare the tab, which is emptied and
// closed like in normal operation.
TEST_F(TabsTest, TrainingPaymentsChangeTheTabAsUsual) {
  Meta("training_mode", "1");
  auto d = Round("Tisch 4", {Line("pils", 2)});
  auto r = tabs::PayTabPositions(db_, *d.tab_uuid, std::nullopt, Paid({Cash(700)}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->receipt_no.rfind("TRAIN-", 0), 0u);
  EXPECT_EQ(TabStatus(*d.tab_uuid), "paid:1");
}

TEST_F(TabsTest, RemovingPositions) {
  // The quantity taken is held between 1 and the open one: 0 and -2 remove one piece, 5 of 3
  // removes the position.
  const struct {
    int64_t open;
    int64_t take;
    std::string left;  // empty: the position is gone
  } kCases[] = {{3, 1, "Pils:2"}, {3, 0, "Pils:2"}, {3, -2, "Pils:2"},
                {3, 2, "Pils:1"}, {3, 5, ""},       {1, 1, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.open) + " take " + std::to_string(c.take));
    // The audit log is cleared too, so that the query below sees just the entry of the current
    // case.
    Sql("DELETE FROM tab_items; DELETE FROM tabs; DELETE FROM audit_log");
    auto d = Round("Tisch 4", {Line("pils", c.open)});
    ASSERT_TRUE(tabs::RemoveTabItem(db_, d.items[0].id, c.take));
    EXPECT_EQ(Positions("Tisch 4"), c.left);
    // Removing the last position closes the tab as "void", which keeps it apart from one that was
    // "paid".
    EXPECT_EQ(TabStatus(*d.tab_uuid), c.left.empty() ? "void:1" : "open:0");
    // The text says one piece, however many went: the panel removes one at a time.
    EXPECT_EQ(Rows("SELECT action || ' ' || details FROM audit_log"),
              "deckel_position_entfernt Tisch 4: 1× Pils");
  }
  EXPECT_EQ(tabs::LoadTablesState(db_).open_count, 0);
}

TEST_F(TabsTest, RemovingWhatIsNotOpenWritesNoAuditEntry) {
  auto d = Round("Tisch 4", {Line("pils", 1), Line("schnitzel", 1)});
  auto other = Round("Tisch 5", {Line("pils", 1)});
  ASSERT_TRUE(tabs::PayTabPositions(db_, *other.tab_uuid, std::nullopt, Paid({Cash(350)})));
  ASSERT_TRUE(tabs::PayTabPositions(
      db_, *d.tab_uuid, std::vector<tabs::PaySelection>{{d.items[0].id, 1}}, Paid({Cash(350)})));
  // Three ways of not being open get the same answer: a position already paid on a tab that is
  // still open, one on a closed tab, and an id that was never given out.
  for (int64_t id : {d.items[0].id, other.items[0].id, int64_t{424242}}) {
    EXPECT_EQ(tabs::RemoveTabItem(db_, id, 1).error(),
              "Position nicht gefunden (oder Deckel schon geschlossen).");
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(TabsTest, AFailedRemovalLeavesNoAuditEntry) {
  auto d = Round("Tisch 4", {Line("pils", 3)});
  // Taking 1 of 3 lowers the quantity by an UPDATE, which this trigger aborts; removing the whole
  // position would not have to pass it. The trigger's text must come through as the error.
  Sql("CREATE TRIGGER no_change BEFORE UPDATE ON tab_items BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
      "END");
  auto r = tabs::RemoveTabItem(db_, d.items[0].id, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "gesperrt");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(Positions("Tisch 4"), "Pils:3");
}

// ---- stock ----

class TabStockTest : public TabsTest {
 protected:
  // The base comes first because the recipes refer to the items it adds. The 'alt' timestamp and
  // dirty 0 are marks that show later whether a row was touched.
  void SetUp() override {
    TabsTest::SetUp();
    // Malz is tracked, Hopfen is not; Schnitzel has no recipe.
    Sql("INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, updated_at, "
        "dirty) VALUES "
        "('malz', 'Malz', 'g', 1000, 500, 1000, 'alt', 0), ('hopfen', 'Hopfen', 'g', 1000, 900, "
        "NULL, 'alt', 0)");
    // Amounts are per piece sold: 100 g Malz for a Pils, 1.5 g for a pizza.
    Sql("INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES "
        "('pils', 'malz', 100), ('pils', 'hopfen', 5), ('pizza', 'malz', 1.5)");
  }
  // quote() turns an unset stock into the text NULL; joined directly, NULL would make the whole
  // value NULL.
  std::string Stock() {
    return Rows("SELECT id || '=' || quote(stock) FROM ingredients ORDER BY id");
  }
};

TEST_F(TabStockTest, ARoundTakesItsGoodsOffTheStockAndPayingTakesNothingMore) {
  auto d =
      Round("Tisch 4", {Line("pils", 2), Line("schnitzel", 1), Line("pizza", 2, 1, {"gross"})});
  // 1000 - 2 * 100 - 2 * 1.5 = 797. Hopfen is in the recipe, but without a stock there is nothing
  // to deduct from.
  EXPECT_EQ(Stock(), "hopfen=NULL|malz=797.0");
  // Only the row whose stock changed is marked dirty and gets a new timestamp.
  EXPECT_EQ(
      Rows(
          "SELECT id || ':' || dirty || ':' || (updated_at <> 'alt') FROM ingredients ORDER BY id"),
      "hopfen:0:0|malz:1:1");
  // The quantity clamped to 99 is what leaves the stock.
  Round("Tisch 4", {Line("pils", 150)});
  // 797 - 99 * 100 = -9103: a round is not refused for lack of stock, which may fall below zero.
  EXPECT_EQ(Stock(), "hopfen=NULL|malz=-9103.0");
  // Loaded again because the earlier detail has the total of the first round only.
  d = *tabs::LoadTabDetail(db_, "Tisch 4");
  ASSERT_TRUE(tabs::PayTabPositions(db_, *d.tab_uuid, std::nullopt, Paid({Cash(d.total_cents)})));
  EXPECT_EQ(Stock(), "hopfen=NULL|malz=-9103.0");
}

TEST_F(TabStockTest, TrainingRoundsAreLaidButLeaveTheStock) {
  Meta("training_mode", "1");
  auto d = Round("Tisch 2", {Line("pils", 3)});
  EXPECT_EQ(Positions("Tisch 2"), "Pils:3");
  EXPECT_EQ(Stock(), "hopfen=NULL|malz=1000.0");
  // Dirty 0 followed by the old timestamp: the row was not written at all.
  EXPECT_EQ(Rows("SELECT dirty || updated_at FROM ingredients WHERE id = 'malz'"), "0alt");
}

TEST_F(TabStockTest, AFailingDeductionRollsTheWholeRoundBack) {
  // With this on, a round also writes kitchen tickets, so the rollback has to cover four tables.
  Meta("kds_enabled", "1");
  // Laid before the trigger exists, it leaves one row in each of the four tables, the "1/1/1/1"
  // below.
  Round("Tisch 3", {Line("schnitzel", 1)});
  Sql("CREATE TRIGGER kein_bestand BEFORE UPDATE OF stock ON ingredients "
      "BEGIN SELECT RAISE(ABORT, 'Bestand gesperrt'); END");
  const struct {
    const char* label;  // Tisch 3 has an open tab, Tisch 5 is free
  } kCases[] = {{"Tisch 3"}, {"Tisch 5"}};
  auto footprint = [&] {
    return Rows(
        "SELECT (SELECT COUNT(*) FROM tabs) || '/' || (SELECT COUNT(*) FROM tab_items) || '/' || "
        "(SELECT COUNT(*) FROM kds_tickets) || '/' || (SELECT COUNT(*) FROM kds_ticket_items)");
  };
  std::string before = footprint();
  ASSERT_EQ(before, "1/1/1/1");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // The Schnitzel has no recipe and passes; the Pils behind it hits the trigger. Nothing of the
    // round may remain: no new position on the open tab of "Tisch 3", no new tab on "Tisch 5" and
    // no ticket for the kitchen.
    auto r = tabs::AddTabRound(db_, c.label, {Line("schnitzel", 1), Line("pils", 1)});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Bestand gesperrt");
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(Stock(), "hopfen=NULL|malz=1000.0");
  }
  // A round without a recipe touches no ingredient and is laid.
  EXPECT_TRUE(tabs::AddTabRound(db_, "Tisch 5", {Line("schnitzel", 1)}));
}

// A tab above the new count would drop out of the table overview while still unpaid, so the
// settings refuse the lower count. The message gives the number of tables concerned.
TEST_F(TabsTest, LoweringTheTableCountIsRefusedWhileATabIsOpenAbove) {
  Round("Tisch 12", {Line("pils", 1)});
  Meta("venue_name", "Wirtshaus");
  master::Settings s = master::LoadSettings(db_);
  s.table_count = 10;
  auto r = master::StoreSettings(db_, s);
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error(),
      "1 Tisch(e) oberhalb der neuen Anzahl haben noch offene Deckel. Bitte zuerst kassieren.");
  // The open tab blocks only a count below its table; 12 still includes "Tisch 12" and is stored.
  s.table_count = 12;
  EXPECT_TRUE(master::StoreSettings(db_, s));
}

}  // namespace
}  // namespace wk
