// Vouchers: codes, sale, lookup, list, blocking and the ledger.
#include "sales/voucher.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/json.h"
#include "sales/pos.h"
#include "store/audit.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Picks each character by the byte's remainder modulo 24, the length of the alphabet
// ACDEFHJKLMNPRTUVWXY34679. The first two rows walk through indexes 0 to 23. The third wraps: 24,
// 48 and 240 give index 0 (A), 47 gives 23 (9), 255 gives 15 (V), 100 gives 4 (F), 64 gives 16 (W)
// and 79 gives 7 (K).
TEST(VoucherCodeTest, BytesPickCharactersOfTheAlphabet) {
  const struct {
    std::array<uint8_t, 8> bytes;
    const char* code;
  } kCases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7}, "ACDEFHJK"},
      {{16, 17, 18, 19, 20, 21, 22, 23}, "WXY34679"},
      {{24, 47, 48, 255, 240, 100, 64, 79}, "A9AVAFWK"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(voucher::MakeVoucherCode(c.bytes), c.code);
  }
}

// Normalizing upper-cases ASCII letters and drops whatever is neither an ASCII letter nor a digit,
// so Ä and ß vanish instead of being transliterated. Input made up only of separators ends as an
// empty string, just like empty input.
TEST(VoucherCodeTest, TypedCodesKeepTheirAsciiLettersAndDigits) {
  const struct {
    const char* typed;
    const char* normal;
  } kCases[] = {
      {"GS-ACDE-3467", "GSACDE3467"},
      {"gs-acde-3467", "GSACDE3467"},
      {"  GS ACDE 3467 ", "GSACDE3467"},
      {"GSACDE3467", "GSACDE3467"},
      {"-- - ", ""},
      {"", ""},
      {"Gs_Ä-ß9", "GS9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(voucher::NormalizeVoucherCode(c.typed), c.normal);
  }
}

class VoucherTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("kaffee", "Kaffee", 500);
    // The register name supplies the receipt prefix: "Kasse 1" becomes KASSE1 in the receipt
    // numbers expected below.
    Meta("register_name", "Kasse 1");
  }
  // Folds both outcomes into one string, the new code or the error text, so a refusal can be
  // compared with its message directly. A sale that wrongly succeeds then fails the comparison by
  // showing its code.
  std::string Sell(int64_t amount, std::vector<pos::PaymentIn> payments) {
    auto r = pos::SellVoucher(db_, amount, payments);
    return r ? r->code : r.error();
  }
};

// Rows that break several rules at once fix the order of the checks. Training mode wins over a 99
// cent amount and a voucher payment; the voucher payment is refused before the missing 500 cents
// are noticed, even though its own amount is 0. Card -1 plus cash 1001 adds up to exactly 1000, so
// only a check of the single amounts can catch it.
TEST_F(VoucherTest, SaleChecksComeFirst) {
  const struct {
    bool training;
    int64_t amount;
    std::vector<pos::PaymentIn> payments;
    const char* message;
  } kCases[] = {
      {false, 99, {Cash(99)}, "Mindestbetrag für einen Gutschein: 1,00 €."},
      {false, -5, {Cash(0)}, "Mindestbetrag für einen Gutschein: 1,00 €."},
      {false, 500001, {Cash(500001)}, "Höchstbetrag für einen Gutschein: 5.000,00 €."},
      {false,
       1000,
       {Cash(500), Voucher(0, "GS-AAAA-AAAA")},
       "Ein Gutschein kann nicht mit einem Gutschein bezahlt werden."},
      {true,
       99,
       {Voucher(99, "GS-AAAA-AAAA")},
       "Im Schulungsmodus können keine echten Gutscheine verkauft werden."},
      {false, 1000, {Cash(999)}, "Bon nicht vollständig bezahlt — es fehlen noch 0.01 €."},
      {false, 1000, {Card(-1), Cash(1001)}, "Zahlbeträge dürfen nicht negativ sein."},
      {false, 1000, {}, "Keine Zahlung angegeben."},
  };
  // Taken once before the loop, so a trace left by one refused sale also shows up in the cases
  // after it.
  std::string before = Footprint();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    // Written for every case, because the "1" of the training row would otherwise stay in force
    // for the rows that follow.
    Meta("training_mode", c.training ? "1" : "0");
    EXPECT_EQ(Sell(c.amount, c.payments), c.message);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(Footprint(), before);
  }
}

// The amounts 100 and 500000 are the inclusive limits; the refusals above start one cent outside
// them, at 99 and 500001. Each sale must leave an order, one order line, a voucher and a ledger
// entry that agree on the amount.
TEST_F(VoucherTest, SoldVoucherAndItsReceipt) {
  Meta("current_staff", "Anna");
  Meta("current_shift", "schicht");
  const struct {
    int64_t amount;
    std::vector<pos::PaymentIn> payments;
  } kCases[] = {
      {100, {Cash(100)}},
      {500000, {Card(500000)}},
      {2500, {{"Voucher", 2500, 3000, std::nullopt}}},  // not exactly "voucher": booked as cash
  };
  // Counts the sales to predict the receipt number, which rises by one per sale: KASSE1-000001 to
  // KASSE1-000003. The five literal zeros below fit only while the count has one digit.
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.amount);
    auto sale = pos::SellVoucher(db_, c.amount, c.payments);
    ASSERT_TRUE(sale) << sale.error();
    ++n;
    EXPECT_TRUE(std::regex_match(
        sale->code, std::regex("GS-[ACDEFHJKLMNPRTUVWXY34679]{4}-[ACDEFHJKLMNPRTUVWXY34679]{4}")))
        << sale->code;
    std::string receipt = "KASSE1-00000" + std::to_string(n);
    EXPECT_EQ(sale->receipt.receipt_no, receipt);
    EXPECT_EQ(sale->receipt.total_cents, c.amount);
    EXPECT_EQ(sale->receipt.item_count, 1);
    const std::string uuid = sale->receipt.client_uuid;
    // COALESCE is needed because joining NULL with || makes the whole SQL result NULL, which would
    // hide the other columns.
    EXPECT_EQ(Rows("SELECT dine_in || ';' || COALESCE(table_label, 'NULL') || ';' || total_cents "
                   "|| ';' || "
                   "COALESCE(customer_id, 'NULL') || ';' || discount_cents || ';' || tip_cents || "
                   "';' || shift_uuid "
                   "FROM orders WHERE client_uuid = '" +
                   uuid + "'"),
              "1;NULL;" + std::to_string(c.amount) + ";NULL;0;0;schicht");
    // The voucher is sold as a free line at tax rate 0 with no item_id, so it refers to no stored
    // item.
    EXPECT_EQ(Rows("SELECT name || ';' || price_cents || ';' || qty || ';' || tax_rate || ';' || "
                   "COALESCE(item_id, 'NULL') FROM order_items WHERE order_uuid = '" +
                   uuid + "'"),
              "Gutschein " + sale->code + ";" + std::to_string(c.amount) + ";1;0;NULL");
    // A new voucher starts with its balance equal to the initial amount, both timestamps
    // identical, the dirty flag set and no blocking time.
    EXPECT_EQ(Rows("SELECT initial_cents || ';' || balance_cents || ';' || (created_at = "
                   "updated_at) || ';' || "
                   "dirty || ';' || (voided_at IS NULL) FROM vouchers WHERE code = '" +
                   sale->code + "'"),
              std::to_string(c.amount) + ";" + std::to_string(c.amount) + ";1;1;1");
    // Joins through the voucher id and also filters by order uuid, which proves that the ledger
    // entry links this voucher with this very order. The staff name comes from the current_staff
    // setting.
    EXPECT_EQ(
        Rows("SELECT t.kind || ';' || t.delta_cents || ';' || t.balance_after || ';' || t.staff "
             "FROM voucher_tx AS t JOIN vouchers AS v ON v.id = t.voucher_id "
             "WHERE v.code = '" +
             sale->code + "' AND t.order_uuid = '" + uuid + "'"),
        "sale;" + std::to_string(c.amount) + ";" + std::to_string(c.amount) + ";Anna");
  }
  // Only the third payment carries a given amount, 3000 for a price of 2500; the plain cash and
  // card sales store 0. Rows separates result rows with "|".
  EXPECT_EQ(Rows("SELECT payment_method || ':' || cash_given_cents FROM orders ORDER BY rowid"),
            "cash:0|card:0|cash:3000");
  // Three sales were made but one entry is requested, so this also checks that the newest audit
  // entry comes first: it must name the third receipt.
  auto audit = audit::ListAuditEntries(db_, 1);
  ASSERT_TRUE(audit && audit->size() == 1);
  std::string code = Rows("SELECT code FROM vouchers ORDER BY rowid DESC LIMIT 1");
  EXPECT_EQ((*audit)[0].action, "gutschein_verkauf");
  EXPECT_EQ((*audit)[0].details,
            "Gutschein " + code + " über 25.00 € verkauft (Bon KASSE1-000003)");
}

// Triggers make the database fail at two successive points of the sale, and both times everything
// written before must be rolled back.
TEST_F(VoucherTest, AVoucherThatCannotBeStoredLeavesNoOrder) {
  Sql("CREATE TRIGGER no_vouchers BEFORE INSERT ON vouchers BEGIN SELECT RAISE(ABORT, 'voll'); "
      "END");
  std::string before = Footprint();
  EXPECT_EQ(Sell(1000, {Cash(1000)}), "Gutschein nicht anlegbar: voll");
  EXPECT_EQ(Footprint(), before);
  // With the first trigger gone the voucher insert succeeds and the sale gets as far as the
  // ledger. This failure passes on the bare trigger text, without the "nicht anlegbar" prefix.
  Sql("DROP TRIGGER no_vouchers;"
      "CREATE TRIGGER no_tx BEFORE INSERT ON voucher_tx BEGIN SELECT RAISE(ABORT, 'Journal voll'); "
      "END");
  EXPECT_EQ(Sell(1000, {Cash(1000)}), "Journal voll");
  EXPECT_EQ(Footprint(), before);
  // The voucher row had already been inserted when the ledger entry failed, so a count of 0 shows
  // that it was undone too.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vouchers"), 0);
}

// Case, spaces, hyphens and a trailing newline don't matter, but the remaining characters must
// match completely: a code one character short or without its GS is not found. A blocked voucher
// is still found and reports voided as true.
TEST_F(VoucherTest, LookUpByCodeAsTyped) {
  AddVoucher("v1", "GS-ACDE-3467", 2000, 1500);
  AddVoucher("v2", "GS-HJKL-MNPR", 1000, 0, /*blocked=*/true);
  const struct {
    const char* typed;
    const char* answer;
  } kCases[] = {
      {"GS-ACDE-3467",
       R"({"id":"v1","code":"GS-ACDE-3467","initial_cents":2000,"balance_cents":1500,"created_at":"2026-01-01T10:00:00+00:00","voided":false})"},
      {"gs-acde-3467", "v1"},
      {"  GS ACDE 3467 ", "v1"},
      {"GSACDE3467", "v1"},
      {"gs acde-3467\n", "v1"},
      {"GS-HJKL-MNPR",
       R"({"id":"v2","code":"GS-HJKL-MNPR","initial_cents":1000,"balance_cents":0,"created_at":"2026-01-01T10:00:00+00:00","voided":true})"},
      {"", "Bitte einen Gutschein-Code eingeben."},
      {" - -- ", "Bitte einen Gutschein-Code eingeben."},
      {"GS-ACDE-346", "Gutschein nicht gefunden — bitte den Code prüfen."},
      {"ACDE3467", "Gutschein nicht gefunden — bitte den Code prüfen."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    auto v = voucher::CheckVoucher(db_, c.typed);
    std::string got = v ? DumpJson(voucher::ToJson(*v)) : v.error();
    // The answer "v1" is shorthand for rows where only the voucher found matters; the other rows
    // compare the full JSON or the error text.
    if (std::string(c.answer) == "v1") {
      EXPECT_EQ(v ? v->id : v.error(), "v1");
    } else {
      EXPECT_EQ(got, c.answer);
    }
  }
}

TEST_F(VoucherTest, ListShowsThe500NewestBlockedIncluded) {
  // Integer division gives ten neighbouring rows the same minute: 500 to 505 share 10:50, while
  // 499 falls in 10:49. Every seventh voucher is blocked, among them 504 (7 * 72).
  Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 505) "
      "INSERT INTO vouchers (id, code, initial_cents, balance_cents, created_at, voided_at) "
      "SELECT 'v' || i, 'GS-' || i, 100, 100, printf('2026-01-01T10:%02d:00+00:00', i / 10), "
      "CASE WHEN i % 7 = 0 THEN '2026-02-01T00:00:00+00:00' END FROM n");
  auto list = voucher::ListVouchers(db_);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 500u);
  // Newest time first; equal times with the later inserted first.
  EXPECT_EQ(list->front().id, "v505");
  EXPECT_EQ((*list)[1].id, "v504");
  EXPECT_EQ((*list)[5].id, "v500");
  EXPECT_EQ((*list)[6].id, "v499");
  // 505 vouchers minus the limit of 500 drops the five oldest, v1 to v5. They share their minute
  // with v6, so the cut depends on the order among equal times.
  EXPECT_EQ(list->back().id, "v6");
  EXPECT_TRUE((*list)[1].voided);  // v504
  EXPECT_FALSE((*list)[0].voided);
}

// Blocking stamps the voucher but keeps its balance of 1500 and writes no ledger entry, since no
// money moves. It takes the row id, not the printed code, and a second attempt is an error.
TEST_F(VoucherTest, BlockingByHand) {
  AddVoucher("v1", "GS-ACDE-3467", 2000, 1500);
  Meta("current_staff", "Anna");
  ASSERT_TRUE(voucher::VoidVoucher(db_, "v1"));
  EXPECT_EQ(Rows("SELECT balance_cents || ';' || (voided_at IS NOT NULL) || ';' || (voided_at = "
                 "updated_at) || "
                 "';' || dirty FROM vouchers"),
            "1500;1;1;1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM voucher_tx"), 0);
  auto audit = audit::ListAuditEntries(db_, 5);
  ASSERT_TRUE(audit && audit->size() == 1);
  EXPECT_EQ((*audit)[0].action, "gutschein_gesperrt");
  EXPECT_EQ((*audit)[0].details, "Gutschein GS-ACDE-3467 gesperrt");
  const struct {
    const char* id;
    const char* message;
  } kCases[] = {
      {"v1", "Dieser Gutschein ist bereits gesperrt."},
      {"GS-ACDE-3467", "Gutschein nicht gefunden."},
      {"", "Gutschein nicht gefunden."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    Status s = voucher::VoidVoucher(db_, c.id);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.message);
  }
  // The balance of 1500 would cover the 500, so the refusal can come only from the block.
  auto paid = pos::BookSale(db_, {{"kaffee", 1, {}, 1}}, Paid({Voucher(500, "GS-ACDE-3467")}));
  ASSERT_FALSE(paid);
  EXPECT_EQ(paid.error(), "Dieser Gutschein wurde gesperrt oder entwertet.");
}

TEST_F(VoucherTest, PartialPaymentsUntilTheBalanceIsUsedUp) {
  AddItem("teller", "Teller", 1500);
  AddVoucher("v", "GS-ACDE-3467", 2000, 2000);
  auto first = pos::BookSale(db_, {{"teller", 1, {}, 1}}, Paid({Voucher(1500, "GS-ACDE-3467")}));
  auto second = pos::BookSale(db_, {{"kaffee", 1, {}, 1}}, Paid({Voucher(500, "gsacde3467")}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Rows("SELECT kind || ':' || delta_cents || ':' || balance_after || ':' || order_uuid "
                 "FROM voucher_tx ORDER BY id"),
            "redeem:-1500:500:" + first->client_uuid + "|redeem:-500:0:" + second->client_uuid);
  // Using up the balance doesn't block the voucher, which is why the next payment fails for lack
  // of credit and not as blocked.
  EXPECT_EQ(Rows("SELECT balance_cents || ':' || (voided_at IS NULL) FROM vouchers"), "0:1");
  AddItem("bonbon", "Bonbon", 1);
  auto third = pos::BookSale(db_, {{"bonbon", 1, {}, 1}}, Paid({Voucher(1, "GS-ACDE-3467")}));
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), "Das Guthaben reicht nicht — auf dem Gutschein sind noch 0.00 €.");

  // Reversing the first order returns just its own 1500 to the empty voucher, so the balance is
  // 1500 and not 2000. The one cent sale refused before now goes through.
  ASSERT_TRUE(pos::BookStorno(db_, first->client_uuid));
  EXPECT_EQ(Rows("SELECT kind || ':' || delta_cents || ':' || balance_after FROM voucher_tx ORDER "
                 "BY id DESC LIMIT 1"),
            "storno:1500:1500");
  EXPECT_TRUE(pos::BookSale(db_, {{"bonbon", 1, {}, 1}}, Paid({Voucher(1, "GS-ACDE-3467")})));
}

// Calls the redemption directly, without a sale around it. The voucher holds 2000, so only the
// amount can be the reason for refusal.
TEST_F(VoucherTest, RedemptionNeedsAPositiveAmount) {
  AddVoucher("v", "GS-ACDE-3467", 2000, 2000);
  for (int64_t amount : {0, -5}) {
    SCOPED_TRACE(amount);
    Status s = voucher::RedeemVoucher(db_, "GS-ACDE-3467", amount, "o");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Der Gutschein-Betrag muss größer als 0 sein.");
  }
}

TEST_F(VoucherTest, SalesOfAShiftCountWhereTheyWereBooked) {
  Meta("current_shift", "eins");
  auto sold = pos::SellVoucher(db_, 2000, {Cash(2000)});
  ASSERT_TRUE(sold) << sold.error();
  ASSERT_TRUE(pos::SellVoucher(db_, 300, {Card(300)}));
  // Redemptions are not sales.
  ASSERT_TRUE(pos::BookSale(db_, {{"kaffee", 1, {}, 1}}, Paid({Voucher(500, sold->code)})));
  // Exactly one redeem entry exists here, so the query yields a single order uuid. A second
  // redemption would make Rows return two joined by "|".
  ASSERT_TRUE(
      pos::BookStorno(db_, Rows("SELECT order_uuid FROM voucher_tx WHERE kind = 'redeem'")));
  // The shift changes before the voucher sale is reversed, so the -2000 belongs to "zwei" while
  // "eins" keeps 2000 + 300 = 2300. A shift without any sales gives 0, not an error.
  Meta("current_shift", "zwei");
  ASSERT_TRUE(pos::BookStorno(db_, sold->receipt.client_uuid));
  const struct {
    const char* shift;
    int64_t sum;
  } kCases[] = {{"eins", 2300}, {"zwei", -2000}, {"drei", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shift);
    auto sum = voucher::VoucherSalesInShift(db_, c.shift);
    ASSERT_TRUE(sum) << sum.error();
    EXPECT_EQ(*sum, c.sum);
  }
}

}  // namespace
}  // namespace wk
