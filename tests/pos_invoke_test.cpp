// The sales commands as the front end meets them: through a real wk-invoke process.
#include <gtest/gtest.h>

#include <regex>

#include "support/answers.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Random ids and times become placeholders, so whole answer lines can be compared.
std::string Masked(const std::string& line) {
  // Static, so the pattern is compiled once and reused by later calls. It runs on text already
  // masked for ids and times, and it matches capitals and digits only: a code echoed back in lower
  // case would stay visible and fail the comparison.
  static const std::regex kCode("GS-[A-Z0-9]{4}-[A-Z0-9]{4}");
  return std::regex_replace(test::MaskIdsAndTimes(line), kCode, "<code>");
}

// The value of a string key in an answer line.
std::string Field(const std::string& line, const std::string& key) {
  // With exceptions turned off, a line that isn't JSON gives a discarded value instead of a throw.
  // That line and an {"err":...} answer both end as "", so the caller has to check for an empty
  // result.
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.contains("ok")) return "";
  const auto& ok = j["ok"];
  // The object test comes first because ok can also be null or a plain string, as void_voucher and
  // save_customer answer. A key directly under ok wins over one in the nested receipt.
  if (ok.is_object() && ok.contains(key)) return ok[key].get<std::string>();
  // Selling a voucher wraps the receipt one level deeper, next to the code, so receipt keys are
  // looked up there as well.
  if (ok.is_object() && ok.contains("receipt")) return ok["receipt"][key].get<std::string>();
  return "";
}

// Gives each test a fresh menu with one plain item and one that can't be sold without a choice.
// Kaffee costs 250. Pizza costs 900 and needs an option from its size group, and with "gross" it
// comes to 900 + 200 = 1100. The totals expected in the tests rest on these prices.
class PosInvokeTest : public test::SaleTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first because the helpers below write into the database it
    // prepares.
    SaleTest::SetUp();
    AddItem("kaffee", "Kaffee", 250);
    AddItem("pizza", "Pizza", 900);
    // The last argument makes the choice mandatory, which is why a pizza without option_ids is
    // refused in BookOrderAnswers. The group has to name an existing item, and the option after it
    // an existing group.
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    // Receipt numbers take their prefix from this name, in capitals and without the space: "Kasse
    // 1" gives KASSE1-000001.
    Meta("register_name", "Kasse 1");
  }
};

// Pins the exact error text for arguments of the wrong shape, which are turned down before any
// sale logic runs. Arguments are read in a fixed order, lines, payments, dineIn and then the
// optional ones, and reading stops at the first fault.
TEST_F(PosInvokeTest, BookOrderArgumentsAreReadAsTheBridgeReadsThem) {
  // The process works on the fixture's directory, so rows the test writes are seen by the
  // commands, and rows the commands write can be read back with Rows and Int.
  test::InvokeProcess wk(dir_.path());
  // This fragment and the next fit together as a payable sale, 2 x 250 = 500, so a case built from
  // them fails for the one fault it adds and not for a wrong sum.
  const std::string pay = R"("payments":[{"method":"cash","amount_cents":500}])";
  const std::string lines = R"("lines":[{"item_id":"kaffee","qty":2}])";
  const struct {
    std::string args;
    std::string answer;
  } kCases[] = {
      {"{" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: command book_order missing required key lines"})"},
      {R"({"lines":null,)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: null, expected a sequence"})"},
      {R"({"lines":{"item_id":"kaffee"},)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: map, expected a sequence"})"},
      {R"({"lines":["kaffee"],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: string \"kaffee\", expected struct TicketLine"})"},
      {R"({"lines":[{"item_id":"kaffee"}],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: missing field `qty`"})"},
      {R"({"lines":[{"item_id":"kaffee","qty":2.0}],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: floating point `2.0`, expected i64"})"},
      {R"({"lines":[{"item_id":"kaffee","qty":2,"option_ids":null}],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: null, expected a sequence"})"},
      {R"({"lines":[{"item_id":"kaffee","qty":2,"option_ids":[1]}],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: integer `1`, expected a string"})"},
      {R"({"lines":[["kaffee"]],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid length 1, expected struct TicketLine with 4 elements"})"},
      {R"({"lines":[["kaffee",1,[],1,0]],)" + pay + R"(,"dineIn":true})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid length 5, expected fewer elements in array"})"},
      {"{" + lines + R"(,"dineIn":true})",
       R"({"err":"invalid args `payments` for command `book_order`: command book_order missing required key payments"})"},
      {"{" + lines +
           R"(,"payments":[{"method":"cash","amount_cents":500,"given_cents":null}],"dineIn":true})",
       R"({"err":"invalid args `payments` for command `book_order`: invalid type: null, expected i64"})"},
      {"{" + lines + R"(,"payments":[{"amount_cents":500}],"dineIn":true})",
       R"({"err":"invalid args `payments` for command `book_order`: missing field `method`"})"},
      {"{" + lines + R"(,"payments":[["cash"]],"dineIn":true})",
       R"({"err":"invalid args `payments` for command `book_order`: invalid length 1, expected struct PaymentIn with 4 elements"})"},
      {"{" + lines +
           R"(,"payments":[{"method":"cash","amount_cents":9223372036854775808}],"dineIn":true})",
       R"({"err":"invalid args `payments` for command `book_order`: invalid value: integer `9223372036854775808`, expected i64"})"},
      {"{" + lines + "," + pay + "}",
       R"({"err":"invalid args `dineIn` for command `book_order`: command book_order missing required key dineIn"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":1})",
       R"({"err":"invalid args `dineIn` for command `book_order`: invalid type: integer `1`, expected a boolean"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":true,"tableLabel":5})",
       R"({"err":"invalid args `tableLabel` for command `book_order`: invalid type: integer `5`, expected a string"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":true,"discountCents":"5"})",
       R"({"err":"invalid args `discountCents` for command `book_order`: invalid type: string \"5\", expected i64"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":true,"customer":"k1"})",
       R"({"err":"invalid args `customer` for command `book_order`: invalid type: string \"k1\", expected struct CustomerUse"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":true,"customer":{}})",
       R"({"err":"invalid args `customer` for command `book_order`: missing field `id`"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":true,"customer":[]})",
       R"({"err":"invalid args `customer` for command `book_order`: invalid length 0, expected struct CustomerUse with 2 elements"})"},
      {"{" + lines + "," + pay + R"(,"dineIn":true,"customer":{"id":"k1","redeem_points":null}})",
       R"({"err":"invalid args `customer` for command `book_order`: invalid type: null, expected i64"})"},
      // Several faults: only the first argument in reading order is reported.
      {R"({"lines":7,"payments":7,"dineIn":7})",
       R"({"err":"invalid args `lines` for command `book_order`: invalid type: integer `7`, expected a sequence"})"},
  };
  // One process answers all the cases in turn, so a rejected call must also leave it able to read
  // the next one.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(wk.Cmd("book_order", c.args), c.answer);
  }
  // The zero counts show that none of the rejected calls booked anything, not even those whose
  // fault sat in a late argument such as customer.
  EXPECT_EQ(wk.Cmd("pos_state"),
            R"({"ok":{"pending":0,"today_count":0,"today_revenue_cents":0,"recent":[]}})");
}

// Runs well-formed calls into the sale rules. The accepted sales stand first and their order
// matters, because receipt numbers count up from 000001 across the cases. The refused ones are
// built so that a single rule fails: 120 x 250 = 30000 is paid in full and breaks only the
// quantity limit, and payments of -250 and 500 add up to the right 250 but contain a negative
// amount.
TEST_F(PosInvokeTest, BookOrderAnswers) {
  test::InvokeProcess wk(dir_.path());
  // Worked totals: the second sale is 250 + 1100 = 1350, whatever price the till sent; the third
  // is 250 - 30 discount + 100 tip = 320. In the underpaid case 3 x 250 = 750 is due and 400 is
  // paid, so 3.50 is missing; the 1000 handed over doesn't count as payment. The last case shows
  // that the array form of a customer may leave out its optional second element.
  const struct {
    std::string args;
    std::string answer;
  } kCases[] = {
      {R"({"lines":[{"item_id":"kaffee","qty":2}],"payments":[{"method":"cash","amount_cents":500}],"dineIn":true})",
       R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000001","total_cents":500,"item_count":2}})"},
      // Array forms, nulls for the optional arguments, and a price the till sent, which has no
      // effect.
      {R"({"lines":[["kaffee",1],{"item_id":"pizza","qty":1,"option_ids":["gross"],"course":2,"price_cents":1}],)"
       R"("payments":[["card",1350],["cash",0,500,null]],"dineIn":false,"tableLabel":null,"discountCents":null,)"
       R"("tipCents":null,"customer":null,"stray":true})",
       R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000002","total_cents":1350,"item_count":2}})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1}],"payments":[{"method":"card","amount_cents":320}],"dineIn":true,)"
       R"("tableLabel":"Tisch 2","discountCents":30,"tipCents":100})",
       R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000003","total_cents":320,"item_count":1}})"},
      {R"({"lines":[{"item_id":"kaffee","qty":-1}],"payments":[],"dineIn":true})",
       R"({"err":"Der Bon ist leer."})"},
      {R"({"lines":[{"item_id":"pizza","qty":1}],"payments":[],"dineIn":true})",
       R"({"err":"Bitte erst alle Pflicht-Optionen für „Pizza“ wählen."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1},{"item_id":"tee","qty":1}],"payments":[{"method":"cash","amount_cents":600}],"dineIn":true})",
       R"({"err":"Artikel „tee“ gibt es nicht mehr."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":120}],"payments":[{"method":"cash","amount_cents":30000}],"dineIn":true})",
       R"({"err":"Menge von „Kaffee“ ist zu groß (höchstens 99)."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1}],"payments":[],"dineIn":true})",
       R"({"err":"Keine Zahlung angegeben."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1}],"payments":[{"method":"cash","amount_cents":-250},{"method":"card","amount_cents":500}],"dineIn":true})",
       R"({"err":"Zahlbeträge dürfen nicht negativ sein."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":3}],"payments":[{"method":"cash","amount_cents":400,"given_cents":1000}],"dineIn":true})",
       R"({"err":"Bon nicht vollständig bezahlt — es fehlen noch 3.50 €."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1}],"payments":[{"method":"voucher","amount_cents":250,"voucher_code":null}],"dineIn":true})",
       R"({"err":"Gutschein-Zahlung ohne Gutschein-Code."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1}],"payments":[{"method":"card","amount_cents":250}],"dineIn":true,"customer":{"id":"k1","redeem_points":100}})",
       R"({"err":"Das Treueprogramm ist nicht eingeschaltet (Einstellungen → Betrieb & Bon)."})"},
      {R"({"lines":[{"item_id":"kaffee","qty":1}],"payments":[{"method":"card","amount_cents":250}],"dineIn":true,"customer":["k1"]})",
       R"({"err":"Kunde nicht gefunden."})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    // The random uuid is masked but the receipt number is not, so the comparison also checks the
    // numbering.
    EXPECT_EQ(Masked(wk.Cmd("book_order", c.args)), c.answer);
  }
  // Four rows belong to the three accepted sales, so refused ones leave nothing behind, including
  // the sale whose first line was valid and whose second item was unknown. The price is per unit:
  // two coffees on one line are stored as 250, not 500. A chosen option goes into both the name
  // and the price.
  EXPECT_EQ(
      Rows("SELECT name || ':' || price_cents || ':' || tax_rate FROM order_items ORDER BY id"),
      "Kaffee:250:19|Kaffee:250:19|Pizza (Groß):1100:19|Kaffee:250:19");
  // COALESCE is needed because joining a NULL with || makes the whole SQL result NULL; a sale
  // without a table then shows as "-". Arguments sent as null end up as 0 for discount and tip.
  EXPECT_EQ(Rows("SELECT discount_cents || ':' || tip_cents || ':' || COALESCE(table_label, '-') "
                 "|| ':' || dine_in "
                 "FROM orders ORDER BY receipt_no"),
            "0:0:-:1|0:0:-:0|30:100:Tisch 2:1");
}

// A cancellation doesn't remove or change the amount of the old receipt. It books a second one
// with its own number and the negated total, and the first is then reported as stornoed.
TEST_F(PosInvokeTest, CancellationAndDayState) {
  test::InvokeProcess wk(dir_.path());
  std::string sale = wk.Cmd(
      "book_order",
      R"({"lines":[{"item_id":"kaffee","qty":4}],"payments":[{"method":"cash","amount_cents":1000,"given_cents":2000}],"dineIn":true})");
  std::string uuid = Field(sale, "client_uuid");
  // Field returns "" when the sale failed, so this stops the test before an empty id is sent on.
  // 36 is the length of a uuid in its usual text form with hyphens.
  ASSERT_EQ(uuid.size(), 36u) << sale;
  const std::string arg = R"({"orderUuid":")" + uuid + R"("})";
  // Only the total changes sign; the item count stays at 4.
  EXPECT_EQ(
      Masked(wk.Cmd("storno_order", arg)),
      R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000002","total_cents":-1000,"item_count":4}})");
  // A repeat is refused, otherwise the same sale could be paid back twice.
  EXPECT_EQ(wk.Cmd("storno_order", arg), R"({"err":"Dieser Bon wurde bereits storniert."})");
  EXPECT_EQ(wk.Cmd("storno_order", R"({"orderUuid":"nix"})"), R"({"err":"Bon nicht gefunden."})");
  EXPECT_EQ(
      wk.Cmd("storno_order", R"({"orderUuid":7})"),
      R"({"err":"invalid args `orderUuid` for command `storno_order`: invalid type: integer `7`, expected a string"})");
  // Both receipts count for the day and both wait for upload, while the revenue cancels out: 1000
  // - 1000 = 0. The newer receipt comes first in the recent list.
  EXPECT_EQ(
      Masked(wk.Cmd("pos_state")),
      R"({"ok":{"pending":2,"today_count":2,"today_revenue_cents":0,"recent":[)"
      R"({"client_uuid":"<uuid>","receipt_no":"KASSE1-000002","sold_at":"<time>","total_cents":-1000,"item_count":4,"payment_method":"cash","synced":false,"is_storno":true,"stornoed":false,"training":false},)"
      R"({"client_uuid":"<uuid>","receipt_no":"KASSE1-000001","sold_at":"<time>","total_cents":1000,"item_count":4,"payment_method":"cash","synced":false,"is_storno":false,"stornoed":true,"training":false}]}})");
  std::string audit = wk.Cmd("audit_list");
  // Searches for a fragment, so the test doesn't depend on the entry's other fields or on further
  // entries in the log.
  EXPECT_NE(
      audit.find(
          R"("actor":"Kasse","action":"storno","details":"Bon KASSE1-000001 storniert → Gegenbuchung KASSE1-000002 über -10.00 €"})"),
      std::string::npos)
      << audit;
}

// Follows one voucher from its sale through checking, spending and blocking. The steps build on
// each other: the balance goes from 2500 to 1500, and the final list has to show what the earlier
// steps left.
TEST_F(PosInvokeTest, VoucherCommands) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(
      wk.Cmd("sell_voucher", R"({"payments":[]})"),
      R"({"err":"invalid args `amountCents` for command `sell_voucher`: command sell_voucher missing required key amountCents"})");
  // A whole number written with a decimal point is still refused; amounts must arrive as integers.
  EXPECT_EQ(
      wk.Cmd("sell_voucher", R"({"amountCents":2500.0,"payments":[]})"),
      R"({"err":"invalid args `amountCents` for command `sell_voucher`: invalid type: floating point `2500.0`, expected i64"})");
  // 99 is one cent under the limit of 100, and the payment matches it, so the minimum is the only
  // rule broken.
  EXPECT_EQ(wk.Cmd("sell_voucher",
                   R"({"amountCents":99,"payments":[{"method":"cash","amount_cents":99}]})"),
            R"({"err":"Mindestbetrag für einen Gutschein: 1,00 €."})");
  // No voucher with this code exists, yet the answer names the payment method and not the code:
  // the method alone is enough for the refusal.
  EXPECT_EQ(
      wk.Cmd(
          "sell_voucher",
          R"({"amountCents":2500,"payments":[{"method":"voucher","amount_cents":2500,"voucher_code":"GS-AAAA-AAAA"}]})"),
      R"({"err":"Ein Gutschein kann nicht mit einem Gutschein bezahlt werden."})");
  std::string sold = wk.Cmd(
      "sell_voucher", R"({"amountCents":2500,"payments":[{"method":"card","amount_cents":2500}]})");
  // The number 000001 shows that the refused attempts above used up no receipt number.
  EXPECT_EQ(
      Masked(sold),
      R"({"ok":{"receipt":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000001","total_cents":2500,"item_count":1},"code":"<code>"}})");
  // Taken from the unmasked answer, since the later calls need the real code.
  std::string code = nlohmann::json::parse(sold)["ok"]["code"];
  // Imitates a code typed by hand: the second hyphen, at index 7, becomes a space and the letters
  // become small, so GS-AB12-CD34 turns into "gs-ab12 cd34". The lookup has to find it all the
  // same.
  std::string typed = code.substr(0, 7) + " " + code.substr(8);
  // The cast to unsigned char is required because std::tolower is undefined for negative char
  // values.
  for (auto& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The mask matches capitals only, so this also checks that the answer carries the code in its
  // issued form and not as typed.
  EXPECT_EQ(
      Masked(wk.Cmd("check_voucher", R"({"code":")" + typed + R"("})")),
      R"({"ok":{"id":"<uuid>","code":"<code>","initial_cents":2500,"balance_cents":2500,"created_at":"<time>","voided":false}})");
  // Input made of nothing but separators counts as empty and gets a different message from a code
  // that is complete but unknown.
  EXPECT_EQ(wk.Cmd("check_voucher", R"({"code":" - "})"),
            R"({"err":"Bitte einen Gutschein-Code eingeben."})");
  EXPECT_EQ(wk.Cmd("check_voucher", R"({"code":"GS-0000-0000"})"),
            R"({"err":"Gutschein nicht gefunden — bitte den Code prüfen."})");

  // 4 x 250 = 1000 comes off the voucher and leaves 1500. The receipt is number 000002, as voucher
  // sales and ordinary sales share one sequence.
  EXPECT_EQ(
      Masked(wk.Cmd(
          "book_order",
          R"({"lines":[{"item_id":"kaffee","qty":4}],"payments":[{"method":"voucher","amount_cents":1000,"voucher_code":")" +
              code + R"("}],"dineIn":true})")),
      R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000002","total_cents":1000,"item_count":4}})");
  // 2 x 1100 = 2200 is more than the 1500 left. The sale is refused as a whole and not paid in
  // part; the list at the end still shows 1500.
  EXPECT_EQ(
      wk.Cmd(
          "book_order",
          R"({"lines":[{"item_id":"pizza","qty":2,"option_ids":["gross"]}],"payments":[{"method":"voucher","amount_cents":2200,"voucher_code":")" +
              code + R"("}],"dineIn":true})"),
      R"({"err":"Das Guthaben reicht nicht — auf dem Gutschein sind noch 15.00 €."})");
  // The sale answers with the code but not the id, so the id is read from the table. This works as
  // a single value because just one voucher was sold.
  std::string id = Rows("SELECT id FROM vouchers");
  EXPECT_EQ(wk.Cmd("void_voucher", R"({"id":")" + id + R"("})"), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("void_voucher", R"({"id":")" + id + R"("})"),
            R"({"err":"Dieser Gutschein ist bereits gesperrt."})");
  EXPECT_EQ(wk.Cmd("void_voucher", R"({"id":"nix"})"), R"({"err":"Gutschein nicht gefunden."})");
  // A blocked voucher stays in the list and keeps its remaining balance; blocking sets the flag
  // and doesn't clear the money.
  EXPECT_EQ(
      Masked(wk.Cmd("voucher_list")),
      R"({"ok":[{"id":"<uuid>","code":"<code>","initial_cents":2500,"balance_cents":1500,"created_at":"<time>","voided":true}]})");
}

// Covers saving, listing and deleting customers, and between them the redeeming of points, which
// needs the customer created here with 150 points.
TEST_F(PosInvokeTest, CustomerCommands) {
  test::InvokeProcess wk(dir_.path());
  // Text fields must be present as strings. An empty string, not null, is how the caller says that
  // there is no phone number.
  EXPECT_EQ(
      wk.Cmd("save_customer",
             R"({"name":"Anna","phone":null,"email":"","note":"","loyaltyPoints":0})"),
      R"({"err":"invalid args `phone` for command `save_customer`: invalid type: null, expected a string"})");
  EXPECT_EQ(
      wk.Cmd("save_customer", R"({"name":"Anna","phone":"","email":"","note":""})"),
      R"({"err":"invalid args `loyaltyPoints` for command `save_customer`: command save_customer missing required key loyaltyPoints"})");
  EXPECT_EQ(
      wk.Cmd("save_customer", R"({"name":" ","phone":"","email":"","note":"","loyaltyPoints":0})"),
      R"({"err":"Der Kundenname darf nicht leer sein."})");
  // An id means an update, so an unknown one is an error and doesn't create a customer.
  EXPECT_EQ(
      wk.Cmd("save_customer",
             R"({"id":"nix","name":"Anna","phone":"","email":"","note":"","loyaltyPoints":0})"),
      R"({"err":"Kunde nicht gefunden."})");
  // A null id is treated like a missing one and creates a customer. Name and phone carry spaces
  // around them to show in the list below that they are trimmed.
  std::string saved = wk.Cmd(
      "save_customer",
      R"({"id":null,"name":" anna ","phone":" 0171 ","email":"","note":"Stammgast","loyaltyPoints":150})");
  EXPECT_EQ(Masked(saved), R"({"ok":"<uuid>"})");
  std::string id = nlohmann::json::parse(saved)["ok"];
  // The negative points are accepted here and stored as 0, as the list shows.
  EXPECT_EQ(
      Masked(wk.Cmd("save_customer",
                    R"({"name":"Bernd","phone":"","email":"b@x","note":"","loyaltyPoints":-5})")),
      R"({"ok":"<uuid>"})");
  // Contact fields and notes sent as "" come back as null.
  EXPECT_EQ(
      Masked(wk.Cmd("customer_list")),
      R"({"ok":[{"id":"<uuid>","name":"anna","phone":"0171","email":null,"note":"Stammgast","loyalty_points":150},)"
      R"({"id":"<uuid>","name":"Bernd","phone":null,"email":"b@x","note":null,"loyalty_points":0}]})");

  // Set after wk has already answered commands, so the setting has to be read when a sale is
  // booked and not just at startup.
  Meta("loyalty_enabled", "1");
  // Ends in the middle of the id string; the calls below append the closing quote, the points and
  // the brackets. The payment of 600 fits a redemption of 100 points, worth 500: 1100 - 500 = 600.
  const std::string book =
      R"({"lines":[{"item_id":"pizza","qty":1,"option_ids":["gross"]}],"payments":[{"method":"card","amount_cents":600}],"dineIn":true,"customer":{"id":")" +
      id;
  // The customer does have 150 points, so it is the block size that fails and not the balance.
  EXPECT_EQ(wk.Cmd("book_order", book + R"(","redeem_points":150}})"),
            R"({"err":"Punkte nur in vollen 100er-Blöcken einlösbar."})");
  EXPECT_EQ(
      Masked(wk.Cmd("book_order", book + R"(","redeem_points":100}})")),
      R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000001","total_cents":600,"item_count":1}})");
  // 150 - 100 redeemed + 6 earned = 56. The 6 points match the 6.00 paid after the redemption, not
  // the full price of 11.00.
  EXPECT_EQ(Rows("SELECT loyalty_points FROM customers WHERE id = '" + id + "'"), "56");
  EXPECT_EQ(wk.Cmd("book_order", book + R"(","redeem_points":100}})"),
            R"({"err":"Nicht genug Punkte — der Kunde hat 56."})");

  EXPECT_EQ(wk.Cmd("delete_customer", R"({"id":")" + id + R"("})"), R"({"ok":null})");
  // Deleting an unknown id succeeds too, so a repeated delete does no harm to the caller.
  EXPECT_EQ(wk.Cmd("delete_customer", R"({"id":"nix"})"), R"({"ok":null})");
  EXPECT_EQ(
      wk.Cmd("delete_customer", R"({})"),
      R"({"err":"invalid args `id` for command `delete_customer`: command delete_customer missing required key id"})");
  // Both successful deletes leave a tombstone, even the one for an id that never existed; the call
  // without an id adds none.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones WHERE entity = 'customer'"), 2);
}

}  // namespace
}  // namespace wk
