// Cancellation (Storno) of booked sales and the register's day state.
#include <gtest/gtest.h>

#include <thread>

#include "base/json.h"
#include "sales/pos.h"
#include "sales/voucher.h"
#include "store/audit.h"
#include "store/db.h"
#include "store/schema.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

using pos::TicketLine;

class StornoTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("menue", "Menü", 650);
    // The second rate is used for takeaway: with dine_in false a line of this item is stored with
    // 7 instead of 19.
    AddItem("kaffee", "Kaffee", 325, 19, 7);
    Meta("register_name", "Kasse 1");
  }
  // Books a sale and returns its client_uuid, or an empty string after recording the failure.
  // Without lines the cart is two menus at 650, and that 1300 is the sum many tests pay and expect
  // back negated.
  std::string Sale(const pos::OrderTerms& terms, std::vector<TicketLine> lines = {}) {
    if (lines.empty()) lines = {{"menue", 2, {}, 1}};
    auto r = pos::BookSale(db_, lines, terms);
    EXPECT_TRUE(r) << r.error();
    return r ? r->client_uuid : "";
  }
  // Folds both outcomes into one string, either receipt number, total and item count or the error
  // text, so one comparison shows whether and how the cancellation went through.
  std::string Storno(const std::string& uuid) {
    auto r = pos::BookStorno(db_, uuid);
    return r ? r->receipt_no + " " + std::to_string(r->total_cents) + " " +
                   std::to_string(r->item_count)
             : r.error();
  }
  // Finds the counter-order through storno_of, the link from a cancellation to its sale. Several
  // hits would be joined with a bar.
  std::string Counter(const std::string& sale_uuid) {
    return Rows("SELECT client_uuid FROM orders WHERE storno_of = '" + sale_uuid + "'");
  }
};

TEST_F(StornoTest, CounterOrderNegatesTheMoneyAndCopiesTheLines) {
  Meta("current_shift", "schicht-alt");
  AddCustomer("kunde", "Anna", 0);
  // 650 + 2 × 325 = 1300, less 100 discount and plus 50 tip, leaves 1250 to pay.
  pos::OrderTerms terms = Paid({Card(1250)});
  terms.discount_cents = 100;
  terms.tip_cents = 50;
  terms.dine_in = false;
  terms.table_label = "Tisch 3";
  terms.customer = pos::CustomerUse{"kunde", 0};
  std::string sale = Sale(terms, {{"menue", 1, {}, 1}, {"kaffee", 2, {}, 1}});  // 1300
  // Shift and staff change between sale and cancellation, because the counter-order has to belong
  // to the shift and person doing the cancelling.
  Meta("current_shift", "schicht-neu");
  Meta("current_staff", "Bernd");

  EXPECT_EQ(Storno(sale), "KASSE1-000002 -1250 3");
  std::string counter = Counter(sale);
  ASSERT_EQ(counter.size(), 36u);
  EXPECT_EQ(
      Rows("SELECT receipt_no || ';' || total_cents || ';' || item_count || ';' || payment_method "
           "|| ';' || dine_in || ';' || table_label || ';' || status || ';' || synced || ';' || "
           "discount_cents || ';' || tip_cents || ';' || cash_given_cents || ';' || shift_uuid || "
           "';' || training || ';' || staff_name || ';' || customer_id FROM orders WHERE "
           "client_uuid = '" +
           counter + "'"),
      "KASSE1-000002;-1250;3;card;0;Storno "
      "KASSE1-000001;paid;0;-100;-50;0;schicht-neu;0;Bernd;kunde");
  // Prices and quantities stay positive and the minus sign sits on the order and its payments, so
  // code that sums order_items has to take the sign from the order.
  EXPECT_EQ(
      Rows("SELECT name || ';' || price_cents || ';' || qty || ';' || tax_rate || ';' || item_id "
           "FROM order_items WHERE order_uuid = '" +
           counter + "' ORDER BY id"),
      "Menü;650;1;19;menue|Kaffee;325;2;7;kaffee");
  EXPECT_EQ(Rows("SELECT seq || ';' || method || ';' || amount_cents || ';' || given_cents "
                 "FROM payments WHERE order_uuid = '" +
                 counter + "'"),
            "0;card;-1250;0");
  // The cancelled receipt itself is never changed.
  EXPECT_EQ(Rows("SELECT total_cents || ';' || table_label FROM orders WHERE client_uuid = '" +
                 sale + "'"),
            "1250;Tisch 3");
  auto audit = audit::ListAuditEntries(db_, 10);
  ASSERT_TRUE(audit);
  ASSERT_EQ(audit->size(), 1u);
  EXPECT_EQ((*audit)[0].action, "storno");
  EXPECT_EQ((*audit)[0].actor, "Bernd");
  EXPECT_EQ((*audit)[0].details,
            "Bon KASSE1-000001 storniert → Gegenbuchung KASSE1-000002 über -12.50 €");
}

TEST_F(StornoTest, SplitPaymentsAreNegatedInTheirOrder) {
  // The customer pays 500 of the 1300 in cash and hands over 1000. The counter-payment negates the
  // 500 but sets the given amount to 0, because nothing is handed over when money goes back.
  std::string sale = Sale(Paid({Cash(500, 1000), Card(800)}));
  EXPECT_EQ(Storno(sale), "KASSE1-000002 -1300 2");
  EXPECT_EQ(
      Rows("SELECT seq || ':' || method || ':' || amount_cents || ':' || given_cents FROM payments "
           "WHERE order_uuid = '" +
           Counter(sale) + "' ORDER BY seq"),
      "0:cash:-500:0|1:card:-800:0");
  EXPECT_EQ(Rows("SELECT payment_method FROM orders WHERE client_uuid = '" + Counter(sale) + "'"),
            "mixed");
}

TEST_F(StornoTest, OnceOnlyAndNeverACancellation) {
  std::string sale = Sale(Paid({Cash(1300)}));
  ASSERT_EQ(Storno(sale), "KASSE1-000002 -1300 2");
  // Taken after the first cancellation, so the equality below shows that the three refusals wrote
  // nothing.
  std::string before = Footprint();
  EXPECT_EQ(Storno(sale), "Dieser Bon wurde bereits storniert.");
  EXPECT_EQ(Storno(Counter(sale)), "Bon nicht gefunden.");
  EXPECT_EQ(Storno("gibt-es-nicht"), "Bon nicht gefunden.");
  EXPECT_EQ(Footprint(), before);
  // The database itself refuses a second counter-order.
  auto dup = db_.Exec(
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, storno_of) "
      "VALUES ('x', 'X-1', '2026-01-01T00:00:00+00:00', '" +
      sale + "')");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("UNIQUE"), std::string::npos) << dup.error();
}

// The sale uses a voucher and points because a second cancellation would show there as well: both
// would be credited twice.
TEST_F(StornoTest, TwoRegistersCancellingAtOnceBookOneCancellation) {
  AddVoucher("v", "GS-AAAA-AAAA", 2000, 2000);
  Meta("loyalty_enabled", "1");
  AddCustomer("kunde", "Anna", 100);
  pos::OrderTerms terms = Paid({Voucher(1300, "GS-AAAA-AAAA")});
  terms.customer = pos::CustomerUse{"kunde", 100};
  std::string sale = Sale(terms);
  ASSERT_EQ(Rows("SELECT balance_cents FROM vouchers"), "700");
  ASSERT_EQ(Int("SELECT loyalty_points FROM customers"), 8);

  constexpr int kThreads = 6;
  std::vector<std::string> answers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Each thread opens its own connection, as a separate register would, so the database's
      // locks have to settle the race.
      auto db = db::OpenDb(app_);
      if (!db) return;
      auto r = pos::BookStorno(*db, sale);
      answers[i] = r ? "ok" : r.error();
    });
  }
  for (auto& t : threads) t.join();
  int ok = 0;
  for (const auto& a : answers) {
    if (a == "ok") {
      ++ok;
    } else {
      // The losers must see the ordinary refusal and not a lock error, so their check for an
      // earlier counter-order has to see the winner's booking.
      EXPECT_EQ(a, "Dieser Bon wurde bereits storniert.");
    }
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM orders WHERE storno_of IS NOT NULL"), 1);
  EXPECT_EQ(Rows("SELECT balance_cents FROM vouchers"), "2000");
  EXPECT_EQ(Int("SELECT loyalty_points FROM customers"), 100);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM voucher_tx WHERE kind = 'storno'"), 1);
}

TEST_F(StornoTest, GivesBackVouchersAndPoints) {
  AddVoucher("v", "GS-AAAA-AAAA", 2000, 2000);
  Meta("loyalty_enabled", "1");
  AddCustomer("kunde", "Anna", 250);
  pos::OrderTerms terms = Paid({Voucher(300, "GS-AAAA-AAAA"), Cash(500)});
  terms.customer = pos::CustomerUse{"kunde", 100};  // 1300 - 500 = 800, earns 8
  std::string sale = Sale(terms);
  ASSERT_EQ(Int("SELECT loyalty_points FROM customers"), 158);
  Meta("current_staff", "Carla");
  ASSERT_EQ(Storno(sale), "KASSE1-000002 -800 2");
  std::string counter = Counter(sale);
  // The voucher goes from 2000 to 1700 and back. Staff is NULL on the redemption because no
  // current_staff was set before the sale.
  EXPECT_EQ(Rows("SELECT kind || ':' || delta_cents || ':' || balance_after || ':' || order_uuid "
                 "|| ':' || "
                 "COALESCE(staff, 'NULL') FROM voucher_tx ORDER BY id"),
            "redeem:-300:1700:" + sale + ":NULL|storno:300:2000:" + counter + ":Carla");
  // Points redeemed come back before points earned are taken: 158 + 100 = 258, then 258 - 8 = 250.
  // The order matters near zero, where a deduction is cut off: from 3 points this order gives 95,
  // the reverse 100.
  EXPECT_EQ(Rows("SELECT kind || ':' || delta || ':' || points_after || ':' || order_uuid FROM "
                 "loyalty_tx ORDER BY id"),
            "redeem:-100:150:" + sale + "|earn:8:158:" + sale + "|storno:100:258:" + counter +
                "|storno:-8:250:" + counter);
  EXPECT_EQ(Int("SELECT loyalty_points FROM customers"), 250);
  EXPECT_EQ(Rows("SELECT customer_id FROM orders WHERE client_uuid = '" + counter + "'"), "kunde");
  EXPECT_EQ(Int("SELECT dirty FROM customers"), 1);
}

TEST_F(StornoTest, PointsFloorAtZeroAndSurviveADeletedCustomer) {
  Meta("loyalty_enabled", "1");
  AddCustomer("kunde", "Anna", 0);
  AddCustomer("weg", "Bernd", 0);
  pos::OrderTerms terms = Paid({Cash(1950)});
  terms.customer = pos::CustomerUse{"kunde", 0};
  std::string sale = Sale(terms, {{"menue", 2, {}, 1}, {"kaffee", 2, {}, 1}});  // 1950: 19 points
  ASSERT_EQ(Int("SELECT loyalty_points FROM customers WHERE id = 'kunde'"), 19);
  // Stands for points spent since the sale. Taking back 19 from 5 stops at 0, while the journal
  // keeps the full -19, so journal deltas need not add up to the balance.
  Sql("UPDATE customers SET loyalty_points = 5 WHERE id = 'kunde'");
  terms.customer = pos::CustomerUse{"weg", 0};
  std::string other = Sale(terms);
  Sql("DELETE FROM customers WHERE id = 'weg'");

  ASSERT_EQ(Storno(sale).substr(0, 13), "KASSE1-000003");
  EXPECT_EQ(Int("SELECT loyalty_points FROM customers WHERE id = 'kunde'"), 0);
  EXPECT_EQ(Rows("SELECT delta || ':' || points_after FROM loyalty_tx WHERE kind = 'storno'"),
            "-19:0");
  // The deleted customer's 13 points for 1300 cents are still journaled, with 0 as the balance
  // after, and the customer is not created again.
  ASSERT_EQ(Storno(other).substr(0, 13), "KASSE1-000004");
  EXPECT_EQ(
      Rows("SELECT delta || ':' || points_after FROM loyalty_tx WHERE kind = 'storno' ORDER BY id"),
      "-19:0|-13:0");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM customers WHERE id = 'weg'"), 0);
}

TEST_F(StornoTest, VoucherSaleCancellation) {
  auto sold = pos::SellVoucher(db_, 2000, {Cash(2000)});
  ASSERT_TRUE(sold) << sold.error();
  const std::string code = sold->code;
  std::string voucher_sale = sold->receipt.client_uuid;
  std::string first = Sale(Paid({Voucher(1300, code)}));
  std::string second = Sale(Paid({Voucher(700, code), Cash(600)}));
  ASSERT_EQ(Rows("SELECT balance_cents FROM vouchers"), "0");

  std::string spent = "Gutschein " + code +
                      " wurde bereits teilweise eingelöst — der Verkauf kann nicht mehr storniert "
                      "werden. Erst die Einlösung(en) stornieren.";
  std::string before = Footprint();
  EXPECT_EQ(Storno(voucher_sale), spent);
  EXPECT_EQ(Footprint(), before);  // no receipt number used up either

  ASSERT_EQ(Storno(first).substr(0, 13), "KASSE1-000004");
  EXPECT_EQ(Rows("SELECT balance_cents FROM vouchers"), "1300");
  // With 1300 of 2000 back, one redemption is still open, so the voucher sale stays locked until
  // the balance is whole again.
  EXPECT_EQ(Storno(voucher_sale), spent);
  ASSERT_EQ(Storno(second).substr(0, 13), "KASSE1-000005");
  // Cancelling the voucher sale empties the voucher with a void booking of -2000 and sets
  // voided_at, so the code cannot be redeemed after the refund.
  ASSERT_EQ(Storno(voucher_sale), "KASSE1-000006 -2000 1");
  EXPECT_EQ(Rows("SELECT balance_cents || ':' || (voided_at IS NOT NULL) FROM vouchers"), "0:1");
  EXPECT_EQ(
      Rows("SELECT kind || ':' || delta_cents || ':' || balance_after FROM voucher_tx ORDER BY id"),
      "sale:2000:2000|redeem:-1300:700|redeem:-700:0|storno:1300:1300|storno:700:2000|void:-2000:"
      "0");
  auto pay = pos::BookSale(db_, {{"kaffee", 1, {}, 1}}, Paid({Voucher(325, code)}));
  ASSERT_FALSE(pay);
  EXPECT_EQ(pay.error(), "Dieser Gutschein wurde gesperrt oder entwertet.");
}

TEST_F(StornoTest, BlockedVouchersKeepWhatWasSpent) {
  auto unspent = pos::SellVoucher(db_, 1000, {Card(1000)});
  auto spent = pos::SellVoucher(db_, 1000, {Card(1000)});
  ASSERT_TRUE(unspent && spent);
  // Pays before the block, since a blocked voucher is refused as payment. 1000 - 400 leaves 600 on
  // it, and giving the 400 back later makes 1000 again.
  std::string paid_with = Sale(Paid({Voucher(400, spent->code), Cash(900)}));
  for (const auto& v : {unspent, spent})
    ASSERT_TRUE(
        voucher::VoidVoucher(db_, Rows("SELECT id FROM vouchers WHERE code = '" + v->code + "'")));

  // Spent and blocked since: refunding the sale would pay out value already used.
  std::string before = Footprint();
  EXPECT_EQ(
      Storno(spent->receipt.client_uuid),
      "Gutschein " + spent->code +
          " wurde bereits teilweise eingelöst — der Verkauf kann nicht mehr storniert werden. "
          "Erst die Einlösung(en) stornieren.");
  EXPECT_EQ(Footprint(), before);
  // Unspent and blocked: the sale can be cancelled; the voucher stays as it is.
  ASSERT_EQ(Storno(unspent->receipt.client_uuid).substr(0, 13), "KASSE1-000004");
  EXPECT_EQ(Rows("SELECT balance_cents FROM vouchers WHERE code = '" + unspent->code + "'"),
            "1000");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM voucher_tx WHERE kind = 'void'"), 0);
  // Cancelling a sale it paid raises a blocked voucher's balance; the block stays.
  ASSERT_EQ(Storno(paid_with).substr(0, 13), "KASSE1-000005");
  EXPECT_EQ(
      Rows("SELECT balance_cents || ':' || (voided_at IS NOT NULL) FROM vouchers WHERE code = '" +
           spent->code + "'"),
      "1000:1");
}

TEST_F(StornoTest, TrainingReceiptsStayInTraining) {
  Meta("current_shift", "schicht");
  Meta("training_mode", "1");
  std::string training_sale = Sale(Paid({Cash(1300)}));
  Meta("training_mode", "0");
  std::string real_sale = Sale(Paid({Cash(1300)}));
  Meta("training_mode", "1");
  // Training mode is on for both cancellations, yet the flag of the sale decides: the training
  // sale gets a TRAIN number, the real one continues the KASSE1 series.
  EXPECT_EQ(Storno(training_sale), "TRAIN-0002 -1300 2");
  EXPECT_EQ(Storno(real_sale), "KASSE1-000002 -1300 2");
  // A training counter-order starts as synced and without a shift, which keeps it out of the
  // pending count and out of the shift that is open.
  EXPECT_EQ(Rows("SELECT receipt_no || ':' || training || ':' || synced || ':' || "
                 "COALESCE(shift_uuid, 'NULL') "
                 "FROM orders WHERE storno_of IS NOT NULL ORDER BY receipt_no"),
            "KASSE1-000002:0:0:schicht|TRAIN-0002:1:1:NULL");
}

TEST_F(StornoTest, UnreadableRowsStopTheCancellation) {
  Meta("loyalty_enabled", "1");
  AddCustomer("kunde", "Anna", 0);
  AddVoucher("v", "GS-AAAA-AAAA", 2000, 2000);
  pos::OrderTerms terms = Paid({Voucher(300, "GS-AAAA-AAAA"), Cash(1000)});
  terms.customer = pos::CustomerUse{"kunde", 0};
  std::string sale = Sale(terms);
  // Each case damages one thing the cancellation depends on, and its undo must restore the exact
  // booked value: 650 for the line, 1000 for the cash payment, 13 points for 1300, -300 for the
  // redemption and 1700 left on the voucher. The triggers let the reads succeed and fail a journal
  // insert, so they test that a booking under way is taken back.
  const struct {
    const char* spoil;
    const char* undo;
    const char* message;
  } kCases[] = {
      {"UPDATE order_items SET price_cents = 'viel' WHERE id = (SELECT MIN(id) FROM order_items)",
       "UPDATE order_items SET price_cents = 650",
       "Storno nicht möglich: eine Position des Bons ist nicht lesbar."},
      {"UPDATE payments SET amount_cents = 'x' WHERE seq = 1",
       "UPDATE payments SET amount_cents = 1000 WHERE seq = 1",
       "Storno nicht möglich: eine Zahlung des Bons ist nicht lesbar."},
      {"UPDATE loyalty_tx SET delta = 'x'", "UPDATE loyalty_tx SET delta = 13",
       "Storno nicht möglich: eine Punktebuchung des Bons ist nicht lesbar."},
      {"UPDATE voucher_tx SET delta_cents = 'x'", "UPDATE voucher_tx SET delta_cents = -300",
       "Storno nicht möglich: eine Gutscheinbuchung des Bons ist nicht lesbar."},
      {"ALTER TABLE loyalty_tx RENAME TO loyalty_alt",
       "ALTER TABLE loyalty_alt RENAME TO loyalty_tx", "no such table: loyalty_tx"},
      {"ALTER TABLE voucher_tx RENAME TO voucher_alt",
       "ALTER TABLE voucher_alt RENAME TO voucher_tx", "no such table: voucher_tx"},
      {"UPDATE vouchers SET balance_cents = 'leer'", "UPDATE vouchers SET balance_cents = 1700",
       "Gutschein nicht lesbar."},
      {"DELETE FROM vouchers",
       "INSERT INTO vouchers (id, code, initial_cents, balance_cents, created_at) "
       "VALUES ('v', 'GS-AAAA-AAAA', 2000, 1700, 'x')",
       "Gutschein nicht gefunden."},
      {"CREATE TRIGGER journal_full BEFORE INSERT ON loyalty_tx BEGIN SELECT RAISE(ABORT, 'Journal "
       "voll'); END",
       "DROP TRIGGER journal_full", "Journal voll"},
      {"CREATE TRIGGER journal_full BEFORE INSERT ON voucher_tx BEGIN SELECT RAISE(ABORT, 'Journal "
       "voll'); END",
       "DROP TRIGGER journal_full", "Journal voll"},
  };
  // The cases share one sale, so a case that booked the cancellation would make the later ones
  // answer that the receipt is already cancelled. The snapshot is taken before the damage and
  // compared after the repair, because the damage itself may change it.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.spoil);
    std::string before = Footprint();
    Sql(c.spoil);
    EXPECT_EQ(Storno(sale), c.message);
    Sql(c.undo);
    EXPECT_EQ(Footprint(), before);
  }
  EXPECT_EQ(Storno(sale), "KASSE1-000002 -1300 2");
  EXPECT_EQ(Int("SELECT loyalty_points FROM customers"), 0);
}

// ---- day state ----

class DayStateTest : public StornoTest {
 protected:
  pos::PosState State(const std::string& today) {
    auto s = pos::LoadPosState(db_, today);
    EXPECT_TRUE(s) << s.error();
    return s ? *s : pos::PosState{};
  }
  // Writes receipt number, total and flags per row: s synced, S cancellation, x cancelled, T
  // training. A synced training sale reads TRAIN-0001:1300:sT.
  std::string Recent(const pos::PosState& s) {
    std::string out;
    for (const auto& r : s.recent) {
      if (!out.empty()) out += "|";
      out += r.receipt_no + ":" + std::to_string(r.total_cents) + ":" + (r.synced ? "s" : "") +
             (r.is_storno ? "S" : "") + (r.stornoed ? "x" : "") + (r.training ? "T" : "");
    }
    return out;
  }
  // Inserts directly instead of booking, because the day tests need exact sold_at values. The uuid
  // doubles as the receipt number, which is how rows appear in Recent.
  void AddOrder(const std::string& uuid, const std::string& sold_at, int64_t total,
                int training = 0, int synced = 0) {
    auto stmt = sql::Stmt::Prepare(
        db_,
        "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, training, synced) "
        "VALUES (?1, ?1, ?2, ?3, ?4, ?5)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->Bind(1, uuid)
                    .Bind(2, sold_at)
                    .Bind(3, total)
                    .Bind(4, training)
                    .Bind(5, synced)
                    .Run());
  }
};

TEST_F(DayStateTest, EmptyRegister) {
  auto s = State("2026-05-04");
  EXPECT_EQ(DumpJson(pos::ToJson(s)),
            R"({"pending":0,"today_count":0,"today_revenue_cents":0,"recent":[]})");
}

TEST_F(DayStateTest, SaleAndCancellationOfToday) {
  std::string sale = Sale(Paid({Cash(1300)}));
  ASSERT_EQ(Storno(sale).substr(0, 13), "KASSE1-000002");
  Meta("training_mode", "1");
  Sale(Paid({Cash(1300)}));
  auto s = State(Rows("SELECT substr(sold_at, 1, 10) FROM orders LIMIT 1"));
  // Sale and cancellation both wait for sync and both count, while their revenue cancels out: 1300
  // - 1300 = 0. The training sale enters none of the three numbers.
  EXPECT_EQ(s.pending, 2);
  EXPECT_EQ(s.today_count, 2);
  EXPECT_EQ(s.today_revenue_cents, 0);
  EXPECT_EQ(Recent(s), "TRAIN-0001:1300:sT|KASSE1-000002:-1300:S|KASSE1-000001:1300:x");
  EXPECT_EQ(DumpJson(pos::ToJson(s.recent[1])).substr(0, 15), R"({"client_uuid":)");
  Json row = pos::ToJson(s.recent[2]);
  std::string keys;
  for (const auto& [k, v] : row.items()) keys += k + ",";
  EXPECT_EQ(keys,
            "client_uuid,receipt_no,sold_at,total_cents,item_count,payment_method,synced,is_storno,"
            "stornoed,training,");
}

TEST_F(DayStateTest, TheDayIsTheUtcDate) {
  // The fraction must not push a into the next day, while b and d, at exactly 00:00:00, belong to
  // the day they open.
  AddOrder("a", "2026-05-03T23:59:59.999999900+00:00", 1);
  AddOrder("b", "2026-05-04T00:00:00+00:00", 10);
  AddOrder("c", "2026-05-04T23:30:00+00:00", 100);
  AddOrder("d", "2026-05-05T00:00:00+00:00", 1000);
  AddOrder("e", "2026-05-04T12:00:00+00:00", 10000, /*training=*/1, /*synced=*/1);
  AddOrder("f", "2026-05-04T12:00:00+00:00", 100000, 0, /*synced=*/1);
  auto s = State("2026-05-04");
  // b, c and f count, 10 + 100 + 100000 = 100110; e is training. Pending is not bound to the day:
  // a, b, c and d are unsynced, which gives 4.
  EXPECT_EQ(s.today_count, 3);
  EXPECT_EQ(s.today_revenue_cents, 100110);
  EXPECT_EQ(s.pending, 4);
  EXPECT_EQ(State("2026-05-05").today_revenue_cents, 1000);
}

TEST_F(DayStateTest, EightNewestWithTheLaterInsertedFirstOnEqualTimes) {
  for (int i = 0; i < 10; ++i)
    AddOrder("o" + std::to_string(i), "2026-05-04T10:00:0" + std::to_string(i) + "+00:00", i);
  AddOrder("same-1", "2026-05-04T10:00:05+00:00", 51);
  AddOrder("same-2", "2026-05-04T10:00:05+00:00", 52);
  // In text order '.' sorts after '+', so 08.5 falls between 08 and 09 even when the timestamps
  // are compared as strings.
  AddOrder("frac", "2026-05-04T10:00:08.5+00:00", 85);
  // Of 13 rows the eight newest remain. o5, same-1 and same-2 share a time, and the last inserted
  // comes first.
  EXPECT_EQ(Recent(State("2026-05-04")),
            "o9:9:|frac:85:|o8:8:|o7:7:|o6:6:|same-2:52:|same-1:51:|o5:5:");
}

TEST_F(DayStateTest, UnreadableRowsAreLeftOut) {
  AddOrder("ok", "2026-05-04T10:00:00+00:00", 5);
  // SQLite keeps text that it cannot convert, even in a numeric column. This row is the newest and
  // would head the list; the list skips it where a cancellation would stop.
  Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents) VALUES ('bad', 'B', "
      "'2026-05-04T11:00:00+00:00', 'viel')");
  EXPECT_EQ(Recent(State("2026-05-04")), "ok:5:");
}

TEST_F(DayStateTest, IndexMigrationKeepsAnOldDatabaseWithADoubleCancellationWorking) {
  // The unique index has to go first, or the second counter-order for 'o' could not be inserted;
  // this rebuilds the state of a database from before the index.
  Sql("DROP INDEX idx_orders_storno_of;"
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, storno_of) VALUES"
      " ('s1', 'K-2', '2026-01-01T00:00:00+00:00', 'o'), ('s2', 'K-3', "
      "'2026-01-01T00:00:01+00:00', 'o')");
  // Startup must succeed even though the unique index cannot be built over the two rows sharing
  // 'o'.
  Status s = db::InitDb(db_);
  EXPECT_TRUE(s) << s.error();
  Sql("DELETE FROM orders WHERE client_uuid = 's2'");
  s = db::InitDb(db_);
  EXPECT_TRUE(s) << s.error();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_orders_storno_of'"), 1);
}

}  // namespace
}  // namespace wk
