// Kitchen tickets from sales, rounds and course calls; advancing and listing them.
#include "tables/kds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/clock.h"
#include "support/sale_fixture.h"
#include "tables/tabs.h"

namespace wk {
namespace {

class KdsTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("pils", "Pils", 350);
    AddItem("schnitzel", "Schnitzel", 1200);
    AddItem("pizza", "Pizza", 900);
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    Sql("UPDATE items SET station = 'bar' WHERE id = 'pils'");
    Meta("table_count", "12");
    Meta("kds_enabled", "1");
  }
  // "source/station: name qty course, ..." per ticket in id order.
  std::string Tickets() {
    auto list = kds::KdsTicketList(db_);
    EXPECT_TRUE(list) << list.error();
    std::string out;
    for (const auto& t : *list) {
      out += (out.empty() ? "" : " | ") + t.source + "/" + t.station + "/" + t.status + ":";
      for (const auto& i : t.items)
        out += " " + i.name + " " + std::to_string(i.qty) + " " + std::to_string(i.course);
    }
    return out;
  }
};

TEST_F(KdsTest, ASaleMakesOneTicketPerStationAndRaisesTheCounterOnce) {
  uint64_t before = kds::ChangeCounter();
  auto sale = Book({{"schnitzel", 1, {}, 1}, {"pils", 2, {}, 1}, {"pizza", 1, {"gross"}, 1}},
                   Paid({Cash(3000)}));
  ASSERT_TRUE(sale) << sale.error();
  EXPECT_EQ(kds::ChangeCounter(), before + 1);
  std::string source = "Bon " + sale->receipt_no;
  EXPECT_EQ(Tickets(), source + "/bar/new: Pils 2 1 | " + source +
                           "/kueche/new: Schnitzel 1 1 Pizza (Groß) 1 1");
}

TEST_F(KdsTest, SwitchedOffMeansNoTicketAndNoChange) {
  for (const char* value : {"0", "true", " 1", ""}) {
    Meta("kds_enabled", value);
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(Book({{"schnitzel", 1, {}, 1}}, Paid({Cash(1200)})));
    ASSERT_TRUE(tabs::AddTabRound(db_, "Tisch 1", {{"schnitzel", 1, {}, 1}}));
    EXPECT_EQ(kds::ChangeCounter(), before) << value;
    EXPECT_EQ(kds::CallCourse(db_, "Tisch 1", 2).error(),
              "Das Küchendisplay ist nicht aktiviert (Einstellungen → Betrieb & Bon).");
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM kds_tickets"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log WHERE action = 'gang_gerufen'"), 0);
}

TEST_F(KdsTest, StationIsBarOnlyForExactlyBar) {
  AddItem("a", "A", 1);
  AddItem("b", "B", 1);
  AddItem("c", "C", 1);
  Sql("UPDATE items SET station = 'Bar' WHERE id = 'a'; UPDATE items SET station = 'bar ' WHERE id "
      "= 'b'");
  auto written = kds::CreateKdsTickets(db_, "X",
                                       {{"A", "a", 1, 1},
                                        {"B", "b", 1, 1},
                                        {"C", "c", 1, 1},
                                        {"Weg", "missing", 1, 1},
                                        {"Frei", std::nullopt, 1, 1}});
  ASSERT_TRUE(written);
  EXPECT_TRUE(*written);
  EXPECT_EQ(Tickets(), "X/kueche/new: A 1 1 B 1 1 C 1 1 Weg 1 1 Frei 1 1");
}

TEST_F(KdsTest, ItemsAreOrderedByCourseKeepingLineOrder) {
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "X",
                                    {{"a", std::nullopt, 1, 2},
                                     {"b", std::nullopt, 1, 1},
                                     {"c", std::nullopt, 1, 0},
                                     {"d", std::nullopt, 1, 2},
                                     {"e", std::nullopt, 1, -3},
                                     {"f", std::nullopt, 1, 12}}));
  EXPECT_EQ(Tickets(), "X/kueche/new: b 1 1 c 1 1 e 1 1 a 1 2 d 1 2 f 1 12");
  EXPECT_FALSE(*kds::CreateKdsTickets(db_, "leer", {}));
}

TEST_F(KdsTest, ARoundSendsItsPositionsWithCoursesAndTheRoundSource) {
  ASSERT_TRUE(tabs::AddTabRound(db_, "Tisch 12", {{"pils", 1, {}, 1}}));
  ASSERT_TRUE(tabs::AddTabRound(db_, "Tisch 12", {{"pils", 1, {}, 1}}));
  Sql("DELETE FROM kds_tickets; DELETE FROM kds_ticket_items");
  uint64_t before = kds::ChangeCounter();
  ASSERT_TRUE(tabs::AddTabRound(
      db_, "Tisch 12",
      {{"schnitzel", 150, {}, 3}, {"pils", 1, {}, 0}, {"pizza", 2, {"gross"}, 2}}));
  EXPECT_EQ(kds::ChangeCounter(), before + 1);
  EXPECT_EQ(Tickets(),
            "Tisch 12 · Runde 3/bar/new: Pils 1 1 | Tisch 12 · Runde 3/kueche/new: Pizza (Groß) 2 "
            "2 Schnitzel 99 3");
}

TEST_F(KdsTest, TrainingRoundsStillGoToTheKitchen) {
  Meta("training_mode", "1");
  ASSERT_TRUE(tabs::AddTabRound(db_, "Tisch 1", {{"schnitzel", 1, {}, 1}}));
  EXPECT_EQ(Tickets(), "Tisch 1 · Runde 1/kueche/new: Schnitzel 1 1");
}

TEST_F(KdsTest, PayingAndRemovingMakeNoTicket) {
  auto d = tabs::AddTabRound(db_, "Tisch 1", {{"schnitzel", 2, {}, 1}});
  ASSERT_TRUE(d);
  Sql("DELETE FROM kds_tickets");
  uint64_t before = kds::ChangeCounter();
  ASSERT_TRUE(tabs::RemoveTabItem(db_, d->items[0].id, 1));
  ASSERT_TRUE(tabs::PayTabPositions(db_, *d->tab_uuid, std::nullopt, Paid({Cash(1200)})));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM kds_tickets"), 0);
  EXPECT_EQ(kds::ChangeCounter(), before);
}

TEST_F(KdsTest, AFailedTicketFailsTheWholeSale) {
  Sql("CREATE TRIGGER no_items BEFORE INSERT ON kds_ticket_items BEGIN SELECT RAISE(ABORT, "
      "'voll'); END");
  uint64_t before = kds::ChangeCounter();
  auto sale = Book({{"schnitzel", 1, {}, 1}}, Paid({Cash(1200)}));
  ASSERT_FALSE(sale);
  EXPECT_EQ(sale.error(), "voll");
  EXPECT_EQ(Footprint(), "0/0/0/0/0/0/0/-/-");
  EXPECT_EQ(kds::ChangeCounter(), before);
  auto round = tabs::AddTabRound(db_, "Tisch 1", {{"schnitzel", 1, {}, 1}});
  ASSERT_FALSE(round);
  EXPECT_EQ(round.error(), "voll");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM tabs") + Int("SELECT COUNT(*) FROM kds_tickets"), 0);
  // The course call is one transaction too: no ticket without its item, no audit entry.
  EXPECT_EQ(kds::CallCourse(db_, "Tisch 1", 2).error(), "voll");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM kds_tickets") + Int("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(kds::ChangeCounter(), before);
}

TEST_F(KdsTest, CallingACourse) {
  const struct {
    int64_t asked;
    const char* called;
  } kCases[] = {{1, "2"}, {-5, "2"}, {3, "3"}, {9, "9"}, {15, "9"}};
  for (const auto& c : kCases) {
    Sql("DELETE FROM kds_tickets; DELETE FROM kds_ticket_items; DELETE FROM audit_log");
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(kds::CallCourse(db_, "Tisch 4", c.asked));
    std::string n = c.called;
    EXPECT_EQ(Tickets(),
              "Tisch 4 — GANG " + n + " RUFEN/kueche/new: ▶ Gang " + n + " jetzt anrichten 1 " + n);
    EXPECT_EQ(Rows("SELECT action || ' ' || details FROM audit_log"),
              "gang_gerufen Tisch 4: Gang " + n);
    EXPECT_EQ(kds::ChangeCounter(), before + 1);
  }
}

TEST_F(KdsTest, AdvancingMovesThroughThreeStatesAndAlwaysRaisesTheCounter) {
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "X", {{"a", std::nullopt, 1, 1}}));
  int64_t id = Int("SELECT MAX(id) FROM kds_tickets");
  const char* kSteps[] = {"working:0", "done:1", "done:1"};
  std::string done_at;
  for (const char* expected : kSteps) {
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(kds::AdvanceKdsTicket(db_, id));
    EXPECT_EQ(kds::ChangeCounter(), before + 1);
    EXPECT_EQ(Rows("SELECT status || ':' || (done_at IS NOT NULL) FROM kds_tickets"), expected);
    std::string now_done_at = Rows("SELECT COALESCE(done_at, '') FROM kds_tickets");
    if (!done_at.empty()) {
      EXPECT_EQ(now_done_at, done_at);  // a third step keeps the instant
    }
    done_at = now_done_at;
  }
  for (int64_t other : {int64_t{0}, int64_t{999}}) {
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(kds::AdvanceKdsTicket(db_, other));
    EXPECT_EQ(kds::ChangeCounter(), before + 1);
  }
}

TEST_F(KdsTest, DoneTicketsStayListedForAMinute) {
  auto now = std::chrono::system_clock::now();
  auto at = [&](int seconds_ago) { return FormatUtc(now - std::chrono::seconds(seconds_ago)); };
  Sql("INSERT INTO kds_tickets (source, created_at, status, done_at) VALUES "
      "('neu', '" +
      at(300) + "', 'new', NULL), ('vor30', '" + at(300) + "', 'done', '" + at(30) +
      "'), "
      "('vor61', '" +
      at(300) + "', 'done', '" + at(61) + "'), ('arbeit', '" + at(300) + "', 'working', NULL)");
  auto list = kds::KdsTicketList(db_, now);
  ASSERT_TRUE(list);
  std::string sources;
  for (const auto& t : *list) sources += t.source + ",";
  EXPECT_EQ(sources, "neu,vor30,arbeit,");
}

TEST_F(KdsTest, UnreadableRowsAreLeftOut) {
  Sql("INSERT INTO kds_tickets (source, created_at, status) VALUES ('gut', 'x', 'new'), (x'41', "
      "'x', 'new')");
  Sql("INSERT INTO kds_ticket_items (ticket_id, name, qty) VALUES (1, 'a', 1), (1, 'b', 'viel')");
  EXPECT_EQ(Tickets(), "gut/kueche/new: a 1 1");
}

TEST_F(KdsTest, AWaiterWakesOnTheNextChange) {
  uint64_t seen = kds::ChangeCounter();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::thread raiser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kds::RaiseChangeCounter();
  });
  EXPECT_EQ(kds::WaitForChange(seen, deadline, [] { return false; }), seen + 1);
  raiser.join();
  // An awaited value that differs (an older page after a restart) answers at once.
  EXPECT_EQ(kds::WaitForChange(seen + 100, deadline, [] { return false; }), seen + 1);
  // Nothing changes: the deadline answers the awaited value.
  auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
  EXPECT_EQ(kds::WaitForChange(seen + 1, soon, [] { return false; }), seen + 1);
}

}  // namespace
}  // namespace wk
