// Line pricing, receipt numbers and the sale booking.
#include "sales/pos.h"

#include <gtest/gtest.h>

#include <limits>

#include "store/settings.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

using pos::TicketLine;
using test::SaleTest;

// Largest int64_t, used to push sums past their range: as an item price, a tip, a card payment and
// a number of points to redeem.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Options default to none, so Line("wasser", 4) is a line without options. Their order is kept,
// because the priced name lists them in the order sent.
TicketLine Line(const std::string& item, int64_t qty, std::vector<std::string> options = {}) {
  return {item, qty, std::move(options), 1};
}

// Menu shared by the pricing tests. Prices are in cents, and the amounts are picked so that option
// sums reach the limits: below zero for wasser, past int64_t for teuer.
class PricingTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("pizza", "Pizza", 450, 19, 7);
    // The trailing true makes size a required group, so a pizza line without gross or klein is
    // refused. The groups added without it may stay unchosen.
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 100);
    AddOption("klein", "size", "Klein", -50);
    AddGroup("extras", "pizza", "multi");
    AddOption("kaese", "extras", "Extra Käse", 80);
    AddOption("oliven", "extras", "Oliven", 60);
    AddItem("wasser", "Wasser", 200);
    AddGroup("w", "wasser", "single");
    // Worth more than the item itself: 200 - 300 = -100, which has to be priced as 0.
    AddOption("minus", "w", "Leitungswasser", -300);
    AddItem("salat", "Salat", 500);
    AddGroup("sg", "salat", "single");
    AddOption("dressing", "sg", "Dressing", 50);
    // The row stays in the menu and is only marked unavailable. Pricing must still accept it,
    // unlike an item id that has no row at all.
    Sql("UPDATE items SET available = 0 WHERE id = 'salat'");
    AddItem("teuer", "Teuer", kMax);
    AddGroup("tg", "teuer", "multi");
    // One cent on top of a price of kMax is enough to overflow the sum, which must end in an error
    // and not in a wrapped price.
    AddOption("mehr", "tg", "Mehr", 1);
  }
};

// The price is for one unit and includes the option deltas; quantity is returned beside it and not
// multiplied in. Two take-away pizzas with kaese and klein give 450 + 80 - 50 = 480 and qty 2. The
// second tax rate applies to take-away only where the item has one: pizza falls to 7, wasser stays
// at 19.
TEST_F(PricingTest, PricesLinesFromTheMenuWithTheirOptions) {
  const struct {
    const char* what;
    TicketLine line;
    bool dine_in;
    const char* name;
    int64_t price;
    int64_t qty;
    int64_t tax;
  } kCases[] = {
      {"options in the order sent", Line("pizza", 1, {"gross", "kaese"}), true,
       "Pizza (Groß, Extra Käse)", 630, 1, 19},
      {"negative delta, take-away rate", Line("pizza", 2, {"kaese", "klein"}), false,
       "Pizza (Extra Käse, Klein)", 480, 2, 7},
      {"several options of a multi group", Line("pizza", 3, {"gross", "kaese", "oliven"}), true,
       "Pizza (Groß, Extra Käse, Oliven)", 690, 3, 19},
      {"price floors at 0", Line("wasser", 1, {"minus"}), true, "Wasser (Leitungswasser)", 0, 1,
       19},
      {"take-away without own rate", Line("wasser", 4), false, "Wasser", 200, 4, 19},
      {"99 is the most", Line("wasser", 99), true, "Wasser", 200, 99, 19},
      {"quantity 0 counts as 1", Line("wasser", 0), true, "Wasser", 200, 1, 19},
      {"negative quantity counts as 1", Line("wasser", -3), true, "Wasser", 200, 1, 19},
      {"unavailable items are priced as usual", Line("salat", 1, {"dressing"}), true,
       "Salat (Dressing)", 550, 1, 19},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto p = pos::PriceTicketLine(db_, c.line, c.dine_in);
    // Must be an ASSERT: the checks below dereference p, which holds no line when pricing failed.
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->name, c.name);
    EXPECT_EQ(p->price_cents, c.price);
    EXPECT_EQ(p->qty, c.qty);
    EXPECT_EQ(p->tax_rate, c.tax);
    EXPECT_EQ(p->item_id, c.line.item_id);
  }
}

// A line is refused as a whole, never repaired. Choosing only kaese still leaves the required size
// open, and dressing exists but belongs to salat, so it gets the same message as an unknown
// option. The quantity message for 150 pizzas names "Pizza (Groß)", so the name with its options
// has to be built before that message is written.
TEST_F(PricingTest, RefusesLinesItCannotPriceAsSent) {
  const struct {
    TicketLine line;
    const char* message;
  } kCases[] = {
      {Line("pizza", 1), "Bitte erst alle Pflicht-Optionen für „Pizza“ wählen."},
      {Line("pizza", 1, {"kaese"}), "Bitte erst alle Pflicht-Optionen für „Pizza“ wählen."},
      {Line("pizza", 1, {"gross", "klein"}),
       "Aus dieser Gruppe darf nur eine Option gewählt werden."},
      {Line("pizza", 1, {"gross", "gross"}), "Eine Option wurde doppelt gewählt."},
      {Line("pizza", 1, {"gross", "dressing"}), "Gewählte Option passt nicht zum Artikel."},
      {Line("pizza", 1, {"gross", "gibtsnicht"}), "Gewählte Option passt nicht zum Artikel."},
      {Line("weg", 1), "Artikel „weg“ gibt es nicht mehr."},
      {Line("wasser", 100), "Menge von „Wasser“ ist zu groß (höchstens 99)."},
      {Line("pizza", 150, {"gross"}), "Menge von „Pizza (Groß)“ ist zu groß (höchstens 99)."},
      {Line("teuer", 1, {"mehr"}), "Der Betrag ist zu groß."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    auto p = pos::PriceTicketLine(db_, c.line, true);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.message);
  }
}

// An order line keeps its own copy of name, price and tax rate, so later menu edits don't alter
// what was sold. Two pizzas at 450 + 100 + 60 = 610 make the 1220 paid by card.
TEST_F(PricingTest, BookedLinesAreSnapshots) {
  ASSERT_TRUE(Book({Line("pizza", 2, {"gross", "oliven"})}, Paid({Card(1220)})));
  // Changes the item name, its price and an option name after the sale. A line that looked any of
  // these up in the menu would show the new values below.
  Sql("UPDATE items SET name = 'Pizza neu', price_cents = 1 WHERE id = 'pizza';"
      "UPDATE options SET name = 'XXL' WHERE id = 'gross'");
  EXPECT_EQ(
      Rows("SELECT name || ';' || price_cents || ';' || qty || ';' || tax_rate || ';' || item_id "
           "FROM order_items"),
      "Pizza (Groß, Oliven);610;2;19;pizza");
}

// ---- receipt numbers ----

class ReceiptNumberTest : public SaleTest {};

// The name is put in capitals, stripped to plain letters and digits and cut to six characters.
// "Straße 3" becomes STRASSE3 and then STRASS, since ß turns into SS; É, Ü and Ö are dropped, so
// "Café Süd" gives CAFSD. If nothing remains, or no name is set, the prefix is KASSE.
TEST_F(ReceiptNumberTest, PrefixComesFromTheRegisterName) {
  const struct {
    std::optional<std::string> register_name;
    const char* number;
  } kCases[] = {
      {"Kasse 1", "KASSE1-000001"},   {"Café Süd", "CAFSD-000001"},
      {"Straße 3", "STRASS-000001"},  {"Bar-Theke Nord", "BARTHE-000001"},
      {" -- !?", "KASSE-000001"},     {"Ölmühle", "LMHLE-000001"},
      {std::nullopt, "KASSE-000001"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    // Clears the stored prefix and counter as well as the name. A prefix left from the previous
    // case would be reused, and the number would go on from 2.
    Sql("DELETE FROM sync_meta");
    if (c.register_name) Meta("register_name", *c.register_name);
    auto n = pos::NextReceiptNo(db_);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, c.number);
    // Drawing the first number also stores the prefix, without dash or digits, next to the
    // counter. The counter holds the number last given out, not the next one.
    EXPECT_EQ(*db::MetaGet(db_, "receipt_prefix") + "-000001", c.number);
    EXPECT_EQ(db::MetaGet(db_, "receipt_counter"), "1");
  }
}

// The next number is the stored one plus one, so 41 gives 42. Text that is not entirely a number,
// such as "abc" or "41 " with its trailing space, starts again at 1, while a leading plus is
// accepted. Padding is a minimum width, six digits for receipts and four for training: 1234566
// leads to 1234567 with no digit cut off.
TEST_F(ReceiptNumberTest, CountersContinueFromWhatIsStored) {
  const struct {
    const char* key;
    std::optional<std::string> stored;
    const char* number;
    const char* stored_after;
  } kCases[] = {
      {"receipt_counter", "41", "KASSE1-000042", "42"},
      {"receipt_counter", "abc", "KASSE1-000001", "1"},
      {"receipt_counter", "41 ", "KASSE1-000001", "1"},
      {"receipt_counter", "+41", "KASSE1-000042", "42"},
      {"receipt_counter", "1234566", "KASSE1-1234567", "1234567"},
      {"receipt_counter", "-5", "KASSE1--000004", "-4"},
      {"training_counter", std::nullopt, "TRAIN-0001", "1"},
      {"training_counter", "11", "TRAIN-0012", "12"},
      {"training_counter", "12344", "TRAIN-12345", "12345"},
      {"training_counter", "", "TRAIN-0001", "1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.stored.value_or("<none>"));
    Sql("DELETE FROM sync_meta");
    // With a prefix already stored, the receipt cases don't depend on a register name, which the
    // line above has deleted.
    Meta("receipt_prefix", "KASSE1");
    if (c.stored) Meta(c.key, *c.stored);
    // The key under test also decides which of the two number functions is called, so a row needs
    // no separate flag.
    bool training = std::string(c.key) == "training_counter";
    auto n = training ? pos::NextTrainingNo(db_) : pos::NextReceiptNo(db_);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(*n, c.number);
    EXPECT_EQ(db::MetaGet(db_, c.key), c.stored_after);
  }
}

// The prefix is worked out from the register name once and then read back from storage. Renaming
// the register to "Terrasse" therefore keeps KASSE1, and the count runs on to 2.
TEST_F(ReceiptNumberTest, PrefixIsKeptAsStored) {
  Meta("register_name", "Kasse 1");
  EXPECT_EQ(*pos::NextReceiptNo(db_), "KASSE1-000001");
  Meta("register_name", "Terrasse");
  EXPECT_EQ(*pos::NextReceiptNo(db_), "KASSE1-000002");
  Meta("receipt_prefix", "");
  EXPECT_EQ(*pos::NextReceiptNo(db_), "-000003");
}

// The stored value is the largest int64_t, so adding one would overflow. The draw must fail and
// leave the counter as it was, not wrap round or restart at numbers already used.
TEST_F(ReceiptNumberTest, ACounterAtTheEndOfItsRangeIsRefused) {
  Meta("receipt_counter", "9223372036854775807");
  auto n = pos::NextReceiptNo(db_);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "Der Bonzähler kann nicht weiterzählen.");
  EXPECT_EQ(db::MetaGet(db_, "receipt_counter"), "9223372036854775807");
}

// Follows both number series through one run of sales. Training sales count on their own and leave
// no gap in the normal series, a refused sale gives its number back, and a cancellation takes the
// next number like a sale does.
TEST_F(ReceiptNumberTest, NumbersAcrossSalesTrainingCancellationsAndFailures) {
  AddItem("k", "Kaffee", 250);
  AddCustomer("kunde", "Anna", 0);
  Meta("register_name", "Kasse 1");
  // Returns the receipt number or the error text, so success and refusal can be checked with the
  // same one-line comparison.
  auto sale = [&](pos::OrderTerms terms) -> std::string {
    auto r = Book({Line("k", 1)}, terms);
    return r ? r->receipt_no : r.error();
  };
  EXPECT_EQ(sale(Paid({Cash(250)})), "KASSE1-000001");
  Meta("training_mode", "1");
  std::string training_sale = sale(Paid({Cash(250)}));
  EXPECT_EQ(training_sale, "TRAIN-0001");
  Meta("training_mode", "0");
  EXPECT_EQ(sale(Paid({Cash(250)})), "KASSE1-000002");

  // Refused after the number was drawn: the voucher is only looked at then.
  std::string before = Footprint();
  EXPECT_EQ(sale(Paid({Voucher(250, "GS-NICHT-DA00")})),
            "Gutschein nicht gefunden — bitte den Code prüfen.");
  pos::OrderTerms unknown_customer = Paid({Cash(250)});
  unknown_customer.customer = pos::CustomerUse{"fremd", 0};
  EXPECT_EQ(sale(unknown_customer), "Kunde nicht gefunden.");
  // The number drawn by the two refused sales must be rolled back with everything else. That is
  // why the next sale gets 000003 and not 000005.
  EXPECT_EQ(Footprint(), before);
  EXPECT_EQ(sale(Paid({Cash(250)})), "KASSE1-000003");

  // BookStorno finds the sale by its client_uuid, not by its receipt number, so the uuid is looked
  // up first.
  auto first = Rows("SELECT client_uuid FROM orders WHERE receipt_no = 'KASSE1-000001'");
  auto storno = pos::BookStorno(db_, first);
  ASSERT_TRUE(storno) << storno.error();
  EXPECT_EQ(storno->receipt_no, "KASSE1-000004");
  // A training receipt is cancelled with a training number, whatever the mode is now.
  auto train =
      pos::BookStorno(db_, Rows("SELECT client_uuid FROM orders WHERE receipt_no = 'TRAIN-0001'"));
  ASSERT_TRUE(train) << train.error();
  EXPECT_EQ(train->receipt_no, "TRAIN-0002");
  EXPECT_EQ(sale(Paid({Cash(250)})), "KASSE1-000005");
  // Zero means that no number occurs twice. Seven orders exist here: KASSE1 1 to 5, with 4 being
  // the cancellation, and TRAIN 1 and 2. A missing number would show as well, because
  // COUNT(DISTINCT ...) skips NULL while COUNT(*) does not.
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT receipt_no) - COUNT(*) FROM orders"), 0);
}

// ---- booking ----

class BookingTest : public SaleTest {
 protected:
  // Gives the booking tests two usable vouchers and a blocked one, each with its balance equal to
  // its initial value. Tests that loop over cases rely on this when they reset balance_cents to
  // initial_cents.
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("kaffee", "Kaffee", 250);
    AddItem("kuchen", "Kuchen", 350, 19, 7);
    AddVoucher("va", "GS-AAAA-AAAA", 500, 500);
    AddVoucher("vc", "GS-CCCC-CCCC", 1000, 1000);
    AddVoucher("vd", "GS-DDDD-DDDD", 1000, 1000, /*blocked=*/true);
    Meta("register_name", "Kasse 1");
  }
  // Kaffee twice and Kuchen once: 850 cents.
  std::vector<TicketLine> Ticket() { return {Line("kaffee", 2), Line("kuchen", 1)}; }
  // One entry per payment as seq:method:amount:given, with seq counting from 0 in the order sent.
  // It reads the whole table, so a test has to clear earlier sales first.
  std::string Payments() {
    return Rows(
        "SELECT seq || ':' || method || ':' || amount_cents || ':' || given_cents "
        "FROM payments ORDER BY order_uuid, seq");
  }
};

// The order's method is the shared one if all payments agree, otherwise "mixed", and a voucher
// payment of 0 still counts towards that. Payments are stored as sent even above the total: 900
// from GS-CCCC leaves 100, although the ticket costs 850. Voucher codes match without regard to
// case, spaces or dashes, whereas the method text is matched exactly, so "Card" is booked as cash.
TEST_F(BookingTest, SplitPayments) {
  const struct {
    const char* what;
    std::vector<pos::PaymentIn> payments;
    const char* method;
    int64_t cash_given;
    const char* rows;
    const char* balances;  // GS-AAAA, GS-CCCC
  } kCases[] = {
      {"cash with change", {Cash(850, 1000)}, "cash", 1000, "0:cash:850:1000", "500|1000"},
      {"card", {Card(850)}, "card", 0, "0:card:850:0", "500|1000"},
      {"cash and card",
       {Cash(300, 300), Card(550)},
       "mixed",
       300,
       "0:cash:300:300|1:card:550:0",
       "500|1000"},
      {"voucher and cash",
       {Voucher(500, "GS-AAAA-AAAA"), Cash(350, 400)},
       "mixed",
       400,
       "0:voucher:500:0|1:cash:350:400",
       "0|1000"},
      {"two vouchers",
       {Voucher(400, "GS-AAAA-AAAA"), Voucher(450, "gs cccc cccc")},
       "voucher",
       0,
       "0:voucher:400:0|1:voucher:450:0",
       "100|550"},
      {"one voucher twice",
       {Voucher(200, "GS-AAAA-AAAA"), Voucher(300, "GSAAAAAAAA"), Card(350)},
       "mixed",
       0,
       "0:voucher:200:0|1:voucher:300:0|2:card:350:0",
       "0|1000"},
      {"over-payment by card", {Card(1000)}, "card", 0, "0:card:1000:0", "500|1000"},
      {"over-payment by voucher",
       {Voucher(900, "GS-CCCC-CCCC")},
       "voucher",
       0,
       "0:voucher:900:0",
       "500|100"},
      {"other method texts are cash",
       {Cash(400), {"Cash", 200, 0, {}}, {"bar", 250, 0, {}}},
       "cash",
       0,
       "0:cash:400:0|1:cash:200:0|2:cash:250:0",
       "500|1000"},
      {"Card in capitals is cash", {{"Card", 850, 0, {}}}, "cash", 0, "0:cash:850:0", "500|1000"},
      {"negative cash handed over counts as 0",
       {Cash(850, -5)},
       "cash",
       0,
       "0:cash:850:0",
       "500|1000"},
      {"zero voucher payment redeems nothing",
       {Voucher(0, "GS-AAAA-AAAA"), Cash(850)},
       "mixed",
       0,
       "0:voucher:0:0|1:cash:850:0",
       "500|1000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The queries below have no order filter, so rows of the previous case would mix in. Vouchers
    // go back to their initial value together with their journal, or the balance check at the end
    // would fail.
    Sql("DELETE FROM orders; DELETE FROM payments; DELETE FROM order_items; DELETE FROM voucher_tx;"
        "UPDATE vouchers SET balance_cents = initial_cents");
    auto r = Book(Ticket(), Paid(c.payments));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->total_cents, 850);
    // Counts units, not lines: two Kaffee and one Kuchen.
    EXPECT_EQ(r->item_count, 3);
    EXPECT_EQ(Rows("SELECT payment_method FROM orders"), c.method);
    // What the customer handed over in cash, which may exceed the cash amount because of change.
    // Card and voucher payments add nothing to it.
    EXPECT_EQ(Int("SELECT cash_given_cents FROM orders"), c.cash_given);
    EXPECT_EQ(Payments(), c.rows);
    EXPECT_EQ(Rows("SELECT balance_cents FROM vouchers WHERE id IN ('va', 'vc') ORDER BY id"),
              c.balances);
    // Every balance change has its journal row, and the newest row tells the balance.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vouchers AS v WHERE v.balance_cents <> COALESCE("
                  "(SELECT balance_after FROM voucher_tx AS t WHERE t.voucher_id = v.id "
                  "ORDER BY t.id DESC LIMIT 1), v.initial_cents)"),
              0);
  }
}

// Cash handed over does not count as payment: 800 paid with 2000 given still leaves 0.50 € open. A
// negative amount is refused even if the sum covers the ticket, as -100 + 950 = 850 does. Paying
// 300 twice from GS-AAAA fails on the second go, which finds only 500 - 300 = 200 left, and the
// first redemption must then be undone.
TEST_F(BookingTest, RefusedPaymentsWriteNothing) {
  const struct {
    std::vector<pos::PaymentIn> payments;
    const char* message;
  } kCases[] = {
      {{}, "Keine Zahlung angegeben."},
      {{Cash(800, 2000)}, "Bon nicht vollständig bezahlt — es fehlen noch 0.50 €."},
      {{Cash(-100), Card(950)}, "Zahlbeträge dürfen nicht negativ sein."},
      {{Card(950), {"voucher", -1, 0, "GS-AAAA-AAAA"}}, "Zahlbeträge dürfen nicht negativ sein."},
      {{{"voucher", 850, 0, std::nullopt}}, "Gutschein-Zahlung ohne Gutschein-Code."},
      {{{"voucher", 850, 0, " \t "}}, "Gutschein-Zahlung ohne Gutschein-Code."},
      {{Voucher(500, "GS-XXXX-XXXX"), Cash(350)},
       "Gutschein nicht gefunden — bitte den Code prüfen."},
      {{Voucher(100, "--"), Cash(750)}, "Gutschein nicht gefunden — bitte den Code prüfen."},
      {{Voucher(600, "GS-AAAA-AAAA"), Cash(250)},
       "Das Guthaben reicht nicht — auf dem Gutschein sind noch 5.00 €."},
      {{Voucher(300, "GS-AAAA-AAAA"), Voucher(300, "GS-AAAA-AAAA"), Cash(250)},
       "Das Guthaben reicht nicht — auf dem Gutschein sind noch 2.00 €."},
      {{Voucher(100, "GS-DDDD-DDDD"), Cash(750)},
       "Dieser Gutschein wurde gesperrt oder entwertet."},
      {{Card(kMax), Cash(1)}, "Der Betrag ist zu groß."},
  };
  // Taken once before the loop, since no refused sale may change anything. Some refusals come
  // after the receipt number was drawn, so this covers the rollback as well as the early checks.
  std::string before = Footprint();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    auto r = Book(Ticket(), Paid(c.payments));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(Footprint(), before);
  }
}

// A method is off only when its switch is stored as "0"; a missing switch or "no" leaves it on.
// "Karte" is not a known method text and counts as cash, so the cash switch stops it. Vouchers
// have no switch here and pass with both others off.
TEST_F(BookingTest, PaymentMethodSwitches) {
  const struct {
    std::optional<std::string> pay_cash;
    std::optional<std::string> pay_card;
    pos::PaymentIn payment;
    const char* message;  // empty: booked
  } kCases[] = {
      {std::nullopt, std::nullopt, Cash(850), ""},
      {std::nullopt, std::nullopt, Card(850), ""},
      {std::nullopt, "0", Card(850), "Die Zahlart „Karte“ ist in den Einstellungen deaktiviert."},
      {"0", std::nullopt, Cash(850), "Die Zahlart „Bar“ ist in den Einstellungen deaktiviert."},
      {"0",
       std::nullopt,
       {"Karte", 850, 0, {}},
       "Die Zahlart „Bar“ ist in den Einstellungen deaktiviert."},
      {"0", "1", Card(850), ""},
      {"false", "no", Card(850), ""},
      {"0", "0", Voucher(850, "GS-CCCC-CCCC"), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pay_cash.value_or("-")) + "/" + c.pay_card.value_or("-") + " " +
                 c.payment.method);
    // Removes only the two switches, so that a missing value in the table really means not stored.
    // The other settings stay as they are.
    Sql("DELETE FROM sync_meta WHERE key IN ('pay_cash', 'pay_card'); UPDATE vouchers SET "
        "balance_cents = initial_cents");
    if (c.pay_cash) Meta("pay_cash", *c.pay_cash);
    if (c.pay_card) Meta("pay_card", *c.pay_card);
    auto r = Book(Ticket(), Paid({c.payment}));
    EXPECT_EQ(r ? "" : r.error(), c.message);
  }
}

// The total is 850 minus the discount plus the tip. The discount is held between 0 and the ticket
// value and a negative tip counts as 0: a discount of 2000 with a tip of 120 is stored as 850 and
// gives a total of 120.
TEST_F(BookingTest, DiscountsAndTips) {
  const struct {
    int64_t discount;
    int64_t tip;
    int64_t total;
    int64_t stored_discount;
    int64_t stored_tip;
  } kCases[] = {
      {100, 50, 800, 100, 50},    {0, 0, 850, 0, 0},   {-100, 0, 850, 0, 0},
      {2000, 120, 120, 850, 120}, {850, 0, 0, 850, 0}, {0, -30, 850, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.discount) + "/" + std::to_string(c.tip));
    Sql("DELETE FROM orders");
    // Pays exactly the expected total. A larger computed total would be refused as underpaid
    // before the comparisons are reached.
    pos::OrderTerms terms = Paid({Card(c.total)});
    terms.discount_cents = c.discount;
    terms.tip_cents = c.tip;
    auto r = Book(Ticket(), terms);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->total_cents, c.total);
    EXPECT_EQ(Int("SELECT total_cents FROM orders"), c.total);
    EXPECT_EQ(Int("SELECT discount_cents FROM orders"), c.stored_discount);
    EXPECT_EQ(Int("SELECT tip_cents FROM orders"), c.stored_tip);
  }
  // 850 + kMax does not fit, so the total itself overflows even though the payment alone is still
  // in range.
  pos::OrderTerms huge_tip = Paid({Card(kMax)});
  huge_tip.tip_cents = kMax;
  auto r = Book(Ticket(), huge_tip);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Der Betrag ist zu groß.");
}

// Shift and staff come from the stored settings, while table, customer and dine-in come from the
// terms. The customer is recorded although no points are redeemed.
TEST_F(BookingTest, OrderRowCarriesTheRegistersState) {
  Meta("current_shift", "schicht-1");
  Meta("current_staff", "Anna");
  AddCustomer("kunde", "Bernd", 0);
  pos::OrderTerms terms = Paid({Cash(850, 1000)});
  terms.dine_in = false;
  terms.table_label = "Tisch 4";
  terms.customer = pos::CustomerUse{"kunde", 0};
  auto r = Book(Ticket(), terms);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->client_uuid.size(), 36u);
  // Position 14 is the version digit of a UUID in its 36-character form; 4 stands for a random
  // one.
  EXPECT_EQ(r->client_uuid[14], '4');
  // In SQL, joining text with NULL gives NULL, so this comparison also fails if one of the joined
  // columns was left unset.
  EXPECT_EQ(
      Rows("SELECT receipt_no || ';' || dine_in || ';' || table_label || ';' || status || ';' || "
           "synced || ';' || training || ';' || shift_uuid || ';' || staff_name || ';' || "
           "customer_id || ';' || (storno_of IS NULL) FROM orders"),
      "KASSE1-000001;0;Tisch 4;paid;0;0;schicht-1;Anna;kunde;1");
  // The time must be stored in UTC with the offset written as +00:00. The star before it leaves
  // room for fractions of a second.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM orders WHERE sold_at GLOB "
                "'20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]*+00:00'"),
            1);
  // Take-away uses the item's own take-away rate where it has one.
  EXPECT_EQ(Rows("SELECT name || ':' || tax_rate FROM order_items ORDER BY id"),
            "Kaffee:19|Kuchen:7");
}

// Booking leaves out lines with quantity 0 or less before pricing, whereas PriceTicketLine on its
// own counts them as 1. Any other line that can't be priced refuses the whole ticket, even when
// the lines beside it are fine.
TEST_F(BookingTest, LinesAreNeverDroppedOrCut) {
  const struct {
    std::vector<TicketLine> lines;
    const char* message;
  } kCases[] = {
      {{Line("kaffee", 0), Line("kuchen", -2)}, "Der Bon ist leer."},
      {{}, "Der Bon ist leer."},
      {{Line("kaffee", 1), Line("weg", 1)}, "Artikel „weg“ gibt es nicht mehr."},
      {{Line("weg", 1)}, "Artikel „weg“ gibt es nicht mehr."},
      {{Line("kaffee", 100)}, "Menge von „Kaffee“ ist zu groß (höchstens 99)."},
  };
  std::string before = Footprint();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    // Far more than these tickets could cost, so a refusal can't be blamed on the payment.
    auto r = Book(c.lines, Paid({Card(100000)}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(Footprint(), before);
  }
  // Lines of quantity 0 or less are left out; the rest is booked as sent.
  auto r = Book({Line("kaffee", 0), Line("kuchen", 99)}, Paid({Card(34650)}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->item_count, 99);
  EXPECT_EQ(Rows("SELECT name || 'x' || qty FROM order_items"), "Kuchenx99");
}

// Calls InsertOrder directly, inside a transaction opened here, to get past the check that Book
// meets first. The core has its own guard with its own message.
TEST_F(BookingTest, TheCoreRefusesAnEmptyLineList) {
  auto tx = sql::Tx::BeginImmediate(db_);
  ASSERT_TRUE(tx);
  auto r = pos::InsertOrder(db_, {}, Paid({Cash(1)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Keine gültigen Artikel auf dem Bon.");
}

// Triggers make the inserts fail on purpose. An error on the order row gets a German lead-in
// before the database text, while an error on the item rows is passed on as it is. In both cases
// the sale must leave nothing behind, neither a drawn number nor a redeemed voucher.
TEST_F(BookingTest, AFailedOrderInsertIsNamedAndRolledBack) {
  Sql("CREATE TRIGGER no_orders BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
      "END");
  std::string before = Footprint();
  auto r = Book(Ticket(), Paid({Card(850)}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bon konnte nicht gebucht werden: gesperrt");
  EXPECT_EQ(Footprint(), before);
  // no_orders has to go first, so that the next failure can only come from the item rows.
  Sql("DROP TRIGGER no_orders;"
      "CREATE TRIGGER no_items BEFORE INSERT ON order_items BEGIN SELECT RAISE(ABORT, 'voll'); "
      "END");
  r = Book(Ticket(), Paid({Voucher(850, "GS-CCCC-CCCC")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "voll");
  EXPECT_EQ(Footprint(), before);
}

// A training sale is priced and stored like a normal one but takes nothing from vouchers or
// points. Its 150 points count as one full block worth 500, so 850 - 500 = 350 is due. The unknown
// voucher GS-GIBT-ESNI goes through because vouchers are not looked up. The order has no shift and
// is marked as synced from the start.
TEST_F(BookingTest, TrainingModeTouchesNoVoucherPointsOrNormalNumbers) {
  Meta("training_mode", "1");
  Meta("loyalty_enabled", "1");
  Meta("current_shift", "schicht-1");
  Meta("receipt_counter", "7");
  AddCustomer("kunde", "Anna", 300);
  pos::OrderTerms terms =
      Paid({Voucher(500, "GS-AAAA-AAAA"), Voucher(100, "GS-GIBT-ESNI"), Cash(0)});
  terms.customer =
      pos::CustomerUse{"kunde", 150};  // no whole hundred: only checked outside training
  std::string before = Footprint();
  auto r = Book(Ticket(), terms);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->receipt_no, "TRAIN-0001");
  EXPECT_EQ(r->total_cents, 350);
  EXPECT_EQ(
      Rows("SELECT training || ';' || synced || ';' || COALESCE(shift_uuid, 'NULL') || ';' || "
           "customer_id || ';' || discount_cents FROM orders"),
      "1;1;NULL;kunde;500");
  // Neither count can be negative, so a sum of 0 proves that both journals are empty.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM voucher_tx") + Int("SELECT COUNT(*) FROM loyalty_tx"), 0);
  EXPECT_EQ(Rows("SELECT balance_cents FROM vouchers WHERE id = 'va'"), "500");
  EXPECT_EQ(Int("SELECT loyalty_points FROM customers"), 300);
  EXPECT_EQ(db::MetaGet(db_, "receipt_counter"), "7");
  EXPECT_EQ(db::MetaGet(db_, "training_counter"), "1");
  // The training sale does write its order and counter, so the footprint has to differ. This also
  // shows that Footprint notices a booking.
  EXPECT_NE(Footprint(), before);

  // The checks before the booking still apply in training.
  terms.customer = pos::CustomerUse{"wer-auch-immer", 200};
  auto refused = Book(Ticket(), terms);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Der Punkte-Rabatt wäre größer als der Bon — weniger Blöcke einlösen.");
  Meta("loyalty_enabled", "0");
  terms.customer = pos::CustomerUse{"kunde", 100};
  refused = Book(Ticket(), terms);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Das Treueprogramm ist nicht eingeschaltet (Einstellungen → Betrieb & Bon).");
}

// A block of 100 points is worth 500 cents, and each full 100 cents of the total earn one point.
// Redeeming 100 gives 850 - 500 = 350 and 1000 - 100 + 3 = 903 points. Points and discount
// together may reach the ticket value but not pass it: 350 + 500 = 850 is booked, 351 + 500 is
// refused. kMax is no whole hundred, yet the size message wins, and its value in cents must not
// overflow on the way.
TEST_F(BookingTest, RedeemedPointsLowerTheTotal) {
  Meta("loyalty_enabled", "1");
  const struct {
    int64_t redeem;
    int64_t discount;
    const char* outcome;  // total;discount_cents;points after, or the message
  } kCases[] = {
      {0, 0, "850;0;1008"},
      {-50, 0, "850;0;1008"},
      {100, 0, "350;500;903"},
      {100, 350, "0;850;900"},
      {150, 0, "Punkte nur in vollen 100er-Blöcken einlösbar."},
      {200, 0, "Der Punkte-Rabatt wäre größer als der Bon — weniger Blöcke einlösen."},
      {100, 351, "Der Punkte-Rabatt wäre größer als der Bon — weniger Blöcke einlösen."},
      {kMax, 0, "Der Punkte-Rabatt wäre größer als der Bon — weniger Blöcke einlösen."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.redeem);
    // The customer is deleted and added again so that each case starts from 1000 points, without
    // what earlier cases earned or redeemed.
    Sql("DELETE FROM customers; DELETE FROM orders; DELETE FROM loyalty_tx");
    AddCustomer("kunde", "Anna", 1000);
    // Covers the full ticket. Where a discount lowers the total this is an over-payment, which is
    // accepted, so one payment fits all cases.
    pos::OrderTerms terms = Paid({Cash(850)});
    terms.discount_cents = c.discount;
    terms.customer = pos::CustomerUse{"kunde", c.redeem};
    auto r = Book(Ticket(), terms);
    std::string got = r ? std::to_string(r->total_cents) + ";" +
                              Rows("SELECT discount_cents FROM orders") + ";" +
                              Rows("SELECT loyalty_points FROM customers")
                        : r.error();
    EXPECT_EQ(got, c.outcome);
  }
}

}  // namespace
}  // namespace wk
