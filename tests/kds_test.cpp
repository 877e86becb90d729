// Kitchen tickets from sales, rounds and course calls; advancing and listing them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "kitchen/tickets.h"
#include "support/sale_fixture.h"
#include "tables/tabs.h"

namespace wk {
namespace {

// Each test starts with three items, the display switched on and no tickets. Tests then write
// through sales, tab rounds or direct kds calls and compare the resulting list as one string from
// Tickets(), so station split, status, order, quantity and course are checked together.
class KdsTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("pils", "Pils", 350);
    AddItem("schnitzel", "Schnitzel", 1200);
    AddItem("pizza", "Pizza", 900);
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    // Only pils goes to the bar. The other two keep the station they were created with and appear
    // under kueche, so an order that mixes them splits into two tickets.
    Sql("UPDATE items SET station = 'bar' WHERE id = 'pils'");
    Meta("table_count", "12");
    // The value must be exactly "1"; the switched-off test shows that "true" and " 1" count as
    // off.
    Meta("kds_enabled", "1");
  }
  // "source/station: name qty course, ..." per ticket in id order.
  std::string Tickets() {
    auto list = kds::KdsTicketList(db_);
    EXPECT_TRUE(list) << list.error();
    std::string out;
    for (const auto& t : *list) {
      // The separator goes in only once something has been written, so a single ticket gives a
      // string without " | " and an empty list gives "".
      out += (out.empty() ? "" : " | ") + t.source + "/" + t.station + "/" + t.status + ":";
      for (const auto& i : t.items)
        out += " " + i.name + " " + std::to_string(i.qty) + " " + std::to_string(i.course);
    }
    return out;
  }
};

TEST_F(KdsTest, ASaleMakesOneTicketPerStationAndRaisesTheCounterOnce) {
  // The counter is read without a database, so it may carry raises from earlier tests in the same
  // process. Tests therefore compare it with a value taken just before the action, not with a
  // fixed number.
  uint64_t before = kds::ChangeCounter();
  // The cash matches the total exactly: 1200 + 2 × 350 + 900 + 200 for the option = 3000.
  auto sale = Book({{"schnitzel", 1, {}, 1}, {"pils", 2, {}, 1}, {"pizza", 1, {"gross"}, 1}},
                   Paid({Cash(3000)}));
  ASSERT_TRUE(sale) << sale.error();
  // Two tickets are written but the counter rises by one, because it counts changes and not
  // tickets.
  EXPECT_EQ(kds::ChangeCounter(), before + 1);
  std::string source = "Bon " + sale->receipt_no;
  // The bar ticket comes first although the schnitzel was booked first: the list is in id order,
  // and the bar ticket gets the lower id. Within the kitchen ticket the booked order stays, and
  // the chosen option is part of the printed name.
  EXPECT_EQ(Tickets(), source + "/bar/new: Pils 2 1 | " + source +
                           "/kueche/new: Schnitzel 1 1 Pizza (Groß) 1 1");
}

TEST_F(KdsTest, SwitchedOffMeansNoTicketAndNoChange) {
  // The last three values look like "on" or like nothing set, yet each must behave like "0".
  for (const char* value : {"0", "true", " 1", ""}) {
    Meta("kds_enabled", value);
    uint64_t before = kds::ChangeCounter();
    // Sale and round still succeed with the display off; only their tickets are left out. Calling
    // a course, which has no other purpose than the ticket, is refused with a message instead, and
    // it leaves no audit entry either.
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
  // Tickets are created directly here, without a sale, so that odd lines can be passed in. The
  // station match is exact: 'Bar' and 'bar ' both fall to the kitchen, as do an item id that is
  // not in the table and a line with no id at all. No line is dropped for lack of a station.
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
  // Courses below 1 count as 1, so c (0) and e (-3) join b in course 1. The sort is stable: b, c,
  // e keep their line order, then a and d of course 2, then f. Course 12 stays 12, as no upper
  // limit applies here.
  ASSERT_TRUE(kds::CreateKdsTickets(db_, "X",
                                    {{"a", std::nullopt, 1, 2},
                                     {"b", std::nullopt, 1, 1},
                                     {"c", std::nullopt, 1, 0},
                                     {"d", std::nullopt, 1, 2},
                                     {"e", std::nullopt, 1, -3},
                                     {"f", std::nullopt, 1, 12}}));
  EXPECT_EQ(Tickets(), "X/kueche/new: b 1 1 c 1 1 e 1 1 a 1 2 d 1 2 f 1 12");
  // No lines is not an error: the call succeeds and answers false, meaning that no ticket was
  // written.
  EXPECT_FALSE(*kds::CreateKdsTickets(db_, "leer", {}));
}

TEST_F(KdsTest, ARoundSendsItsPositionsWithCoursesAndTheRoundSource) {
  // Two rounds first, so that the one under test is number 3. Deleting their tickets does not
  // reset the number, which shows that it is not counted from the ticket table.
  ASSERT_TRUE(tabs::AddTabRound(db_, "Tisch 12", {{"pils", 1, {}, 1}}));
  ASSERT_TRUE(tabs::AddTabRound(db_, "Tisch 12", {{"pils", 1, {}, 1}}));
  Sql("DELETE FROM kds_tickets; DELETE FROM kds_ticket_items");
  uint64_t before = kds::ChangeCounter();
  // Three limits and rules in one round: quantity 150 appears as 99, course 0 as 1, and the pizza
  // of course 2 moves ahead of the schnitzel of course 3.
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
  // The round above made a ticket of its own. It is removed, and the counter read, before the
  // steps under test, so any row or raise found later comes from removing or paying.
  Sql("DELETE FROM kds_tickets");
  uint64_t before = kds::ChangeCounter();
  // Takes one of the two schnitzel off the tab, so the one left costs exactly the 1200 paid next.
  ASSERT_TRUE(tabs::RemoveTabItem(db_, d->items[0].id, 1));
  ASSERT_TRUE(tabs::PayTabPositions(db_, *d->tab_uuid, std::nullopt, Paid({Cash(1200)})));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM kds_tickets"), 0);
  EXPECT_EQ(kds::ChangeCounter(), before);
}

TEST_F(KdsTest, AFailedTicketFailsTheWholeSale) {
  // The trigger blocks the item table only. A ticket row can still be inserted, so the zero counts
  // below hold only if that row is rolled back together with the sale, the round or the course
  // call.
  Sql("CREATE TRIGGER no_items BEFORE INSERT ON kds_ticket_items BEGIN SELECT RAISE(ABORT, "
      "'voll'); END");
  uint64_t before = kds::ChangeCounter();
  auto sale = Book({{"schnitzel", 1, {}, 1}}, Paid({Cash(1200)}));
  ASSERT_FALSE(sale);
  // The database's own message reaches the caller unchanged.
  EXPECT_EQ(sale.error(), "voll");
  EXPECT_EQ(Footprint(), "0/0/0/0/0/0/0/-/-");
  // A write that was rolled back must not raise the counter, or waiting displays would wake for a
  // ticket that does not exist.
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
    // The asked course is brought into the range 2 to 9: 1 and -5 become 2, 15 becomes 9, and 3
    // and 9 pass unchanged. No round was added for Tisch 4, so a call does not depend on an open
    // tab.
    const char* called;
  } kCases[] = {{1, "2"}, {-5, "2"}, {3, "3"}, {9, "9"}, {15, "9"}};
  for (const auto& c : kCases) {
    // Each case must find empty tables, since the checks below compare the whole ticket list and
    // the whole audit log.
    Sql("DELETE FROM kds_tickets; DELETE FROM kds_ticket_items; DELETE FROM audit_log");
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(kds::CallCourse(db_, "Tisch 4", c.asked));
    std::string n = c.called;
    // The limited number has to agree in four places: the source, the item's name, its course and
    // the audit entry.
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
  // Expected status and whether done_at is set after each step. A new ticket goes to working
  // without an instant, then to done with one; a further step leaves both as they are.
  const char* kSteps[] = {"working:0", "done:1", "done:1"};
  std::string done_at;
  for (const char* expected : kSteps) {
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(kds::AdvanceKdsTicket(db_, id));
    EXPECT_EQ(kds::ChangeCounter(), before + 1);
    EXPECT_EQ(Rows("SELECT status || ':' || (done_at IS NOT NULL) FROM kds_tickets"), expected);
    std::string now_done_at = Rows("SELECT COALESCE(done_at, '') FROM kds_tickets");
    // The first step leaves done_at NULL, read here as "". The comparison therefore starts in the
    // third pass, the first that has an earlier instant to hold against.
    if (!done_at.empty()) {
      EXPECT_EQ(now_done_at, done_at);  // a third step keeps the instant
    }
    done_at = now_done_at;
  }
  // Ids without a ticket are accepted silently and still raise the counter, so a caller can't tell
  // from either that nothing was advanced.
  for (int64_t other : {int64_t{0}, int64_t{999}}) {
    uint64_t before = kds::ChangeCounter();
    ASSERT_TRUE(kds::AdvanceKdsTicket(db_, other));
    EXPECT_EQ(kds::ChangeCounter(), before + 1);
  }
}

TEST_F(KdsTest, DoneTicketsStayListedForAMinute) {
  // The same instant serves for the rows and for the list call, so the time the test itself takes
  // can't push a ticket over the limit.
  auto now = std::chrono::system_clock::now();
  auto at = [&](int seconds_ago) { return FormatUtc(now - std::chrono::seconds(seconds_ago)); };
  // All four were created 300 seconds ago, which must not matter: only done tickets expire,
  // counted from done_at. At 30 seconds vor30 is still listed, at 61 vor61 is gone.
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

// The list against the rule as written (every ticket not done, every done one whose
// done instant lies less than 60 seconds back, by id), on statuses on both sides of
// "done" and done times with fractions, without them and with a zone offset.
TEST_F(KdsTest, TheListGivesTheRulesRowsWithItsItems) {
  auto now = std::chrono::system_clock::now();
  auto ago = [&](int ms) { return FormatUtc(now - std::chrono::milliseconds(ms)); };
  struct Row {
    const char* status;
    std::string done_at;  // empty: NULL
  };
  // 30 s back, written with a zone offset: the text sorts hours off the instant. Left
  // out (empty) when the day would change with it.
  auto zoned = [&](int offset_hours) {
    std::string utc = ago(30000);
    // The hour stands at position 11 of the text and minutes with seconds follow from 13. For an
    // offset of 1, 2025-01-01T10:00:00Z becomes 2025-01-01T11:00:00+01:00, the same instant. A
    // fraction is cut off, which moves it by less than a second and leaves it well inside the
    // minute.
    int hour = std::stoi(utc.substr(11, 2)) + offset_hours;
    // An empty result is stored as NULL, so that row is then listed by neither side. Offset 1
    // fails only at hour 23 and offset -10 only before hour 10, so at least one zoned row is
    // tested at any time of day.
    if (hour < 0 || hour > 23) return std::string();
    char text[8];
    std::snprintf(text, sizeof text, "%02d", hour);
    return utc.substr(0, 11) + text + utc.substr(13, 6) + (offset_hours < 0 ? "-" : "+") +
           (std::abs(offset_hours) < 10 ? "0" : "") + std::to_string(std::abs(offset_hours)) +
           ":00";
  };
  // The rows at 59.5 and 60.5 seconds lie on either side of the limit and differ only if fractions
  // are respected. The statuses aaa and zzz sort before and after done and must both be listed;
  // zzz even with an old done time, since only done itself expires. Done rows with NULL or
  // unreadable text never qualify.
  const std::vector<Row> rows = {
      {"new", ""},
      {"working", ""},
      {"done", ago(30000)},
      {"done", ago(61000)},
      {"done", ago(59500)},
      {"done", ago(60500)},
      {"aaa", ""},
      {"zzz", ago(90000)},
      {"done", ""},
      {"done", "kaputt"},
      {"done", zoned(1)},
      {"done", zoned(-10)},
      {"done", ago(86400000 * 3)},
      {"new", ""},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(sql::Run(db_,
                         "INSERT INTO kds_tickets (source, created_at, status, done_at) VALUES "
                         "('s', 'c', ?1, NULLIF(?2, ''))",
                         std::string(r.status), r.done_at));
    int64_t id = db_.LastInsertRowId();
    // Items in reverse course order, to see the order by course, then entry.
    Sql("INSERT INTO kds_ticket_items (ticket_id, name, qty, course) VALUES (" +
        std::to_string(id) + ", 'b', 1, 2), (" + std::to_string(id) + ", 'a', 2, 1)");
  }
  // The reference is slow but plain: julianday() reads fractions and zone offsets, so instants are
  // compared and not text. For NULL or "kaputt" it gives NULL, the comparison is then not true and
  // the row stays out.
  auto expected = sql::Query(
      db_,
      "SELECT id FROM kds_tickets WHERE status <> 'done' OR julianday(done_at) > julianday(?1) "
      "ORDER BY id",
      FormatUtc(now - std::chrono::seconds(60)));
  ASSERT_TRUE(expected);
  std::vector<int64_t> want;
  ASSERT_TRUE(sql::EachRow(*expected, [&](const sql::Stmt& r) { want.push_back(r.Int(0)); }));
  // Seven rows qualify whatever the hour: both new ones, working, aaa, zzz and the done ones at 30
  // and 59.5 seconds. This keeps the comparison from passing on two nearly empty lists.
  ASSERT_GE(want.size(), 7u);

  auto list = kds::ReadKdsTicketList(db_, now);
  ASSERT_TRUE(list) << list.error();
  std::vector<int64_t> got;
  for (const auto& t : list->tickets) {
    got.push_back(t.id);
    ASSERT_EQ(t.items.size(), 2u) << t.id;
    EXPECT_EQ(t.items[0].name + t.items[1].name, "ab") << t.id;
  }
  EXPECT_EQ(got, want);
  // The first to drop out is the one done 59.5 s back, half a second from now.
  ASSERT_TRUE(list->first_drop);
  // Done 59.5 seconds ago plus 60 gives 500 ms from now. The lower bound of 400 leaves room for
  // digits lost when the instant was written as text.
  auto left = *list->first_drop - now;
  EXPECT_GT(left, std::chrono::milliseconds(400));
  EXPECT_LE(left, std::chrono::milliseconds(500));
}

// However long the history, the list reads only what it shows: no statement behind it
// walks the ticket or item tables, also once the planner has statistics.
TEST_F(KdsTest, TheListReadsNoHistory) {
  // One transaction around the loop, so that the 6000 inserts don't each commit on their own.
  ASSERT_TRUE(db_.Exec("BEGIN"));
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(sql::Run(db_,
                         "INSERT INTO kds_tickets (source, created_at, status, done_at) VALUES "
                         "('alt', '2025-01-01T10:00:00Z', 'done', '2025-01-01T10:05:00Z')"));
    Sql("INSERT INTO kds_ticket_items (ticket_id, name) VALUES (" +
        std::to_string(db_.LastInsertRowId()) + ", 'x')");
  }
  ASSERT_TRUE(db_.Exec("COMMIT"));
  // The only ticket that is not done long ago, hence the list size of 1 below.
  ASSERT_TRUE(Book({{"schnitzel", 1, {}, 1}}, Paid({Cash(1200)})));
  // Statistics can make the planner choose another index or a full walk, so the same checks run
  // before and after ANALYZE.
  for (bool analysed : {false, true}) {
    if (analysed) {
      ASSERT_TRUE(db_.Exec("ANALYZE"));
    }
    std::vector<std::string> statements;
    // SQLite calls this for each statement that starts on the connection. The lambda must not
    // capture, because it is passed as a plain C function pointer; the vector reaches it through
    // the context argument instead.
    sqlite3_trace_v2(
        db_.raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* out, void* stmt, void*) {
          // This is the text with its parameters still as placeholders, so it can be prepared
          // again below. EXPLAIN QUERY PLAN needs no bound values.
          if (const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)))
            static_cast<std::vector<std::string>*>(out)->push_back(text);
          return 0;
        },
        &statements);
    auto list = kds::KdsTicketList(db_);
    // Tracing ends before the plans are read. Otherwise the EXPLAIN statements would be added to
    // the vector while the loop walks it, and the callback would keep a pointer to a vector that
    // is gone after this pass.
    sqlite3_trace_v2(db_.raw(), 0, nullptr, nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(statements.size(), 2u) << "one query for the tickets, one for all their items";
    for (const auto& text : statements) {
      auto plan = sql::Stmt::Prepare(db_, "EXPLAIN QUERY PLAN " + text);
      ASSERT_TRUE(plan) << plan.error();
      ASSERT_TRUE(sql::EachRow(*plan, [&](const sql::Stmt& row) {
        // Column 3 holds the readable step of the plan. SCAN means that the whole table or index
        // is walked, SEARCH that only matching rows are visited.
        std::string detail = row.Text(3);
        EXPECT_EQ(detail.find("SCAN kds_"), std::string::npos)
            << detail << (analysed ? " (with statistics)" : "") << " in " << text;
      }));
    }
  }
}

// The server's own writer of the list gives exactly the library's text, whatever the
// names hold.
TEST(KdsListJsonTest, WritesWhatTheLibraryWrites) {
  // Texts that a JSON writer can get wrong: quotes, backslash, line break, control characters, a
  // character of four bytes and broken UTF-8. In the last kind, C3 must be followed by a
  // continuation byte and 28 is none, while FF never occurs in UTF-8.
  const std::string kTexts[] = {
      "",
      "Bon KASSE1-000003",
      "Tisch 3 · Runde 1",
      "\"zitiert\" \\ schräg",
      "Zeile\nneu",
      std::string("\x01\x1f\x7f", 3),
      "kaputt \xc3\x28 \xff",
      "Spätzle 🍝",
  };
  std::vector<kds::KdsTicket> tickets;
  int64_t n = 0;
  for (const auto& text : kTexts) {
    ++n;
    // From n = 3 on the id exceeds 32 bits (3000000021), and the quantity is negative, so the
    // number output is compared beyond everyday values too.
    tickets.push_back(
        kds::KdsTicket{n * 1000000007, text, text, "new", text, {{text, -n, n}, {"x", n, 1}}});
  }
  // A ticket without items and, below, a list without tickets must still give valid empty arrays.
  tickets.push_back(kds::KdsTicket{0, "leer", "c", "done", "bar", {}});
  EXPECT_EQ(kds::KdsListJson(tickets), DumpJson(JsonList(tickets)));
  EXPECT_EQ(kds::KdsListJson({}), "[]");
}

TEST_F(KdsTest, UnreadableRowsAreLeftOut) {
  // x'41' is a blob and not text, so the second ticket's source can't be read.
  Sql("INSERT INTO kds_tickets (source, created_at, status) VALUES ('gut', 'x', 'new'), (x'41', "
      "'x', 'new')");
  // The quantity 'viel' stays text in the column. Only that item is dropped; its ticket and the
  // item beside it remain.
  Sql("INSERT INTO kds_ticket_items (ticket_id, name, qty) VALUES (1, 'a', 1), (1, 'b', 'viel')");
  EXPECT_EQ(Tickets(), "gut/kueche/new: a 1 1");
}

TEST_F(KdsTest, AWaiterWakesOnTheNextChange) {
  kds::ChangeWaiters waiters;
  // Read before the thread starts, so the raise can't be missed: if it came before Wait, the
  // counter would already differ from seen and the call would return at once.
  uint64_t seen = kds::ChangeCounter();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::thread raiser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kds::RaiseChangeCounter();
  });
  EXPECT_EQ(waiters.Wait(seen, deadline), seen + 1);
  raiser.join();
  // An awaited value that differs (an older page after a restart) answers at once.
  EXPECT_EQ(waiters.Wait(seen + 100, deadline), seen + 1);
  // Nothing changes: the deadline answers the awaited value.
  auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
  EXPECT_EQ(waiters.Wait(seen + 1, soon), seen + 1);
}

TEST_F(KdsTest, ClosingReleasesParkedWaitsAndRefusesNone) {
  // Held by pointer so that the test can destroy it before the last raise.
  auto waiters = std::make_unique<kds::ChangeWaiters>();
  uint64_t seen = kds::ChangeCounter();
  // Far beyond the test's time-out: only the close can end these waits.
  auto never = std::chrono::steady_clock::now() + std::chrono::hours(1);
  std::vector<std::thread> parked;
  for (int i = 0; i < 3; ++i)
    parked.emplace_back([&] {
      // Enter takes one of at most three places and each thread gives its own back with Leave,
      // which brings Held() to 0 after the joins.
      ASSERT_TRUE(waiters->Enter(3));
      EXPECT_EQ(waiters->Wait(seen, never), seen);
      waiters->Leave();
    });
  while (waiters->Held() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(waiters->Enter(3));  // the cap holds
  waiters->Close();
  for (auto& t : parked) t.join();
  EXPECT_EQ(waiters->Held(), 0);
  EXPECT_EQ(waiters->Wait(seen, never), seen);  // closed: at once
  // Gone waiters are no longer woken: raising afterwards touches nothing freed.
  waiters.reset();
  kds::RaiseChangeCounter();
}

}  // namespace
}  // namespace wk
