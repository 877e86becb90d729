// Receipts: loading a booked order, its text, the VAT table, the code page and the jobs.
#include "printing/receipt.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/text.h"
#include "printing/escpos.h"
#include "sales/pos.h"
#include "sales/voucher.h"
#include "support/hex.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

using receipt::ReceiptData;
using receipt::ReceiptItem;

using test::Hex;

class ReceiptTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("pizza", "Pizza", 900, 7);
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    AddItem("kaffee", "Kaffee", 250, 19);
    AddItem("wasser", "Wasser", 180, 19);
    AddCustomer("c1", "Max Muster", 340);
    AddVoucher("v1", "GS-ACDE-3467", 1000, 1000);
    Meta("venue_name", "Café Straße");
    Meta("biz_address", "Hauptstr. 1\r\n  12345 Berlin  \n\n");
    Meta("biz_tax_id", " 12/345/67890 ");
    Meta("location_name", "Mitte");
    Meta("register_name", "Kasse 1");
    Meta("receipt_header", "Willkommen!");
    Meta("current_staff", "Anna");
    Meta("loyalty_enabled", "1");
  }

  // The full sale: options, a discount, a tip, a voucher, loyalty points and a customer.
  std::string BookFullSale() {
    pos::OrderTerms terms = Paid({Voucher(1000, "GS-ACDE-3467"), Cash(1440)});
    terms.table_label = "Tisch 4";
    terms.discount_cents = 100;
    terms.tip_cents = 50;
    terms.customer = pos::CustomerUse{"c1", 100};
    auto sale =
        Book({{"pizza", 2, {"gross"}, 1}, {"kaffee", 1, {}, 1}, {"wasser", 3, {}, 1}}, terms);
    EXPECT_TRUE(sale) << sale.error();
    return sale ? FixTime(sale->client_uuid, "2026-03-05T14:07:09+00:00") : "";
  }

  std::string FixTime(const std::string& uuid, const std::string& sold_at) {
    auto stmt = sql::Stmt::Prepare(db_, "UPDATE orders SET sold_at = ?1 WHERE client_uuid = ?2");
    EXPECT_TRUE(stmt && stmt->Bind(1, sold_at).Bind(2, uuid).Run());
    return uuid;
  }

  ReceiptData Load(const std::string& uuid) {
    auto r = receipt::LoadReceiptOrder(db_, uuid);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : ReceiptData{};
  }
};

TEST_F(ReceiptTest, FullSaleOn80mmPaper) {
  const std::string uuid = BookFullSale();
  EXPECT_EQ(receipt::RenderReceipt(Load(uuid)), R"(               CAFÉ STRASSE
               Hauptstr. 1
               12345 Berlin
           St.-Nr. 12/345/67890
             Mitte · Kasse 1
               Willkommen!

Bon: KASSE1-000001        05.03.2026 14:07
Im Haus                            Tisch 4
Es bediente Sie                       Anna
Kunde                           Max Muster
------------------------------------------
2 x Pizza (Groß)                   22,00 A
      à 11,00
1 x Kaffee                          2,50 B
3 x Wasser                          5,40 B
      à 1,80
------------------------------------------
Zwischensumme                        29,90
Rabatt                               -6,00
Trinkgeld                             0,50
SUMME                            24,40 EUR
------------------------------------------
Gutschein                            10,00
Bar                                  14,40
Gutschein GS-ACDE-3467           Rest 0,00
Punkte eingelöst          -100 (Stand 240)
Treuepunkte                +23 (Stand 263)
------------------------------------------
St    Satz      Netto     Steuer    Brutto
A       7%      16,44       1,15     17,59
B      19%       5,30       1,01      6,31
------------------------------------------
      Vielen Dank für Ihren Besuch!
                Wenu Kasse

      !! KEIN STEUERLICHER BELEG !!
      TSE nicht aktiv - Testbetrieb
)");
}

TEST_F(ReceiptTest, FullSaleOn58mmPaper) {
  Meta("receipt_width", "58");
  const std::string uuid = BookFullSale();
  EXPECT_EQ(receipt::RenderReceipt(Load(uuid)), R"(          CAFÉ STRASSE
          Hauptstr. 1
          12345 Berlin
      St.-Nr. 12/345/67890
        Mitte · Kasse 1
          Willkommen!

Bon: KASSE1-000001
                05.03.2026 14:07
Im Haus                  Tisch 4
Es bediente Sie             Anna
Kunde                 Max Muster
--------------------------------
2 x Pizza (Groß)         22,00 A
      à 11,00
1 x Kaffee                2,50 B
3 x Wasser                5,40 B
      à 1,80
--------------------------------
Zwischensumme              29,90
Rabatt                     -6,00
Trinkgeld                   0,50
SUMME                  24,40 EUR
--------------------------------
Gutschein                  10,00
Bar                        14,40
Gutschein GS-ACDE-3467 Rest 0,00
Punkte eingelöst
                -100 (Stand 240)
Treuepunkte      +23 (Stand 263)
--------------------------------
St Satz   Netto  Steuer   Brutto
A    7%   16,44    1,15    17,59
B   19%    5,30    1,01     6,31
--------------------------------
 Vielen Dank für Ihren Besuch!
           Wenu Kasse

 !! KEIN STEUERLICHER BELEG !!
 TSE nicht aktiv - Testbetrieb
)");
}

// The cancellation shows the discount as the counterpart of the cancelled receipt's
// ("6,00" against "-6,00") and exactly the negated VAT rows of that receipt.
TEST_F(ReceiptTest, CancellationMirrorsTheCancelledReceipt) {
  const std::string sale = BookFullSale();
  Meta("current_staff", "Ben");
  auto storno = pos::BookStorno(db_, sale);
  ASSERT_TRUE(storno) << storno.error();
  FixTime(storno->client_uuid, "2026-03-05T15:30:00+00:00");
  const ReceiptData r = Load(storno->client_uuid);
  EXPECT_TRUE(r.is_storno);
  EXPECT_EQ(receipt::RenderReceipt(r), R"(               CAFÉ STRASSE
               Hauptstr. 1
               12345 Berlin
           St.-Nr. 12/345/67890
             Mitte · Kasse 1
               Willkommen!

              *** STORNO ***

Bon: KASSE1-000002        05.03.2026 15:30
Im Haus               Storno KASSE1-000001
Es bediente Sie                        Ben
Kunde                           Max Muster
------------------------------------------
2 x Pizza (Groß)                   22,00 A
      à 11,00
1 x Kaffee                          2,50 B
3 x Wasser                          5,40 B
      à 1,80
------------------------------------------
Zwischensumme                        29,90
Rabatt                                6,00
Trinkgeld                            -0,50
SUMME                           -24,40 EUR
------------------------------------------
Gutschein                           -10,00
Bar                                 -14,40
Gutschein GS-ACDE-3467      Guthaben 10,00
Punkte zurückgebucht      +100 (Stand 363)
Punkte zurückgebucht       -23 (Stand 340)
------------------------------------------
St    Satz      Netto     Steuer    Brutto
A       7%     -16,44      -1,15    -17,59
B      19%      -5,30      -1,01     -6,31
------------------------------------------
      Vielen Dank für Ihren Besuch!
                Wenu Kasse

      !! KEIN STEUERLICHER BELEG !!
      TSE nicht aktiv - Testbetrieb
)");

  // Each row is the negation of the cancelled receipt's row.
  const auto original = receipt::VatBreakdown(Load(sale));
  const auto mirrored = receipt::VatBreakdown(r);
  ASSERT_EQ(mirrored.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    SCOPED_TRACE(original[i].rate);
    EXPECT_EQ(mirrored[i].rate, original[i].rate);
    EXPECT_EQ(mirrored[i].net_cents, -original[i].net_cents);
    EXPECT_EQ(mirrored[i].tax_cents, -original[i].tax_cents);
    EXPECT_EQ(mirrored[i].gross_cents, -original[i].gross_cents);
  }
}

// Odd discounts round differently up and down; the cancellation's rows must still be the
// exact negation, also when its cancelled order is no longer there to read.
TEST_F(ReceiptTest, CancellationRowsWithoutTheCancelledOrderStillMirror) {
  ReceiptData r;
  r.is_storno = true;
  r.item_lines = {{"A", 1, 333, 7}, {"B", 1, 333, 19}, {"C", 1, 333, 0}};
  r.discount_cents = -101;  // as a cancellation stores a discount of 101
  ReceiptData sale = r;
  sale.is_storno = false;
  sale.discount_cents = 101;
  const auto original = receipt::VatBreakdown(sale);
  const auto mirrored = receipt::VatBreakdown(r);
  ASSERT_EQ(mirrored.size(), 3u);
  int64_t gross = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(mirrored[i].net_cents, -original[i].net_cents);
    EXPECT_EQ(mirrored[i].tax_cents, -original[i].tax_cents);
    EXPECT_EQ(mirrored[i].gross_cents, -original[i].gross_cents);
    gross += mirrored[i].gross_cents;
  }
  EXPECT_EQ(gross, -(999 - 101));
}

TEST_F(ReceiptTest, TrainingCancellationShowsBothBannersTrainingFirst) {
  Meta("training_mode", "1");
  auto sale = Book({{"kaffee", 1, {}, 1}}, Paid({Card(250)}));
  ASSERT_TRUE(sale) << sale.error();
  auto storno = pos::BookStorno(db_, sale->client_uuid);
  ASSERT_TRUE(storno) << storno.error();
  const std::string text = receipt::RenderReceipt(Load(storno->client_uuid));
  EXPECT_NE(text.find("\n\n     *** SCHULUNG - KEIN VERKAUF ***\n\n"
                      "              *** STORNO ***\n\nBon: TRAIN-0002"),
            std::string::npos)
      << text;
}

TEST_F(ReceiptTest, UnknownOrderIsNotFound) {
  auto r = receipt::LoadReceiptOrder(db_, "no-such-order");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bon nicht gefunden.");
  Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents) VALUES ('bad', X'41', "
      "'x', 0)");
  r = receipt::LoadReceiptOrder(db_, "bad");  // a receipt number that is not text
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Bon nicht gefunden.");
}

TEST_F(ReceiptTest, LoadingSkipsUnreadableRowsAndKeepsTheRest) {
  Sql("DELETE FROM sync_meta WHERE key IN ('venue_name', 'register_name')");
  Meta("receipt_width", "58 ");
  Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, dine_in, training, "
      "customer_id) VALUES ('o1', 'K-9', '2026-01-02T03:04:05+00:00', 100, 2, 1, 'gone')");
  Sql("INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate) VALUES "
      "('o1', 'Tee', 100, 1, 7), ('o1', 'Kaputt', 'viel', 1, 7), ('o1', 'Saft', 200, 2, 19)");
  Sql("INSERT INTO payments (order_uuid, seq, method, amount_cents) VALUES "
      "('o1', 2, 'card', 50), ('o1', 1, 'cash', 50), ('o1', 3, 'cash', X'00')");
  Sql("INSERT INTO voucher_tx (voucher_id, kind, balance_after, order_uuid, at) VALUES "
      "('v1', 'redeem', 500, 'o1', 'now'), ('missing', 'redeem', 1, 'o1', 'now')");
  Sql("INSERT INTO loyalty_tx (customer_id, kind, delta, points_after, order_uuid, at) VALUES "
      "('c1', 'earn', 1, 341, 'o1', 'now'), ('c1', 'earn', 1.5, 2, 'o1', 'now')");
  const ReceiptData r = Load("o1");
  EXPECT_EQ(r.venue_name, "Betrieb");
  EXPECT_EQ(r.register_name, "");
  EXPECT_EQ(r.paper_width_mm, 80);
  EXPECT_FALSE(r.dine_in);  // only exactly 1 is dine-in
  EXPECT_TRUE(r.training);
  EXPECT_FALSE(r.is_storno);
  EXPECT_FALSE(r.customer_name);  // the customer row is gone
  EXPECT_FALSE(r.table_label);
  ASSERT_EQ(r.item_lines.size(), 2u);
  EXPECT_EQ(r.item_lines[1].name, "Saft");
  ASSERT_EQ(r.payments.size(), 2u);
  EXPECT_EQ(r.payments[0].method, "cash");  // by seq
  ASSERT_EQ(r.voucher_lines.size(), 1u);    // a movement without its voucher is not shown
  EXPECT_EQ(r.voucher_lines[0].code, "GS-ACDE-3467");
  ASSERT_EQ(r.loyalty_lines.size(), 1u);
  EXPECT_EQ(r.loyalty_lines[0].points_after, 341);
}

TEST_F(ReceiptTest, VoucherSaleWithChange) {
  Meta("receipt_footer", "Danke!\n\n  Bis bald  ");
  auto sale = pos::SellVoucher(db_, 2500, {Cash(2500, 5000)});
  ASSERT_TRUE(sale) << sale.error();
  FixTime(sale->receipt.client_uuid, "2026-12-31T23:59:59.123456+00:00");
  std::string expected = R"(               CAFÉ STRASSE
               Hauptstr. 1
               12345 Berlin
           St.-Nr. 12/345/67890
             Mitte · Kasse 1
               Willkommen!

Bon: KASSE1-000001        31.12.2026 23:59
Im Haus                            Kasse 1
Es bediente Sie                       Anna
------------------------------------------
1 x Gutschein GS-HJKL-MNPR         25,00 C
------------------------------------------
SUMME                            25,00 EUR
------------------------------------------
Bar                                  25,00
Gegeben                              50,00
Rückgeld                             25,00
Gutschein GS-HJKL-MNPR      Guthaben 25,00
           Mehrzweck-Gutschein:
         USt. erst bei Einloesung
------------------------------------------
St    Satz      Netto     Steuer    Brutto
C       0%      25,00       0,00     25,00
------------------------------------------
                  Danke!
                 Bis bald

      !! KEIN STEUERLICHER BELEG !!
      TSE nicht aktiv - Testbetrieb
)";
  // The code is random; it has the placeholder's length, so the layout stays.
  for (size_t at; (at = expected.find("GS-HJKL-MNPR")) != std::string::npos;)
    expected.replace(at, 12, sale->code);
  EXPECT_EQ(receipt::RenderReceipt(Load(sale->receipt.client_uuid)), expected);
}

}  // namespace
}  // namespace wk

namespace wk {
namespace {

using receipt::ReceiptData;
using receipt::ReceiptItem;
using receipt::VatRow;

// The lines of a text, without their LF.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string Line(const ReceiptData& r, size_t index) {
  auto lines = Split(receipt::RenderReceipt(r));
  return index < lines.size() ? lines[index] : "<none>";
}

TEST(ReceiptTextTest, HeadBlockLines) {
  const struct {
    const char* name;
    const char* address;
    const char* tax_id;
    const char* location;
    const char* register_name;
    const char* header;
    const char* head;  // the lines before the receipt number line, each followed by "|"
  } kCases[] = {
      {"nothing set", "", "", "", "", "", "BETRIEB||"},
      {"blank settings texts", " \n \r\n", "  ", "", "", "\n\n", "BETRIEB||"},
      {"location only", "", "", "Mitte", "", "", "BETRIEB|Mitte||"},
      {"register only", "", "", "", "Kasse 2", "", "BETRIEB|Kasse 2||"},
      {"location texts are not trimmed", "", "", " Mitte", "Kasse ", "",
       "BETRIEB|Mitte · Kasse ||"},
      {"address and header lines trimmed", "  Weg 1 \r\nOrt", "", "", "", " Hallo ",
       "BETRIEB|Weg 1|Ort|Hallo||"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ReceiptData r;
    r.paper_width_mm = 58;
    r.biz_address = c.address;
    r.biz_tax_id = c.tax_id;
    r.location_name = c.location;
    r.register_name = c.register_name;
    r.receipt_header = c.header;
    // Centred lines are compared without their leading spaces.
    std::string got;
    for (const auto& line : Split(receipt::RenderReceipt(r))) {
      if (line.rfind("Bon: ", 0) == 0) break;
      const size_t first = line.find_first_not_of(' ');
      got += (first == std::string::npos ? "" : line.substr(first)) + "|";
    }
    EXPECT_EQ(got, c.head);
  }
}

TEST(ReceiptTextTest, NumberAndServiceLines) {
  const struct {
    const char* sold_at;
    bool dine_in;
    std::optional<std::string> table_label;
    const char* number_line;
    const char* service_line;
  } kCases[] = {
      {"2026-03-05T14:07:09+00:00", true, "Tisch 4", "Bon: K-1        05.03.2026 14:07",
       "Im Haus                  Tisch 4"},
      {"2026-12-31T23:59:59.123456+00:00", false, std::nullopt, "Bon: K-1        31.12.2026 23:59",
       "Außer Haus               Kasse 1"},
      {"2026-12-31", true, "", "Bon: K-1             31.12.2026 ",
       "Im Haus                         "},
      {"2026-12", true, std::nullopt, "Bon: K-1                        ",
       "Im Haus                  Kasse 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sold_at);
    ReceiptData r;
    r.paper_width_mm = 58;
    r.register_name = "Kasse 1";
    r.receipt_no = "K-1";
    r.sold_at = c.sold_at;
    r.dine_in = c.dine_in;
    r.table_label = c.table_label;
    // Venue, register, empty line, then the two lines.
    EXPECT_EQ(Line(r, 3), c.number_line);
    EXPECT_EQ(Line(r, 4), c.service_line);
  }
}

TEST(ReceiptTextTest, EmptyStaffAndCustomerNamesAddNoLine) {
  ReceiptData r;
  r.staff_name = "";
  r.customer_name = "";
  EXPECT_EQ(Line(r, 4), std::string(42, '-'));
}

TEST(ReceiptTextTest, PaymentsGivenAndChange) {
  const struct {
    const char* name;
    std::vector<receipt::ReceiptPayment> payments;
    std::vector<std::string> lines;
  } kCases[] = {
      {"cash with change",
       {{"cash", 1250, 2000}},
       {"Bar  12,50", "Gegeben  20,00", "Rückgeld  7,50"}},
      {"card without given", {{"card", 1250, 0}}, {"Karte  12,50"}},
      {"given exactly the amount", {{"cash", 1250, 1250}}, {"Bar  12,50", "Gegeben  12,50"}},
      {"other methods count as cash",
       {{"Bar", 100, 0}, {"voucher", 200, 0}},
       {"Bar  1,00", "Gutschein  2,00"}},
      {"negative given writes nothing", {{"cash", -100, -500}}, {"Bar  -1,00"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ReceiptData r;
    r.payments = c.payments;
    const std::string text = receipt::RenderReceipt(r);
    // The block between the "SUMME" rule and the next rule.
    auto lines = Split(text);
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("SUMME", 0) != 0) ++at;
    std::vector<std::string> got;
    for (at += 2; at < lines.size() && lines[at][0] != '-'; ++at) {
      const std::string& l = lines[at];
      size_t gap = l.find("  ");
      size_t right = l.find_first_not_of(' ', gap);
      got.push_back(l.substr(0, gap) + "  " + l.substr(right));
      EXPECT_EQ(CharCount(l), 42u) << l;
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ReceiptTextTest, DiscountAndTipLinesOnlyWhenSet) {
  ReceiptData r;
  r.item_lines = {{"Kaffee", 3, 250, 19}};
  r.total_cents = 750;
  std::string text = receipt::RenderReceipt(r);
  EXPECT_EQ(text.find("Zwischensumme"), std::string::npos);
  EXPECT_NE(text.find("3 x Kaffee                          7,50 B\n      à 2,50\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nSUMME                             7,50 EUR\n"), std::string::npos) << text;

  r.tip_cents = 100;
  text = receipt::RenderReceipt(r);
  EXPECT_NE(text.find("\nZwischensumme                         7,50\nTrinkgeld"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Rabatt"), std::string::npos);
}

TEST(ReceiptTextTest, VoucherAndLoyaltyLines) {
  ReceiptData r;
  r.voucher_lines = {{"redeem", "GS-A", 500}, {"void", "GS-B", 0}, {"storno", "GS-C", 700}};
  r.loyalty_lines = {{"earn", 12, 340}, {"redeem", -100, 240}, {"earn", 0, 240}};
  const std::string text = receipt::RenderReceipt(r);
  for (const char* line : {"\nGutschein GS-A                   Rest 5,00\n",
                           "\nGutschein GS-B                   entwertet\n",
                           "\nGutschein GS-C               Guthaben 7,00\n",
                           "\nTreuepunkte                +12 (Stand 340)\n",
                           "\nPunkte eingelöst          -100 (Stand 240)\n",
                           "\nTreuepunkte                 +0 (Stand 240)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  EXPECT_EQ(text.find("Mehrzweck"), std::string::npos);  // no voucher sold here
}

TEST(VatBreakdownTest, SpreadsTheDiscountAndRounds) {
  const struct {
    const char* name;
    std::vector<ReceiptItem> lines;
    int64_t discount;
    std::vector<VatRow> rows;
  } kCases[] = {
      {"worked example",
       {{"a", 2, 350, 7}, {"b", 1, 500, 19}},
       120,
       {{7, 589, 41, 630, 'A'}, {19, 378, 72, 450, 'B'}}},
      {"no lines", {}, 100, {}},
      {"single rate takes the whole discount",
       {{"a", 1, 100, 19}},
       300,
       {{19, -168, -32, -200, 'B'}}},
      {"shares truncate, the last takes the rest",
       {{"a", 1, 100, 0}, {"b", 1, 100, 7}, {"c", 1, 100, 19}},
       100,
       {{0, 67, 0, 67, 'C'}, {7, 63, 4, 67, 'A'}, {19, 55, 11, 66, 'B'}}},
      {"goods total 0: only the last rate takes the discount",
       {{"a", 1, 0, 7}, {"b", 1, 0, 19}},
       50,
       {{7, 0, 0, 0, 'A'}, {19, -42, -8, -50, 'B'}}},
      {"a negative discount raises the gross",
       {{"a", 1, 100, 7}, {"b", 1, 300, 19}},
       -100,
       {{7, 117, 8, 125, 'A'}, {19, 315, 60, 375, 'B'}}},
      {"same rate on several lines is one row",
       {{"a", 1, 107, 7}, {"b", 2, 107, 7}},
       0,
       {{7, 300, 21, 321, 'A'}}},
      {"one cent at 19 %", {{"a", 1, 1, 19}}, 0, {{19, 1, 0, 1, 'B'}}},
      {"half a cent rounds away from zero", {{"a", 1, 3, 100}}, 0, {{100, 2, 1, 3, 'C'}}},
      {"negative half rounds away from zero", {{"a", 1, -3, 100}}, 0, {{100, -2, -1, -3, 'C'}}},
      {"other rates are C", {{"a", 1, 110, 10}}, 0, {{10, 100, 10, 110, 'C'}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto rows = receipt::VatBreakdown(c.lines, c.discount);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].rate, c.rows[i].rate);
      EXPECT_EQ(rows[i].net_cents, c.rows[i].net_cents);
      EXPECT_EQ(rows[i].tax_cents, c.rows[i].tax_cents);
      EXPECT_EQ(rows[i].gross_cents, c.rows[i].gross_cents);
      EXPECT_EQ(rows[i].letter, c.rows[i].letter);
    }
  }
}

TEST(VatBreakdownTest, ExtremeValuesSaturateInsteadOfOverflowing) {
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  auto rows = receipt::VatBreakdown({{"a", kMax, kMax, 19}, {"b", 2, kMax, 7}}, kMax);
  ASSERT_EQ(rows.size(), 2u);
  rows = receipt::VatBreakdown({{"a", 1, 100, -100}}, 0);  // divides by zero
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].net_cents, kMax);
}

TEST(VatBreakdownTest, TableLayoutPerPaperWidth) {
  const std::vector<VatRow> rows = {{7, 589, 41, 630, 'A'}, {19, 378, 72, 450, 'B'}};
  EXPECT_EQ(receipt::VatTable(rows, 58),
            "St Satz   Netto  Steuer   Brutto\n"
            "A    7%    5,89    0,41     6,30\n"
            "B   19%    3,78    0,72     4,50\n");
  EXPECT_EQ(receipt::VatTable(rows, 80),
            "St    Satz      Netto     Steuer    Brutto\n"
            "A       7%       5,89       0,41      6,30\n"
            "B      19%       3,78       0,72      4,50\n");
  // A value longer than its column widens the line instead of being cut.
  EXPECT_EQ(receipt::VatTable({{19, 123456789, 0, 123456789, 'B'}}, 58),
            "St Satz   Netto  Steuer   Brutto\n"
            "B   19%1234567,89    0,001234567,89\n");
  EXPECT_EQ(receipt::VatTable({}, 58), "St Satz   Netto  Steuer   Brutto\n");
}

TEST(CodePageTest, OneByteForEveryCharacter) {
  const struct {
    std::string text;
    std::string bytes;
  } kCases[] = {
      {"Abc 123 ~", "Abc 123 ~"},
      {"ÄÖÜäöüß", "\x8E\x99\x9A\x84\x94\x81\xE1"},
      {"Mitte · Kasse", "Mitte - Kasse"},
      {"5 €", "5 E"},
      // Every character that code page 437 holds prints as its byte.
      {"Café à É ñ ç", "Caf\x82 \x85 \x90 \xA4 \x87"},
      {"Ñ Ç å ø", "\xA5 \x80 \x86 ?"},
      {"─│┼ ╔═╗ █", "\xC4\xB3\xC5 \xC9\xCD\xBB \xDB"},
      {"α Σ Ω µ", "\xE0 \xE4 \xEA \xE6"},
      {"° ± ½ £ ¥ ∙", "\xF8 \xF1 \xAB \x9C \x9D \xF9"},
      {"a\u00A0b",
       "a\xFF"
       "b"},
      // Not in the code page: CJK, emoji, Œ, the C1 controls.
      {"中 ☕ 😀 Œ", "? ? ? ?"},
      {"\u0085\u009B", "??"},
      {"Tab\there\nnext", "Tab\there\nnext"},
      // Control characters from outside texts never reach the printer as commands.
      {std::string("\x1B\x70\x00\x19 drawer", 11), "?p?? drawer"},
      {"\x1D\x56\x42 cut\r", "?VB cut?"},
      {"\x7F\x01\x1F", "???"},
      // Malformed UTF-8: one "?" per lead byte, stray continuation bytes count for none.
      {"a\xC3(b\x80z\xF0\x9F", "a?(bz?"},
      {"\xED\xA0\x80", "?"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    EXPECT_EQ(Hex(escpos::ToCodePage(c.text)), Hex(c.bytes));
  }
}

// Over the whole Basic Multilingual Plane: one byte per character, never a control byte
// but LF and TAB, and each upper byte stands for exactly one character (0xFA for none:
// the middle dot prints "-").
TEST(CodePageTest, UpperHalfIsOneCharacterPerByteAndNoControlIsProduced) {
  auto utf8 = [](char32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
  };
  int users[256] = {};
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string out = escpos::ToCodePage(utf8(c));
    ASSERT_EQ(out.size(), 1u) << std::hex << static_cast<uint32_t>(c);
    auto b = static_cast<unsigned char>(out[0]);
    if (c != U'\n' && c != U'\t') {
      EXPECT_FALSE(b < 0x20 || b == 0x7F) << std::hex << static_cast<uint32_t>(c);
    }
    ++users[b];
  }
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(users[b], b == 0xFA ? 0 : 1) << std::hex << b;
}

TEST(CodePageTest, ByteCountMatchesTheLineWidthCount) {
  for (std::string_view text : {"Straße · 5 €", "a\xC3(b\x80z", "😀x\x1B", "\xF0\x9F"}) {
    SCOPED_TRACE(Hex(text));
    EXPECT_EQ(escpos::ToCodePage(text).size(), CharCount(text));
  }
}

ReceiptData SmallReceipt(int paper_width_mm) {
  ReceiptData r;
  r.venue_name = "Café Straße";
  r.paper_width_mm = paper_width_mm;
  r.receipt_no = "K-1";
  r.sold_at = "2026-03-05T14:07:09+00:00";
  r.dine_in = true;
  r.table_label = "Tür";
  r.item_lines = {{"Käse", 1, 450, 7}};
  r.payments = {{"cash", 450, 0}};
  r.total_cents = 450;
  return r;
}

TEST(EscposTest, ReceiptJobs) {
  const std::string logo =
      std::string("\x1B\x61\x01\x1D\x76\x30\x00\x01\x00\x01\x00\x80\x1B\x61\x00\n", 16);
  const std::string head = std::string("\x1B\x40\x1B\x74\x00", 5);
  const std::string venue = std::string("\x1B\x61\x01\x1D\x21\x11", 6) + "CAF\x90 STRASSE\n" +
                            std::string("\x1D\x21\x00\x1B\x61\x00", 6);
  const std::string body58 =
      "\n"
      "Bon: K-1        05.03.2026 14:07\n"
      "Im Haus                      T\x81r\n"
      "--------------------------------\n"
      "1 x K\x84se                  4,50 A\n"
      "--------------------------------\n"
      "SUMME                   4,50 EUR\n"
      "--------------------------------\n"
      "Bar                         4,50\n"
      "--------------------------------\n"
      "St Satz   Netto  Steuer   Brutto\n"
      "A    7%    4,21    0,29     4,50\n"
      "--------------------------------\n"
      " Vielen Dank f\x81r Ihren Besuch!\n"
      "           Wenu Kasse\n"
      "\n"
      " !! KEIN STEUERLICHER BELEG !!\n"
      " TSE nicht aktiv - Testbetrieb";
  const std::string body80 =
      "\n"
      "Bon: K-1                  05.03.2026 14:07\n"
      "Im Haus                                T\x81r\n"
      "------------------------------------------\n"
      "1 x K\x84se                            4,50 A\n"
      "------------------------------------------\n"
      "SUMME                             4,50 EUR\n"
      "------------------------------------------\n"
      "Bar                                   4,50\n"
      "------------------------------------------\n"
      "St    Satz      Netto     Steuer    Brutto\n"
      "A       7%       4,21       0,29      4,50\n"
      "------------------------------------------\n"
      "      Vielen Dank f\x81r Ihren Besuch!\n"
      "                Wenu Kasse\n"
      "\n"
      "      !! KEIN STEUERLICHER BELEG !!\n"
      "      TSE nicht aktiv - Testbetrieb";
  const std::string cut = std::string("\n\n\n\n\x1D\x56\x42\x00", 8);
  const std::string pulse = std::string("\x1B\x70\x00\x19\xFA", 5);
  const struct {
    int width;
    std::string logo;
    bool pulse;
    std::string job;
  } kCases[] = {
      {58, logo, false, head + logo + venue + body58 + cut},
      {58, logo, true, head + logo + venue + body58 + cut + pulse},
      {80, logo, true, head + logo + venue + body80 + cut + pulse},
      {80, "", false, head + venue + body80 + cut},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " mm, pulse " << c.pulse << ", logo " << !c.logo.empty());
    EXPECT_EQ(Hex(receipt::EscposReceipt(SmallReceipt(c.width), c.logo, c.pulse)), Hex(c.job));
  }
}

// The receipt's own unit-price line of a quantity prints its "à", not "?".
TEST(EscposTest, QuantityLinePrintsTheAGrave) {
  ReceiptData r = SmallReceipt(58);
  r.item_lines = {{"Tee", 2, 225, 7}};
  r.total_cents = 450;
  const std::string job = receipt::EscposReceipt(r, "", false);
  EXPECT_NE(job.find("\n      \x85 2,25\n"), std::string::npos) << Hex(job);
}

TEST(EscposTest, DocumentFrame) {
  EXPECT_EQ(Hex(escpos::DocumentJob("", false)), "1B 40 1B 74 00 1B 61 00 0A 0A 0A 0A 1D 56 42 00");
  EXPECT_EQ(Hex(escpos::DocumentJob("Z\xC3\xA4\n\x1B", true)),
            "1B 40 1B 74 00 1B 61 00 5A 84 0A 3F 0A 0A 0A 0A 1D 56 42 00 1B 70 00 19 FA");
}

// Rows are padded to whole bytes, the leftmost dot in the high bit, and both sizes go out
// low byte first, also beyond 255.
TEST(EscposTest, RasterPacksRowsAndSizes) {
  escpos::Bitmap small{9, 2, std::vector<bool>(18, false)};
  for (size_t i : {0u, 7u, 8u, 10u}) small.dots[i] = true;  // row 0: 1000 0001 1; row 1: .1
  EXPECT_EQ(Hex(escpos::CenteredRaster(small)),
            "1B 61 01 1D 76 30 00 02 00 02 00 81 80 40 00 1B 61 00 0A");

  escpos::Bitmap tall{2049, 300, std::vector<bool>(2049 * 300, true)};
  const std::string raster = escpos::CenteredRaster(tall);
  EXPECT_EQ(Hex(raster.substr(0, 11)), "1B 61 01 1D 76 30 00 01 01 2C 01");
  ASSERT_EQ(raster.size(), 11u + 257u * 300u + 4u);
  EXPECT_EQ(Hex(raster.substr(11 + 255, 3)), "FF 80 FF");  // a row's last byte holds one dot
}

TEST(EscposTest, TestPage) {
  const std::string frame_head = std::string("\x1B\x40\x1B\x74\x00\x1B\x61\x01\x1D\x21\x11", 11) +
                                 "WENU KASSE\n" + std::string("\x1D\x21\x00\x1B\x61\x00", 6);
  const std::string cut = std::string("\n\n\n\n\x1D\x56\x42\x00", 8);
  EXPECT_EQ(Hex(receipt::BuildTestPage("Café", "Kasse 1", 58, false)),
            Hex(frame_head +
                "           TESTDRUCK\n"
                "\n"
                "Betrieb:                    Caf\x82\n"
                "Kasse:                   Kasse 1\n"
                "Papier:                    58 mm\n"
                "--------------------------------\n"
                "Umlaute:  \x84 \x94 \x81 \x8E \x99 \x9A \xE1\n"
                "Ziffern:  0123456789\n"
                "Beispielpreis          12,34 EUR\n"
                "--------------------------------\n"
                "  Wenn Sie das lesen koennen,\n"
                "    ist der Drucker richtig\n"
                "         eingerichtet.\n"
                "\n" +
                cut));
  EXPECT_EQ(Hex(receipt::BuildTestPage("", "", 80, true)),
            Hex(frame_head +
                "                TESTDRUCK\n"
                "\n"
                "Betrieb:                                  \n"
                "Kasse:                                    \n"
                "Papier:                              80 mm\n"
                "------------------------------------------\n"
                "Umlaute:  \x84 \x94 \x81 \x8E \x99 \x9A \xE1\n"
                "Ziffern:  0123456789\n"
                "Beispielpreis                    12,34 EUR\n"
                "------------------------------------------\n"
                "       Wenn Sie das lesen koennen,\n"
                "         ist der Drucker richtig\n"
                "              eingerichtet.\n"
                "\n"
                "          Die Kassenlade sollte\n"
                "        jetzt aufgesprungen sein.\n" +
                cut + std::string("\x1B\x70\x00\x19\xFA", 5)));
}

}  // namespace
}  // namespace wk
