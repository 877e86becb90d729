// Shifts: the opening float, cash movements, the cash count, the X and Z reports and
// the close that stores a shift's figures.
#include "shifts/shift.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "base/json.h"
#include "commands/records.h"
#include "inventory/inventory.h"
#include "sales/pos.h"
#include "sales/voucher.h"
#include "store/audit.h"
#include "store/db.h"
#include "store/settings.h"
#include "support/report_lines.h"
#include "support/sale_fixture.h"
#include "tables/tabs.h"

namespace wk {
namespace {

using shift::CountLine;

// The times are passed into the shift functions instead of being read from a clock, so report
// texts can be compared exactly: they show 18:30, 20:15 and 21:05. The print time carries
// milliseconds to show that these do not disturb the clock text.
constexpr char kOpenedAt[] = "2026-03-07T18:30:00+00:00";
constexpr char kPrintedAt[] = "2026-03-07T20:15:00.123+00:00";
constexpr char kClosedAt[] = "2026-03-07T21:05:09+00:00";

// Every figure of a shift in one line, so a failing case shows all of them.
std::string Figures(const shift::ShiftTotals& t) {
  // Counts and sums that belong together are joined by a slash: "storno 1/-1000" is one
  // cancellation worth -1000 cents.
  return "sales " + std::to_string(t.sales_count) + "/" + std::to_string(t.sales_total_cents) +
         " cash " + std::to_string(t.cash_total_cents) + " card " +
         std::to_string(t.card_total_cents) + " voucher " + std::to_string(t.voucher_total_cents) +
         " tip " + std::to_string(t.tip_total_cents) + " discount " +
         std::to_string(t.discount_total_cents) + " storno " + std::to_string(t.storno_count) +
         "/" + std::to_string(t.storno_total_cents) + " movements " +
         std::to_string(t.movements_cents);
}

// The helpers turn results into short strings, so that tables of cases can compare a success and a
// refusal in the same way. Cases in a table mostly share one database, so they must undo or close
// what they leave behind.
class ShiftTest : public test::SaleTest {
 protected:
  void SetUp() override {
    // The expected figures in the tests are worked out from these two prices, 250 for a coffee and
    // 400 for a cake. Changing one shifts nearly all of them.
    SaleTest::SetUp();
    AddItem("kaffee", "Kaffee", 250);
    AddItem("kuchen", "Kuchen", 400);
    Meta("register_name", "Kasse 1");
  }

  // A refused opening is recorded as a failure but does not end the test; the caller then goes on
  // with an empty id.
  std::string OpenShift(int64_t float_cents = 0) {
    auto id = shift::StartShift(db_, float_cents, kOpenedAt);
    EXPECT_TRUE(id) << id.error();
    return id.value_or("");
  }
  // The result is handed back unchecked, since many tests expect the close to be refused. Without
  // an argument the count is empty, so the drawer counts as 0.
  Result<std::string> Close(const std::vector<CountLine>& counting = {}) {
    return shift::FinishShift(db_, counting, kClosedAt);
  }
  // Gives "ok" or the refusal text, so accepted and refused movements fit in one column of a
  // table.
  std::string Move(const std::string& kind, int64_t amount, const std::string& reason = "") {
    Status s = shift::BookCashMovement(db_, kind, amount, reason, kOpenedAt);
    return s ? "ok" : s.error();
  }
  // Returns the uuid of the booked sale, which Storno needs to cancel it, or an empty text after a
  // recorded failure.
  std::string Sale(std::vector<pos::TicketLine> lines, const pos::OrderTerms& terms) {
    auto r = Book(lines, terms);
    EXPECT_TRUE(r) << r.error();
    return r ? r->client_uuid : "";
  }
  void Storno(const std::string& uuid) {
    auto r = pos::BookStorno(db_, uuid);
    EXPECT_TRUE(r) << r.error();
  }
  std::string Figures(const std::string& shift_uuid) {
    return wk::Figures(shift::ComputeShiftTotals(db_, shift_uuid));
  }
  // The figures a close stored, in the same form (voucher payments have no column).
  std::string StoredFigures(const std::string& shift_uuid) {
    // In SQLite the || operator gives NULL as soon as one operand is NULL, so the full line only
    // appears when the close has filled each of these columns.
    return Rows(
        "SELECT 'sales ' || sales_count || '/' || sales_total_cents || ' cash ' || "
        "cash_total_cents || ' card ' || card_total_cents || ' tip ' || tip_total_cents || "
        "' discount ' || discount_total_cents || ' storno ' || storno_count || '/' || "
        "storno_total_cents FROM shifts WHERE client_uuid = '" +
        shift_uuid + "'");
  }
  // The "-" stands for a missing key and keeps it apart from a key that holds an empty text, which
  // still counts as an open shift.
  std::string CurrentShift() { return db::MetaGet(db_, "current_shift").value_or("-"); }
  std::string ZCounter() { return db::MetaGet(db_, "z_counter").value_or("-"); }
};

// ---- the figures of a shift ----

TEST_F(ShiftTest, FiguresCountOnlyTheShiftsOwnBookings) {
  AddVoucher("v1", "GUT1", 5000, 5000);
  // The cases run one after another on the same database, so the bookings of earlier cases stay in
  // the tables. Each new shift must leave them out of its own figures.
  const struct {
    const char* name;
    std::function<void()> before;  // booked while no shift is open
    std::function<void()> during;
    const char* figures;
  } kCases[] = {
      {"cash sale", nullptr,
       [&] {
         // Two coffees at 250 make 500.
         Sale({{"kaffee", 2, {}, 1}}, Paid({Cash(500)}));
       },
       "sales 1/500 cash 500 card 0 voucher 0 tip 0 discount 0 storno 0/0 movements 0"},
      {"card and cash split", nullptr,
       [&] {
         // Two cakes cost 800, and the split payment lands in two totals, 300 in cash and 500 by
         // card, while the sale counts once.
         Sale({{"kuchen", 2, {}, 1}}, Paid({Cash(300), Card(500)}));
       },
       "sales 1/800 cash 300 card 500 voucher 0 tip 0 discount 0 storno 0/0 movements 0"},
      {"tip and discount", nullptr,
       [&] {
         // The amount due is 400 - 30 discount + 50 tip = 420. The sales total therefore includes
         // the tip and is already reduced by the discount.
         auto terms = Paid({Card(420)});
         terms.discount_cents = 30;
         terms.tip_cents = 50;
         Sale({{"kuchen", 1, {}, 1}}, terms);
       },
       "sales 1/420 cash 0 card 420 voucher 0 tip 50 discount 30 storno 0/0 movements 0"},
      {"cancelled sale", nullptr,
       [&] {
         // The sale comes to 800 + 200 tip = 1000. Its cancellation brings money, tip and totals
         // back to 0, but the count stays at 1 sale, with the cancellation counted separately as
         // 1/-1000.
         auto terms = Paid({Cash(1000)});
         terms.tip_cents = 200;
         Storno(Sale({{"kuchen", 2, {}, 1}}, terms));
       },
       "sales 1/0 cash 0 card 0 voucher 0 tip 0 discount 0 storno 1/-1000 movements 0"},
      {"voucher redemption", nullptr,
       [&] {
         // The voucher covers 200 of the 250, so only the remaining 50 raise the cash total and
         // with it the expected drawer.
         Sale({{"kaffee", 1, {}, 1}}, Paid({Voucher(200, "GUT1"), Cash(50)}));
       },
       "sales 1/250 cash 50 card 0 voucher 200 tip 0 discount 0 storno 0/0 movements 0"},
      {"voucher sale", nullptr, [&] { ASSERT_TRUE(pos::SellVoucher(db_, 2500, {Card(2500)})); },
       "sales 1/2500 cash 0 card 2500 voucher 0 tip 0 discount 0 storno 0/0 movements 0"},
      {"movements in and out", nullptr,
       [&] {
         // 1500 in and 400 out give 1100. Movements touch neither the sales nor the cash total.
         EXPECT_EQ(Move("in", 1500, "Wechselgeld"), "ok");
         EXPECT_EQ(Move("out", 400, "Einkauf"), "ok");
       },
       "sales 0/0 cash 0 card 0 voucher 0 tip 0 discount 0 storno 0/0 movements 1100"},
      {"training sale", nullptr,
       [&] {
         // Training mode is switched off again after the sale, as the setting would otherwise turn
         // the sales of later cases into training sales.
         Meta("training_mode", "1");
         Sale({{"kaffee", 1, {}, 1}}, Paid({Cash(250)}));
         Meta("training_mode", "0");
       },
       "sales 0/0 cash 0 card 0 voucher 0 tip 0 discount 0 storno 0/0 movements 0"},
      {"sale booked without a shift",
       [&] {
         // Booked while no shift is open, this sale belongs to none and must not be picked up by
         // the shift opened after it.
         Sale({{"kaffee", 4, {}, 1}}, Paid({Cash(1000)}));
       },
       nullptr, "sales 0/0 cash 0 card 0 voucher 0 tip 0 discount 0 storno 0/0 movements 0"},
      {"sales before the shift and a free first sale",
       [&] {
         Sale({{"kaffee", 4, {}, 1}}, Paid({Card(1000)}));
       },
       [&] {
         // The discount takes the whole price, so the sale is worth 0 and still counts: 0 + 400
         // gives "sales 2/400".
         auto free = Paid({Card(0)});
         free.discount_cents = 250;
         Sale({{"kaffee", 1, {}, 1}}, free);
         Sale({{"kuchen", 1, {}, 1}}, Paid({Cash(150), Card(250)}));
       },
       "sales 2/400 cash 150 card 250 voucher 0 tip 0 discount 250 storno 0/0 movements 0"},
      {"sale of an earlier shift cancelled in this one",
       [&] {
         // This case opens and closes a shift of its own first. The uuid of its sale travels
         // through the settings table because the two functions share no local variable.
         OpenShift();
         std::string sale = Sale({{"kaffee", 1, {}, 1}}, Paid({Cash(250)}));
         ASSERT_TRUE(Close());
         Meta("pending_sale", sale);
       },
       [&] { Storno(db::MetaGet(db_, "pending_sale").value_or("")); },
       "sales 0/-250 cash -250 card 0 voucher 0 tip 0 discount 0 storno 1/-250 movements 0"},
  };
  // Each round opens a shift, books, compares the live figures and closes. The stored figures are
  // then compared with the same totals, so a close that computed differently from the live view
  // would show.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    // A float other than 0 makes it visible when the expected cash forgets to add it.
    std::string id = OpenShift(1000);
    if (c.during) c.during();
    shift::ShiftTotals t = shift::ComputeShiftTotals(db_, id);
    // The qualified name is needed here, as the fixture's own Figures hides the free function.
    EXPECT_EQ(wk::Figures(t), c.figures);

    auto state = shift::LoadShiftState(db_);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(state->open);
    EXPECT_EQ(state->uuid, id);
    EXPECT_EQ(state->opened_at, kOpenedAt);
    EXPECT_EQ(state->sales_total_cents, t.sales_total_cents);
    // Card and voucher payments never enter the expected cash. For the two movements it is 1000 +
    // 0 + 1100 = 2100, for the sale cancelled from an earlier shift 1000 - 250 = 750.
    EXPECT_EQ(state->expected_cash_cents, 1000 + t.cash_total_cents + t.movements_cents);

    // A failed close ends the test at once, because the next case could not open its shift.
    ASSERT_TRUE(Close());
    EXPECT_EQ(StoredFigures(id),
              "sales " + std::to_string(t.sales_count) + "/" + std::to_string(t.sales_total_cents) +
                  " cash " + std::to_string(t.cash_total_cents) + " card " +
                  std::to_string(t.card_total_cents) + " tip " + std::to_string(t.tip_total_cents) +
                  " discount " + std::to_string(t.discount_total_cents) + " storno " +
                  std::to_string(t.storno_count) + "/" + std::to_string(t.storno_total_cents));
    // The stored expectation follows the same sum as the live state above.
    EXPECT_EQ(Int("SELECT expected_cents FROM shifts WHERE client_uuid = '" + id + "'"),
              1000 + t.cash_total_cents + t.movements_cents);
  }
}

TEST_F(ShiftTest, StateWithoutAShiftIsEmpty) {
  auto state = shift::LoadShiftState(db_);
  ASSERT_TRUE(state) << state.error();
  // Comparing the text also fixes the order of the keys and that uuid and opened_at are null, not
  // empty strings.
  EXPECT_EQ(
      DumpJson(shift::ToJson(*state)),
      R"({"open":false,"uuid":null,"opened_at":null,"opening_float_cents":0,"sales_count":0,)"
      R"("sales_total_cents":0,"cash_total_cents":0,"card_total_cents":0,"movements_cents":0,)"
      R"("expected_cash_cents":0})");
}

TEST_F(ShiftTest, ACurrentShiftWithoutItsRowIsReportedByEachOperation) {
  // The key names a shift that has no row. The state has its own message for this, while the X
  // report and the close pass on the database's message.
  Meta("current_shift", "verschwunden");
  auto state = shift::LoadShiftState(db_);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), "Schicht nicht gefunden.");
  auto x = shift::XReportText(db_, kPrintedAt);
  ASSERT_FALSE(x);
  EXPECT_EQ(x.error(), "Query returned no rows");
  auto z = Close();
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error(), "Query returned no rows");
  // Opening looks at the key alone, so it refuses although there is no such shift in the table.
  auto open = shift::StartShift(db_, 0, kOpenedAt);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error(), "Es läuft bereits eine Schicht.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 0);
  // The failed close has drawn no number; the counter was not even created.
  EXPECT_EQ(ZCounter(), "-");
}

// ---- opening and movements ----

TEST_F(ShiftTest, OpeningStoresTheFloatAndWritesTheAudit) {
  // A float below 0 is stored as 0, down to the smallest 64-bit value, whereas one above 100000000
  // cents is refused. The limit itself is still accepted.
  const struct {
    int64_t float_cents;
    const char* answer;  // "" for a new shift
    const char* stored;
    const char* audit;
  } kCases[] = {
      {150, "", "150", "Anfangsbestand 1.50 €"},
      {-500, "", "0", "Anfangsbestand 0.00 €"},
      {0, "", "0", "Anfangsbestand 0.00 €"},
      {100'000'000, "", "100000000", "Anfangsbestand 1000000.00 €"},
      {100'000'001, "Der Betrag ist zu groß.", "", ""},
      {INT64_MAX, "Der Betrag ist zu groß.", "", ""},
      {INT64_MIN, "", "0", "Anfangsbestand 0.00 €"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.float_cents);
    // The key has to go along with the rows, since a leftover key alone would refuse the next
    // opening.
    Sql("DELETE FROM shifts; DELETE FROM audit_log; DELETE FROM sync_meta WHERE key = "
        "'current_shift'");
    auto id = shift::StartShift(db_, c.float_cents, kOpenedAt);
    // An empty answer marks a case that must succeed, so a first character means a refusal is
    // expected.
    if (*c.answer) {
      ASSERT_FALSE(id);
      EXPECT_EQ(id.error(), c.answer);
      // A refused float leaves neither a row nor the key behind.
      EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 0);
      EXPECT_EQ(CurrentShift(), "-");
      continue;
    }
    ASSERT_TRUE(id) << id.error();
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(id->size(), 36u);
    EXPECT_EQ(CurrentShift(), *id);
    // A new shift starts with synced 0 and without a closing time; the last field is 1 while
    // closed_at is NULL.
    EXPECT_EQ(Rows("SELECT opened_at || '|' || opening_float_cents || '|' || synced || '|' || "
                   "(closed_at IS NULL) FROM shifts WHERE client_uuid = '" +
                   *id + "'"),
              std::string(kOpenedAt) + "|" + c.stored + "|0|1");
    // The log was emptied before, so this also proves that an opening writes exactly one entry.
    // The amounts here use a decimal point, unlike the comma of the reports.
    EXPECT_EQ(Rows("SELECT action || ' ' || details FROM audit_log"),
              std::string("schicht_geöffnet ") + c.audit);
  }
}

TEST_F(ShiftTest, ASecondOpenIsRefusedAndAddsNoRow) {
  OpenShift(100);
  auto again = shift::StartShift(db_, 200, kOpenedAt);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Es läuft bereits eine Schicht.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 1);
  // Any value under the key means an open shift, the empty text too.
  Sql("DELETE FROM shifts");
  Meta("current_shift", "");
  EXPECT_FALSE(shift::StartShift(db_, 0, kOpenedAt));
}

TEST_F(ShiftTest, MovementsAreStoredWithTheirSign) {
  // The kind is compared exactly: "OUT", "Out", "out " and an empty text are all booked as
  // deposits and stored as "in". Withdrawals are stored negative, and the checks apply to the
  // amount before its sign is turned.
  const struct {
    const char* kind;
    int64_t amount;
    const char* answer;
    const char* stored;
  } kCases[] = {
      {"out", 250, "ok", "out|-250"},
      {"in", 250, "ok", "in|250"},
      {"OUT", 250, "ok", "in|250"},
      {"Out", 1, "ok", "in|1"},
      {"", 100, "ok", "in|100"},
      {"out ", 100, "ok", "in|100"},
      {"out", 0, "Betrag muss größer als 0 sein.", ""},
      {"in", -5, "Betrag muss größer als 0 sein.", ""},
      {"in", INT64_MIN, "Betrag muss größer als 0 sein.", ""},
      {"out", 100'000'000, "ok", "out|-100000000"},
      {"out", 100'000'001, "Der Betrag ist zu groß.", ""},
      {"in", INT64_MAX, "Der Betrag ist zu groß.", ""},
  };
  std::string id = OpenShift();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.amount));
    // Emptying the table leaves just the row of the current case to read, or an empty text after a
    // refusal.
    Sql("DELETE FROM cash_movements");
    EXPECT_EQ(Move(c.kind, c.amount, "Grund"), c.answer);
    EXPECT_EQ(Rows("SELECT kind || '|' || amount_cents FROM cash_movements"), c.stored);
  }
  Sql("DELETE FROM cash_movements");
  EXPECT_EQ(Move("in", 5, ""), "ok");
  // The expected text reads: shift matches (1), empty reason, the time passed in, not synced (0),
  // and a uuid of 36 characters.
  EXPECT_EQ(Rows("SELECT (shift_uuid = '" + id +
                 "') || '|' || reason || '|' || created_at || '|' || "
                 "synced || '|' || length(client_uuid) FROM cash_movements"),
            std::string("1||") + kOpenedAt + "|0|36");
}

// 0 and the largest 64-bit value would each have a refusal of their own, so the same answer for
// all three amounts shows that the shift is checked first.
TEST_F(ShiftTest, AMovementNeedsAnOpenShiftBeforeAnyAmountCheck) {
  EXPECT_EQ(Move("out", 0), "Keine Schicht geöffnet.");
  EXPECT_EQ(Move("in", 500), "Keine Schicht geöffnet.");
  EXPECT_EQ(Move("in", INT64_MAX), "Keine Schicht geöffnet.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM cash_movements"), 0);
}

TEST_F(ShiftTest, AMovementReasonIsCutTo120Characters) {
  OpenShift();
  std::string reason, first120;
  for (int i = 0; i < 130; ++i) {
    // Every third character is a two-byte one, so a cut by bytes gives another result than a cut
    // by characters.
    reason += (i % 3 == 0) ? "ä" : "x";
    if (i == 119) first120 = reason;
  }
  EXPECT_EQ(Move("in", 100, reason), "ok");
  EXPECT_EQ(Int("SELECT length(reason) FROM cash_movements"), 120);
  EXPECT_EQ(Rows("SELECT reason FROM cash_movements"), first120);
  // The first 120 characters hold 40 two-byte and 80 one-byte letters: 40 x 2 + 80 = 160 bytes.
  // SQLite's length counts characters in a text and bytes in a blob.
  EXPECT_EQ(Int("SELECT length(CAST(reason AS BLOB)) FROM cash_movements"), 160);
}

// ---- the cash count ----

TEST(CashCountTest, CountedExpectedAndDifference) {
  // With the float of 10000 passed below, the expected cash is 10000 + 2000 - 500 = 11500 in each
  // case that is accepted.
  shift::ShiftTotals totals;
  totals.cash_total_cents = 2000;
  totals.movements_cents = -500;
  // Counts of 0 or below are skipped, so {5000, 3} with {100, -4} stays at 15000. The ceiling is
  // 50000 x 2000 = 100000000; one cent more is refused, and products or sums that leave the 64-bit
  // range give the same refusal instead of wrapping round.
  const struct {
    const char* name;
    std::vector<CountLine> counting;
    const char* result;  // "counted/expected/diff" or the refusal
  } kCases[] = {
      {"empty count", {}, "0/11500/-11500"},
      {"exact", {{5000, 2}, {500, 3}}, "11500/11500/0"},
      {"short", {{250, 1}, {50, 3}}, "400/11500/-11100"},
      {"counts of 0 or below add nothing", {{5000, 3}, {200, 0}, {100, -4}}, "15000/11500/3500"},
      {"the ceiling itself", {{50000, 2000}}, "100000000/11500/99988500"},
      {"beyond the ceiling", {{50000, 2000}, {1, 1}}, "Der Betrag ist zu groß."},
      {"a product beyond 64 bits", {{INT64_MAX / 2, 3}}, "Der Betrag ist zu groß."},
      {"a sum beyond 64 bits", {{INT64_MAX, 1}, {INT64_MAX, 1}}, "Der Betrag ist zu groß."},
      {"a negative product beyond 64 bits", {{INT64_MIN, 2}}, "Der Betrag ist zu groß."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = shift::CountCash(c.counting, 10000, totals);
    // The difference is counted minus expected, so a shortage is negative: 400 - 11500 = -11100.
    EXPECT_EQ(r ? std::to_string(r->counted_cents) + "/" + std::to_string(r->expected_cents) + "/" +
                      std::to_string(r->diff_cents)
                : r.error(),
              c.result);
  }
}

TEST(CashCountTest, TheStoredCountKeepsEveryLineInOrder) {
  // An empty count is stored as an empty list. Lines with a count of 0 or below add nothing to the
  // sum but are stored as entered, so the record shows what was typed.
  EXPECT_EQ(shift::CountingJson({}), "[]");
  EXPECT_EQ(
      shift::CountingJson({{250, 1}, {50, 0}, {5, -2}}),
      R"([{"denom_cents":250,"count":1},{"denom_cents":50,"count":0},{"denom_cents":5,"count":-2}])");
}

TEST(CashCountTest, CountLinesAreReadInBothForms) {
  // In the object form the order of keys is free and an unknown key is ignored; in the list form
  // position decides and the length must be exactly 2. Signs are not checked when reading, so
  // [-5,-1] passes. 9223372036854775808 is one above the largest signed 64-bit value and is
  // refused as a value, not as a type.
  const struct {
    const char* json;
    const char* result;
  } kCases[] = {
      {R"({"denom_cents":200,"count":3})", "200x3"},
      {R"({"count":3,"denom_cents":200,"label":"2 EUR"})", "200x3"},
      {R"([200,3])", "200x3"},
      {R"([-5,-1])", "-5x-1"},
      {R"({"denom_cents":200})", "missing field `count`"},
      {R"({"count":1})", "missing field `denom_cents`"},
      {R"({"denom_cents":2.5,"count":1})", "invalid type: floating point `2.5`, expected i64"},
      {R"({"denom_cents":200,"count":"3"})", "invalid type: string \"3\", expected i64"},
      {R"({"denom_cents":200,"count":null})", "invalid type: null, expected i64"},
      {R"({"denom_cents":9223372036854775808,"count":1})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"([200])", "invalid length 1, expected struct CountLine with 2 elements"},
      {R"([])", "invalid length 0, expected struct CountLine with 2 elements"},
      {R"([200,3,1])", "invalid length 3, expected fewer elements in array"},
      {R"("200x3")", "invalid type: string \"200x3\", expected struct CountLine"},
      {R"(200)", "invalid type: integer `200`, expected struct CountLine"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    // Each case is a complete JSON text, so the one with inner quotes is a JSON string and not a
    // bare word.
    auto r = args::ReadCountLine(args::In::parse(c.json));
    EXPECT_EQ(r ? std::to_string(r->denom_cents) + "x" + std::to_string(r->count) : r.error(),
              c.result);
  }
}

// ---- Z numbers ----

TEST_F(ShiftTest, TheZNumberFollowsTheStoredCounter) {
  // The whole stored text must be an integer, with an optional sign, for the count to go on from
  // it. Blanks, other characters or a number beyond 64 bits make it start again at 1. The largest
  // 64-bit value is readable but has no successor, so that close is refused.
  const struct {
    const char* stored;  // nullptr: no key
    const char* answer;  // the Z number, or the refusal
  } kCases[] = {
      {nullptr, "1"},
      {"41", "42"},
      {"+41", "42"},
      {"-5", "-4"},
      {"abc", "1"},
      {"", "1"},
      {" 41", "1"},
      {"41 ", "1"},
      {"4.1", "1"},
      {"+", "1"},
      {"0x10", "1"},
      {"99999999999999999999", "1"},
      {"9223372036854775806", "9223372036854775807"},
      {"9223372036854775807", "Der Z-Zähler kann nicht weiterzählen."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    Sql("DELETE FROM sync_meta WHERE key = 'z_counter'");
    // A null pointer leaves the key out altogether, which is a different case from storing an
    // empty text.
    if (c.stored) Meta("z_counter", c.stored);
    std::string id = OpenShift();
    auto z = Close();
    // Of the cases in the table, the counter at its upper end is the one expected to take this
    // branch.
    if (!z) {
      EXPECT_EQ(z.error(), c.answer);
      // Nothing of the close is kept: the shift stays open, the counter unchanged.
      EXPECT_EQ(CurrentShift(), id);
      EXPECT_EQ(ZCounter(), c.stored);
      // COALESCE returns its first value that is not NULL, so "open" appears only if neither a
      // closing time nor a number was written.
      EXPECT_EQ(
          Rows("SELECT COALESCE(closed_at, z_number, 'open') FROM shifts WHERE client_uuid = '" +
               id + "'"),
          "open");
      // The shift was left open, so its key has to be removed before another case could open one.
      Sql("DELETE FROM sync_meta WHERE key = 'current_shift'");
      continue;
    }
    // The line break belongs to the search text: without it, number 1 would also be found in a
    // report with number 12.
    EXPECT_NE(z->find(std::string("Z-BON Nr. ") + c.answer + "\n"), std::string::npos) << *z;
    EXPECT_EQ(ZCounter(), c.answer);
    EXPECT_EQ(Rows("SELECT z_number FROM shifts WHERE client_uuid = '" + id + "'"), c.answer);
  }
}

TEST_F(ShiftTest, ACloseStoresEverythingAndEndsTheShift) {
  // The name set here comes back as the actor of the audit entry checked further down.
  Meta("current_staff", "Anna");
  std::string id = OpenShift(10000);
  Sale({{"kaffee", 2, {}, 1}}, Paid({Cash(500)}));
  EXPECT_EQ(Move("out", 250), "ok");
  // Expected are 10000 + 500 - 250 = 10250. Counted are 2 x 5000 = 10000, as the lines with counts
  // 0 and -1 add nothing, so the difference is -250.
  auto z = Close({{5000, 2}, {200, 0}, {50, -1}});
  ASSERT_TRUE(z) << z.error();
  // All three count lines are stored, including the two without effect, and the row is marked as
  // not yet synced.
  EXPECT_EQ(
      Rows("SELECT closed_at || '|' || counted_cents || '|' || expected_cents || '|' || diff_cents "
           "|| "
           "'|' || counting_json || '|' || z_number || '|' || synced FROM shifts"),
      std::string(kClosedAt) +
          R"(|10000|10250|-250|[{"denom_cents":5000,"count":2},{"denom_cents":200,"count":0},)"
          R"({"denom_cents":50,"count":-1}]|1|0)");
  EXPECT_EQ(StoredFigures(id), "sales 1/500 cash 500 card 0 tip 0 discount 0 storno 0/0");
  EXPECT_EQ(CurrentShift(), "-");
  // The opening has written an entry too, so only the newest row is read.
  EXPECT_EQ(Rows("SELECT actor || ': ' || action || ' ' || details FROM audit_log ORDER BY id DESC "
                 "LIMIT 1"),
            "Anna: z_bon Z-Bon Nr. 1: Umsatz 5.00 €, Differenz -2.50 €");
  auto state = shift::LoadShiftState(db_);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->open);

  // The next close has no shift; the next open starts a new one, the counter runs on.
  auto again = Close();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Keine Schicht geöffnet.");
  OpenShift();
  auto second = Close();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(second->find("Z-BON Nr. 2\n"), std::string::npos);
  // Two shifts on one database get consecutive numbers, and the close refused between them has
  // used none up.
  EXPECT_EQ(Rows("SELECT z_number FROM shifts ORDER BY z_number"), "1|2");
}

TEST_F(ShiftTest, AnEmptyCountLeavesTheWholeExpectedCashAsShortage) {
  OpenShift(2000);
  auto z = Close();
  ASSERT_TRUE(z) << z.error();
  // Nothing counted is taken as 0 in the drawer and not as a missing count: 0 - 2000 = -2000.
  EXPECT_EQ(Rows("SELECT counting_json || '|' || counted_cents || '|' || diff_cents FROM shifts"),
            "[]|0|-2000");
  // Here the spacing is compared as well: the label of 22 characters, 14 blanks and the 6
  // characters of the amount fill the 42 columns of the default width.
  EXPECT_NE(z->find("DIFFERENZ (Fehlbetrag)              -20,00\n"), std::string::npos) << *z;
}

TEST_F(ShiftTest, ACountBeyondTheCeilingClosesNothing) {
  std::string id = OpenShift();
  // The product does not fit into 64 bits. The refusal must leave the key, the counter and the row
  // as they were, so the cashier can count again.
  auto z = Close({{INT64_MAX / 2, 3}});
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error(), "Der Betrag ist zu groß.");
  EXPECT_EQ(CurrentShift(), id);
  EXPECT_EQ(ZCounter(), "-");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL"), 1);
}

// ---- the close is atomic ----

TEST_F(ShiftTest, AFailureAtAnyStepOfTheCloseLeavesTheShiftOpenAndNoGap) {
  // Triggers make one step of the close fail at a time. In the last case RAISE(ROLLBACK) ends the
  // transaction from inside the audit write; a failed audit entry alone does not stop a close, so
  // the loss shows when the commit finds no transaction.
  const struct {
    const char* step;
    const char* trigger;
    const char* error;
  } kCases[] = {
      {"drawing the Z number",
       "CREATE TRIGGER fail AFTER UPDATE ON sync_meta WHEN NEW.key = 'z_counter' "
       "BEGIN SELECT RAISE(ABORT, 'zaehler kaputt'); END",
       "meta_set fehlgeschlagen: zaehler kaputt"},
      {"storing the figures",
       "CREATE TRIGGER fail BEFORE UPDATE ON shifts BEGIN SELECT RAISE(ABORT, 'platte voll'); END",
       "Abschluss fehlgeschlagen: platte voll"},
      {"ending the current shift",
       "CREATE TRIGGER fail BEFORE DELETE ON sync_meta WHEN OLD.key = 'current_shift' "
       "BEGIN SELECT RAISE(ABORT, 'schluessel klemmt'); END",
       "schluessel klemmt"},
      {"rolled back while writing the audit",
       "CREATE TRIGGER fail BEFORE INSERT ON audit_log WHEN NEW.action = 'z_bon' "
       "BEGIN SELECT RAISE(ROLLBACK, 'alles zurueck'); END",
       "cannot commit - no transaction is active"},
  };
  // Starting from a known number makes a lost one visible: after a failed close the counter must
  // still read 6.
  Meta("z_counter", "6");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.step);
    std::string id = OpenShift(300);
    Sale({{"kaffee", 1, {}, 1}}, Paid({Cash(250)}));
    Sql(c.trigger);
    // The result is checked only for its refusal; 3 x 100 need not match the expected cash, as a
    // difference never blocks a close.
    auto z = Close({{100, 3}});
    ASSERT_FALSE(z);
    EXPECT_EQ(z.error(), c.error);
    EXPECT_EQ(CurrentShift(), id);
    EXPECT_EQ(ZCounter(), "6");
    // Four columns written by the close are looked at together; a single one left filled would
    // replace the word "open".
    EXPECT_EQ(
        Rows("SELECT COALESCE(closed_at, z_number, counting_json, sales_count, 'open') FROM shifts "
             "WHERE client_uuid = '" +
             id + "'"),
        "open");

    // Mended, the same shift closes with the next number after 6.
    Sql("DROP TRIGGER fail");
    auto again = Close({{100, 3}});
    ASSERT_TRUE(again) << again.error();
    // The number is 7 and not 8, so the failed attempt has left no gap, and the sale booked before
    // it is still counted once.
    EXPECT_EQ(
        Rows("SELECT z_number || '|' || sales_count FROM shifts WHERE client_uuid = '" + id + "'"),
        "7|1");
    EXPECT_EQ(CurrentShift(), "-");
    // The successful close has moved the counter to 7, so it is set back for the next case to
    // expect the same numbers.
    Meta("z_counter", "6");
  }
}

TEST_F(ShiftTest, AStoredTotalThatCannotBeReadStopsTheCloseButNotTheXReport) {
  // A column renamed outside the program: its figure cannot be read. The close, whose
  // figures stay for ever, answers the database's message; the X report only shows, and
  // the body lines that may fall back to 0 never stop a close.
  const struct {
    const char* table;
    const char* column;
    // True where the close must succeed although the column cannot be read.
    bool closes;
  } kCases[] = {
      {"cash_movements", "amount_cents", false},  // the expected cash
      {"orders", "tip_cents", false},             // a figure of the totals
      {"payments", "method", false},              // the payment totals
      {"voucher_tx", "delta_cents", true},        // voucher sales: a body line
  };
  // Each case starts from 3 and must end with number 4, whether the close works at once or at the
  // second attempt.
  Meta("z_counter", "3");
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    // The expected cash is 10000 + 500 + 5000 = 15500, and the count of 3 x 5000 + 5 x 100 is the
    // same, so a correct close has a difference of 0.
    std::string id = OpenShift(10000);
    Sale({{"kaffee", 2, {}, 1}}, Paid({Cash(500)}));
    EXPECT_EQ(Move("in", 5000), "ok");
    // Renaming keeps the stored values, so they can be read again once the old name is back.
    Sql(std::string("ALTER TABLE ") + c.table + " RENAME COLUMN " + c.column + " TO kaputt");

    const std::string kCloses = "SELECT COUNT(*) FROM audit_log WHERE action = 'z_bon'";
    // Closes of earlier cases have left their entries in the log, so the number before this
    // attempt is needed for comparison.
    const int64_t closes = Int(kCloses);
    auto x = shift::XReportText(db_, kPrintedAt);
    EXPECT_TRUE(x) << x.error();
    auto z = Close({{5000, 3}, {100, 5}});
    if (c.closes) {
      ASSERT_TRUE(z) << z.error();
      EXPECT_EQ(Rows("SELECT counted_cents || '|' || expected_cents || '|' || diff_cents || '|' || "
                     "z_number FROM shifts WHERE client_uuid = '" +
                     id + "'"),
                "15500|15500|0|4");
    } else {
      // If the unreadable movement were taken as 0, the close would store 10500 as expected and a
      // surplus of 5000 that does not exist. It must be refused instead.
      ASSERT_FALSE(z);
      // SQLite names the column as the query writes it, which for the payment method includes the
      // table alias.
      EXPECT_EQ(z.error(), std::string("no such column: ") +
                               (c.column == std::string("method") ? "p.method" : c.column));
      EXPECT_EQ(CurrentShift(), id);
      EXPECT_EQ(ZCounter(), "3");
      // A refused close may not leave even part of its figures, so the counted and expected
      // amounts and the difference are checked along with the closing time and number.
      EXPECT_EQ(Rows("SELECT COALESCE(closed_at, z_number, counted_cents, expected_cents, "
                     "diff_cents, 'open') FROM shifts WHERE client_uuid = '" +
                     id + "'"),
                "open");
      EXPECT_EQ(Int(kCloses), closes);
    }
    // The name is restored before the second attempt and before the next case, which books into
    // the same tables.
    Sql(std::string("ALTER TABLE ") + c.table + " RENAME COLUMN kaputt TO " + c.column);
    if (!c.closes) {
      // Mended, the same shift closes with its true figures.
      auto again = Close({{5000, 3}, {100, 5}});
      ASSERT_TRUE(again) << again.error();
      EXPECT_EQ(Rows("SELECT expected_cents || '|' || diff_cents || '|' || z_number FROM shifts "
                     "WHERE client_uuid = '" +
                     id + "'"),
                "15500|0|4");
    }
    Meta("z_counter", "3");
  }
}

TEST_F(ShiftTest, AFailedAuditWriteNeverStopsACloseOrAnOpen) {
  // The trigger rejects each audit entry, at the opening as well as at the close. Both must
  // succeed all the same, unlike a failure in the shift's own rows.
  Sql("CREATE TRIGGER fail BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'kein log'); END");
  std::string id = OpenShift(100);
  EXPECT_EQ(CurrentShift(), id);
  auto z = Close();
  ASSERT_TRUE(z) << z.error();
  EXPECT_EQ(Rows("SELECT z_number FROM shifts"), "1");
  // An empty log proves that the entries were really refused and the test did not pass by chance.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(ShiftTest, AStaleCurrentShiftOfAClosedShiftIsRemoved) {
  // Left behind by an older version whose close could not delete the key.
  Sql("INSERT INTO shifts (client_uuid, opened_at, closed_at, opening_float_cents, sales_count, "
      "counted_cents, z_number, synced) VALUES ('alt', '2026-03-06T08:00:00+00:00', "
      "'2026-03-06T22:00:00+00:00', 500, 12, 4200, 5, 0)");
  // The key names a shift that already has a closing time and number 5.
  Meta("current_shift", "alt");
  Meta("z_counter", "5");
  // This call answers with a refusal and still changes something: the removal of the stale key
  // stays. The counter and the old row must not be touched, or a Z report already given out would
  // change.
  auto z = Close({{100, 1}});
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error(), "Keine Schicht geöffnet.");
  EXPECT_EQ(CurrentShift(), "-");
  EXPECT_EQ(ZCounter(), "5");
  EXPECT_EQ(Rows("SELECT closed_at || '|' || sales_count || '|' || counted_cents || '|' || "
                 "z_number FROM shifts"),
            "2026-03-06T22:00:00+00:00|12|4200|5");
  // The register can go on with a new shift.
  std::string id = OpenShift();
  auto next = Close();
  ASSERT_TRUE(next) << next.error();
  // The new shift takes 6, the number after the stored counter of 5.
  EXPECT_EQ(Rows("SELECT z_number FROM shifts WHERE client_uuid = '" + id + "'"), "6");
}

TEST_F(ShiftTest, AFailedOpenLeavesNoShiftBehind) {
  // Opening writes a row and a key. Whichever of the two fails, neither may remain: a row without
  // the key would never be closed, and a key without the row would block the next opening.
  const struct {
    const char* trigger;
    const char* error;
  } kCases[] = {
      {"CREATE TRIGGER fail BEFORE INSERT ON shifts BEGIN SELECT RAISE(ABORT, 'voll'); END",
       "Schicht konnte nicht geöffnet werden: voll"},
      {"CREATE TRIGGER fail BEFORE INSERT ON sync_meta WHEN NEW.key = 'current_shift' "
       "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END",
       "meta_set fehlgeschlagen: gesperrt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.trigger);
    Sql(c.trigger);
    auto id = shift::StartShift(db_, 100, kOpenedAt);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), c.error);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 0);
    // No audit entry may tell of an opening that did not take place.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
    EXPECT_EQ(CurrentShift(), "-");
    Sql("DROP TRIGGER fail");
  }
}

TEST_F(ShiftTest, AFailedMovementInsertIsReported) {
  OpenShift();
  Sql("CREATE TRIGGER fail BEFORE INSERT ON cash_movements BEGIN SELECT RAISE(ABORT, 'nein'); END");
  // The answer is a fixed prefix followed by the database's own message.
  EXPECT_EQ(Move("in", 100), "Bewegung nicht buchbar: nein");
}

// ---- several threads ----

TEST_F(ShiftTest, ASaleRacingTheCloseIsInItsFiguresOrCarriesNoShift) {
  // A sale must either carry the shift and be part of its stored figures, or carry no shift at
  // all. A sale that names the shift but is missing from its figures would make the Z report
  // wrong.
  std::string id = OpenShift(0);
  std::atomic<bool> stop{false};
  std::atomic<int> booked{0};
  std::thread seller([&] {
    // The seller works on a connection of its own, so the sale and the close compete in the
    // database as two programs would.
    sql::Db db = Open();
    while (!stop) {
      auto r = pos::BookSale(db, {{"kaffee", 1, {}, 1}}, Paid({Cash(250)}));
      // Only successful sales are counted, so the number can be compared with the rows in the
      // table.
      if (r) ++booked;
      // A till books a sale now and then; a writer in a tight loop would starve the
      // close's busy wait, which polls rather than queues.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  while (booked < 20) std::this_thread::yield();
  // At least 20 sales are booked before the close starts, and the wait that follows lets 20 more
  // through, so sales fall on both sides of it.
  auto z = Close();
  int at_close = booked;
  while (booked < at_close + 20) std::this_thread::yield();
  stop = true;
  seller.join();
  // The result is checked only after the join: an assertion that left the test earlier would
  // destroy a running thread object, which ends the whole program.
  ASSERT_TRUE(z) << z.error();

  int64_t in_shift = Int("SELECT COUNT(*) FROM orders WHERE shift_uuid = '" + id + "'");
  EXPECT_GT(in_shift, 0);
  // Sales with the shift and sales without one must add up to those reported as booked; none is
  // lost or tagged otherwise.
  EXPECT_EQ(in_shift + Int("SELECT COUNT(*) FROM orders WHERE shift_uuid IS NULL"), booked.load());
  // Each sale is one coffee for 250 in cash, so the number of rows carrying the shift fixes the
  // stored figures completely.
  EXPECT_EQ(StoredFigures(id),
            "sales " + std::to_string(in_shift) + "/" + std::to_string(in_shift * 250) + " cash " +
                std::to_string(in_shift * 250) + " card 0 tip 0 discount 0 storno 0/0");
  // Every sale after the close carries no shift.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM orders o WHERE o.shift_uuid IS NULL AND o.rowid < "
                "(SELECT MAX(rowid) FROM orders WHERE shift_uuid = '" +
                id + "')"),
            0);
}

TEST_F(ShiftTest, AMovementRacingTheCloseIsCountedOrRefused) {
  std::string id = OpenShift(0);
  std::atomic<bool> stop{false};
  std::atomic<int> booked{0};
  std::atomic<int> refused{0};
  // Movements differ from sales here: without a shift a sale is still booked, but a movement is
  // refused. The two counters keep booked and refused ones apart.
  std::thread cashier([&] {
    sql::Db db = Open();
    while (!stop) {
      Status s = shift::BookCashMovement(db, "in", 100, "", kOpenedAt);
      if (s) {
        ++booked;
      } else if (s.error() == "Keine Schicht geöffnet.") {
        ++refused;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  while (booked < 20) std::this_thread::yield();
  // The close begins after 20 movements are in. The wait after it needs 5 refusals, which shows
  // that the other connection has seen the shift end.
  auto z = Close();
  while (refused < 5) std::this_thread::yield();
  stop = true;
  cashier.join();
  ASSERT_TRUE(z) << z.error();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM cash_movements"), booked.load());
  // With a float of 0 and no sales, the expected cash is just the booked movements of 100 each.
  // One accepted but left out of the close would make the two sides differ.
  EXPECT_EQ(Int("SELECT expected_cents FROM shifts WHERE client_uuid = '" + id + "'"),
            booked.load() * 100);
}

TEST_F(ShiftTest, TwoOpensAtOnceGiveOneShift) {
  // The outcome depends on timing, so the race is repeated, each time from an empty table and
  // without the key.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    Sql("DELETE FROM shifts; DELETE FROM sync_meta WHERE key = 'current_shift'");
    std::atomic<int> opened{0};
    // Each thread opens its own connection; the second opening must be stopped by the database's
    // state, not by anything shared in the program.
    auto open = [&] {
      sql::Db db = Open();
      if (shift::StartShift(db, 100, kOpenedAt)) ++opened;
    };
    std::thread a(open);
    std::thread b(open);
    a.join();
    b.join();
    EXPECT_EQ(opened.load(), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 1);
    // The key has to name the one row that exists, so the opening that lost must not have
    // overwritten it.
    EXPECT_EQ(Rows("SELECT client_uuid FROM shifts"), CurrentShift());
  }
}

// ---- report texts ----

class ShiftReportTest : public ShiftTest {
 protected:
  void SetUp() override {
    ShiftTest::SetUp();
    // The accented letter and the sharp s test the capitals of the heading: it prints as "CAFÉ
    // STRASSE", one letter longer than the name.
    Meta("venue_name", "Café Straße");
    AddVoucher("v1", "GUT1", 50000, 50000);
    // A cake costs 250 g of flour from a 1000 g pack of 8,90: 2,23.
    Sql("INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents) VALUES ('mehl', "
        "'Mehl', 'g', 1000, 890);"
        "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES ('kuchen', 'mehl', 250);"
        "INSERT INTO tabs (client_uuid, table_label, opened_at) VALUES ('t1', 'Tisch 2', "
        "'2026-03-01T10:00:00+00:00')");
  }
  // A shift with something of every kind.
  void BookEverything() {
    // Sales are 500 + 500 + 200 + 2000 - 500 = 2700 on 4 receipts, and cash is 500 - 500 + 2000 =
    // 2000. The drawer should hold 10000 + 2000 + 1500 - 300 = 13200. One cake costs 223 in goods,
    // and 223 / 2700 gives the quota of 8,3%.
    OpenShift(10000);
    std::string first = Sale({{"kaffee", 2, {}, 1}}, Paid({Cash(500)}));
    auto tipped = Paid({Card(500)});
    tipped.tip_cents = 100;
    Sale({{"kuchen", 1, {}, 1}}, tipped);
    // Of the 250, 50 are discount and 200 come from the voucher. The 200 count as sales but not as
    // cash.
    auto discounted = Paid({Voucher(200, "GUT1")});
    discounted.discount_cents = 50;
    Sale({{"kaffee", 1, {}, 1}}, discounted);
    Storno(first);
    // A sold voucher counts as one receipt and raises the cash, and is also shown on a line of its
    // own.
    ASSERT_TRUE(pos::SellVoucher(db_, 2000, {Cash(2000)}));
    EXPECT_EQ(Move("in", 1500, "Wechselgeld"), "ok");
    EXPECT_EQ(Move("out", 300, "Einkauf"), "ok");
  }
};

// The figures both reports show, in their order, for the shift of BookEverything.
const std::vector<std::string> kEverythingBody = {
    "Bons = 4",
    "Umsatz = 27,00",
    "davon Storno (1) = -5,00",
    "davon Gutschein-Verkauf = 20,00",
    "(Mehrzweck - USt. bei Einloesung)",
    "Rabatte = 0,50",
    "Trinkgeld = 1,00",
    "Bar = 20,00",
    "Karte = 5,00",
    "Gutschein (eingelöst) = 2,00",
    "Anfangsbestand = 100,00",
    "Barumsatz = 20,00",
    "Ein-/Auszahlungen = 12,00",
    "SOLL-BARBESTAND = 132,00",
    "Wareneinsatz (kalk.) = 2,23",
    "Quote (v. Brutto) = 8,3%",
    "Offene Tische (kein Umsatz) = 1",
};

TEST(ReportLinesTest, KeepsTheWordsAndFiguresWithoutTheLayout) {
  // Blank lines and rules are dropped, outer blanks trimmed, and a wide gap becomes " = ", while
  // single blanks inside a label stay. So "50 EUR x 2" remains one label in front of its amount.
  EXPECT_EQ(test::ReportLines("   CAFÉ  \n\n----\nBons          4\n  (a b)\n"
                              "Abschluss   07.03.2026 21:05\n  50 EUR x 2    100,00"),
            (std::vector<std::string>{"CAFÉ", "Bons = 4", "(a b)", "Abschluss = 07.03.2026 21:05",
                                      "50 EUR x 2 = 100,00"}));
  // The width is that of the first rule, 3 and not 5. Dashes with a blank between them are no rule
  // and give 0.
  EXPECT_EQ(test::RuleWidth("Kopf\n---\nx\n-----\n"), 3u);
  EXPECT_EQ(test::RuleWidth("- -\n"), 0u);
}

// The same figures on both paper widths; tests/printed/ holds how each width lays them out.
TEST_F(ShiftReportTest, XAndZReportsOnBothPaperWidths) {
  // Without the setting the paper has 42 columns, with "58" it has 32. The second case runs on the
  // same database, so its Z number is 2, while its body is the same because the first shift has
  // been closed.
  const struct {
    const char* receipt_width;  // nullptr: no key
    size_t columns;
    const char* z_title;
  } kCases[] = {{nullptr, 42, "Z-BON Nr. 1"}, {"58", 32, "Z-BON Nr. 2"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.receipt_width ? c.receipt_width : "(none)");
    if (c.receipt_width) Meta("receipt_width", c.receipt_width);
    BookEverything();
    // Taken before the X report and compared after two of them, this shows that looking at the
    // figures writes nothing.
    std::string before = Footprint();
    auto x = shift::XReportText(db_, kPrintedAt);
    ASSERT_TRUE(x) << x.error();
    EXPECT_EQ(test::ReportLines(*x),
              test::JoinedLines({{"CAFÉ STRASSE", "X-BERICHT (Zwischenstand)", "Kasse = Kasse 1",
                                  "Schicht seit = 18:30", "Gedruckt = 20:15"},
                                 kEverythingBody,
                                 {"Kein Abschluss - nur Information"}}));
    EXPECT_EQ(test::RuleWidth(*x), c.columns);
    // An X report changes nothing and reads the same within the minute.
    EXPECT_EQ(*shift::XReportText(db_, kPrintedAt), *x);
    EXPECT_EQ(Footprint(), before);

    // The count is 10000 + 3000 + 250 + 150 = 13400 against 13200 expected, a surplus of 200. The
    // denomination with count 0 gets no line in the report.
    auto z = Close({{5000, 2}, {1000, 3}, {250, 1}, {50, 3}, {200, 0}});
    ASSERT_TRUE(z) << z.error();
    EXPECT_EQ(
        test::ReportLines(*z),
        test::JoinedLines({{"CAFÉ STRASSE", c.z_title, "Kasse = Kasse 1",
                            "Abschluss = 07.03.2026 21:05", "Schicht seit = 18:30"},
                           kEverythingBody,
                           {"Zaehlprotokoll", "50 EUR x 2 = 100,00", "10 EUR x 3 = 30,00",
                            "2 EUR x 1 = 2,50", "50 ct x 3 = 1,50", "GEZAEHLT = 134,00",
                            "SOLL = 132,00", "DIFFERENZ (Ueberschuss) = 2,00",
                            "!! KEIN STEUERLICHER BELEG !!", "TSE nicht aktiv - Testbetrieb"}}));
    EXPECT_EQ(test::RuleWidth(*z), c.columns);
  }
}

TEST_F(ShiftReportTest, OptionalLinesAreLeftOutWhenTheirFigureIsZero) {
  // The fixture's open tab and venue name would each add a line, so both are removed.
  Sql("DELETE FROM tabs; DELETE FROM sync_meta WHERE key = 'venue_name'");
  Meta("receipt_width", "58 ");  // not exactly "58": the wide paper
  OpenShift();
  // The print time comes without seconds and zone and still gives 20:15.
  auto x = shift::XReportText(db_, "2026-03-07T20:15");
  ASSERT_TRUE(x) << x.error();
  // An empty venue name still gives its centred line: blanks only.
  EXPECT_EQ(x->substr(0, x->find('\n')), std::string(21, ' '));
  EXPECT_EQ(test::RuleWidth(*x), 42u);
  // Cancellations, vouchers, discounts, tips, movements, goods cost and open tables are absent at
  // 0. Receipts, sales, cash, card, float and expected cash are printed even then.
  EXPECT_EQ(test::ReportLines(*x),
            (std::vector<std::string>{
                "X-BERICHT (Zwischenstand)", "Kasse = Kasse 1", "Schicht seit = 18:30",
                "Gedruckt = 20:15", "Bons = 0", "Umsatz = 0,00", "Bar = 0,00", "Karte = 0,00",
                "Anfangsbestand = 0,00", "Barumsatz = 0,00", "SOLL-BARBESTAND = 0,00",
                "Kein Abschluss - nur Information"}));
}

TEST_F(ShiftReportTest, GoodsCostWithoutSalesShowsNoQuota) {
  Sql("DELETE FROM tabs");
  OpenShift();
  // Three cakes given away in full: goods cost 6,69 against sales of 0.
  auto free_cake = Paid({Cash(0)});
  // The discount equals the price of three cakes, 3 x 400 = 1200. The goods cost of 3 x 223 = 669
  // remains, but a quota would divide it by sales of 0, so that line has to be left out.
  free_cake.discount_cents = 1200;
  Sale({{"kuchen", 3, {}, 1}}, free_cake);
  auto x = shift::XReportText(db_, kPrintedAt);
  ASSERT_TRUE(x) << x.error();
  std::vector<std::string> lines = test::ReportLines(*x);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Wareneinsatz (kalk.) = 6,69"), lines.end())
      << *x;
  EXPECT_EQ(x->find("Quote"), std::string::npos) << *x;
}

TEST_F(ShiftReportTest, ACancellationOfACashSaleNetsToZero) {
  OpenShift();
  Storno(Sale({{"kaffee", 3, {}, 1}}, Paid({Cash(950)})));
  // The tab added by the fixture would otherwise put a line for open tables at the end.
  Sql("DELETE FROM tabs");
  auto x = shift::XReportText(db_, kPrintedAt);
  ASSERT_TRUE(x) << x.error();
  EXPECT_EQ(test::ReportLines(*x),
            (std::vector<std::string>{
                "CAFÉ STRASSE", "X-BERICHT (Zwischenstand)", "Kasse = Kasse 1",
                "Schicht seit = 18:30", "Gedruckt = 20:15", "Bons = 1", "Umsatz = 0,00",
                "davon Storno (1) = -7,50", "Bar = 0,00", "Karte = 0,00", "Anfangsbestand = 0,00",
                "Barumsatz = 0,00", "SOLL-BARBESTAND = 0,00", "Kein Abschluss - nur Information"}));
}

// ---- what the reports borrow ----

TEST_F(ShiftTest, GoodsCostOfAShift) {
  // Two entries are there to contribute nothing: the egg with a pack size of 0, which would mean
  // dividing by zero, and a recipe line whose ingredient has no row.
  Sql("INSERT INTO ingredients (id, name, pack_size, pack_price_cents) VALUES "
      "('mehl', 'Mehl', 1000, 890), ('ei', 'Ei', 0, 300), ('milch', 'Milch', 1000, 99);"
      "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES "
      "('kuchen', 'mehl', 250), ('kuchen', 'ei', 2), ('kaffee', 'milch', 15), ('kaffee', 'fehlt', "
      "5)");
  std::string id = OpenShift();
  EXPECT_EQ(*inventory::ShiftGoodsCost(db_, id), 0);
  // 250 g of 1000 g for 890: 222,5 rounded 223 a cake; the egg's pack size 0 counts nothing.
  std::string cakes = Sale({{"kuchen", 3, {}, 1}}, Paid({Cash(1200)}));
  // The cost is rounded per cake and then multiplied: 3 x 223 = 669. Rounding the sum of 667,5
  // would give 668.
  EXPECT_EQ(*inventory::ShiftGoodsCost(db_, id), 669);
  // The cancellation subtracts nothing; the cancelled sale still counts.
  Storno(cakes);
  EXPECT_EQ(*inventory::ShiftGoodsCost(db_, id), 669);
  // 15 ml of 1000 ml for 99: 1,485 rounded 1 a coffee.
  Sale({{"kaffee", 2, {}, 1}}, Paid({Cash(500)}));
  // 669 + 2 x 1 = 671. Here too the rounding comes first, as 2 x 1,485 rounded at the end would
  // add 3.
  EXPECT_EQ(*inventory::ShiftGoodsCost(db_, id), 671);
  // Training sales carry no shift; lines without an item count nothing.
  Meta("training_mode", "1");
  Sale({{"kuchen", 1, {}, 1}}, Paid({Cash(400)}));
  Meta("training_mode", "0");
  // The line is attached to an order of this shift but names no item, so there is no recipe to
  // cost it with.
  Sql("INSERT INTO order_items (order_uuid, name, price_cents, qty) VALUES ('" + cakes +
      "', 'frei', 100, 9)");
  EXPECT_EQ(*inventory::ShiftGoodsCost(db_, id), 671);
  // A shift nobody has booked into gives 0 and not an error.
  EXPECT_EQ(*inventory::ShiftGoodsCost(db_, "andere"), 0);
}

// The pages a fresh connection reads from the file for the goods cost of today's shift
// of 100 sales, after `history` earlier sales of another shift.
int GoodsCostPageReads(const std::string& path, int history) {
  {
    // The inner block closes the writing connection before the measurement, so none of its cached
    // pages can help the one that is measured.
    auto db = db::OpenDbAt(path);
    EXPECT_TRUE(db && db::InitDb(*db)) << path;
    if (!db) return -1;
    // The rows are generated in SQL, which keeps 30000 sales quick. Their uuids are random, so
    // looking them up one by one would touch index pages scattered over the whole index. The
    // shift's name in the receipt number keeps the numbers of both shifts apart.
    auto sales = [&](const std::string& shift, int count) {
      const std::string n = std::to_string(count);
      EXPECT_TRUE(db->Exec(
          "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " + n +
          ") INSERT INTO orders (client_uuid, receipt_no, sold_at, shift_uuid) SELECT "
          "lower(hex(randomblob(16))), '" +
          shift + "-' || n, '2026-03-07T12:00:00+00:00', '" + shift +
          "' FROM c; INSERT INTO order_items (order_uuid, name, price_cents, qty, item_id) "
          "SELECT client_uuid, 'Kuchen', 400, 2, 'kuchen' FROM orders WHERE shift_uuid = '" +
          shift + "' ORDER BY rowid"));
    };
    // The transaction begun here spans both calls of the helper, which saves a commit for each
    // statement.
    EXPECT_TRUE(db->Exec(
        "BEGIN; INSERT INTO ingredients (id, name, pack_size, pack_price_cents) VALUES "
        "('mehl', 'Mehl', 1000, 890); INSERT INTO recipe_items (item_id, ingredient_id, amount) "
        "VALUES ('kuchen', 'mehl', 250)"));
    // The older sales go in first, so today's rows lie behind them in the table as they would in
    // daily use.
    sales("alt", history);
    sales("heute", 100);
    // The commit must come before the checkpoint, which cannot run inside a write transaction. The
    // checkpoint then moves everything from the write-ahead log into the database file.
    EXPECT_TRUE(db->Exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  auto db = db::OpenDbAt(path);
  if (!db) return -1;
  // The schema is read first, so only the query's own pages are counted.
  EXPECT_TRUE(sql::QueryInt(*db, "SELECT COUNT(*) FROM sqlite_schema"));
  int current = 0, highest = 0;
  // The last argument 1 resets the counter, so page reads made while opening and reading the
  // schema are not included.
  sqlite3_db_status(db->raw(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
  // 100 sales of 2 cakes at 223 each make 44600. Checking the value ensures that the pages counted
  // belong to a query that did its full work.
  EXPECT_EQ(inventory::ShiftGoodsCost(*db, "heute").value_or(-1), 100 * 2 * 223);
  sqlite3_db_status(db->raw(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
  return current;
}

TEST_F(ShiftTest, GoodsCostReadsAboutAsManyPagesWithAYearBehindIt) {
  // Looked up order by order, the year's lines cost one random index page per sale.
  const int day = GoodsCostPageReads(dir_.File("day.sqlite"), 0);
  const int year = GoodsCostPageReads(dir_.File("year.sqlite"), 30000);
  // The helper returns -1 when it cannot open the file, and the comparison below could pass with
  // that, so a real count is demanded first.
  EXPECT_GT(day, 0);
  // The allowance of 10 pages stays far below the 100 extra reads that one page for each of
  // today's sales would bring.
  EXPECT_LE(year, day + 10) << "day " << day;
}

TEST(RoundCentsTest, HalvesAwayFromZeroAndLimits) {
  // A value that is not a number becomes 0, and values beyond the range stop at its ends. 9.3e18
  // is just above the largest 64-bit integer, about 9.22e18, and converting it directly would be
  // undefined in C++.
  const struct {
    double in;
    int64_t out;
  } kCases[] = {
      {222.5, 223},         {-222.5, -223},
      {222.49, 222},        {0.0, 0},
      {std::nan(""), 0},    {1e300, INT64_MAX},
      {-1e300, INT64_MIN},  {9.3e18, INT64_MAX},
      {-9.3e18, INT64_MIN}, {std::numeric_limits<double>::infinity(), INT64_MAX},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(inventory::RoundCents(c.in), c.out);
  }
}

TEST_F(ShiftTest, OpenTabsOfEveryTableAreCounted) {
  EXPECT_EQ(tabs::CountOpenTabs(db_), 0);
  Sql("INSERT INTO tabs (client_uuid, table_label, opened_at, status) VALUES "
      "('a', 'Tisch 1', 'x', 'open'), ('b', 'Tisch 99', 'x', 'open'), ('c', 'Tisch 1', 'x', "
      "'paid'), "
      "('d', 'Tisch 3', 'x', 'void')");
  // Of the four tabs, the paid and the void one drop out. Both open ones count whatever their
  // table is called.
  EXPECT_EQ(tabs::CountOpenTabs(db_), 2);
  // Without the table the answer is 0 and not an error, so a report that shows this number can
  // still be printed.
  Sql("DROP TABLE tabs");
  EXPECT_EQ(tabs::CountOpenTabs(db_), 0);
}

}  // namespace
}  // namespace wk
