// The inventory commands as the goods tab meets them: through a real wk-invoke process.
#include <gtest/gtest.h>

#include "support/answers.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Ids and times made by the process differ on every run. Fixed ids such as "kuchen" and the recipe
// line's 1 stay readable in the expected answers.
constexpr auto Masked = test::MaskIdsAndTimes;

constexpr auto OkText = test::OkTextOrLine;

class InventoryInvokeTest : public test::SaleTest {
 protected:
  static std::string FileBytes(const std::string& path) { return test::FileBytes(path); }
};

// One continuous story in which each step needs the one before: the flour goes from 1000 g to 500
// g by the sale and to 480 g by the loss, and the proposal is worked out from what is left.
TEST_F(InventoryInvokeTest, FromSupplierAndIngredientToASaleAndAProposal) {
  AddItem("kuchen", "Kuchen", 400);
  test::InvokeProcess wk(dir_.path());
  // The null id asks for a new supplier. The blank email and the empty note are sent on purpose:
  // the list below must give both back as null.
  std::string supplier = OkText(wk.Cmd(
      "supplier_save", R"({"name":"Bauer","phone":"0711 1","email":" ","note":"","id":null})"));
  // A UUID is 36 characters long. Any other reply is printed and ends the test, since the id is
  // pasted into later calls.
  ASSERT_EQ(supplier.size(), 36u) << supplier;
  // No reorder target is sent, which makes the proposal further down fall back on its default.
  std::string mehl = OkText(
      wk.Cmd("save_ingredient",
             R"({"name":"Mehl","unit":"g","packSize":1000,"packPriceCents":890,"stock":1000,)"
             R"("lowStock":600,"supplierId":")" +
                 supplier + R"("})"));
  ASSERT_EQ(mehl.size(), 36u) << mehl;
  EXPECT_EQ(
      Masked(wk.Cmd("suppliers_list")),
      R"({"ok":[{"id":"<uuid>","name":"Bauer","phone":"0711 1","email":null,"note":null,"ingredient_count":1}]})");

  EXPECT_EQ(wk.Cmd("set_recipe_line",
                   R"({"itemId":"kuchen","ingredientId":")" + mehl + R"(","amount":250})"),
            R"({"ok":null})");
  // The cost is the used share of a pack: 250 of 1000 g at 890 cents is 222.5, rounded up to 223.
  EXPECT_EQ(
      Masked(wk.Cmd("item_recipe", R"({"itemId":"kuchen"})")),
      R"({"ok":{"item_id":"kuchen","lines":[{"id":1,"ingredient_id":"<uuid>","ingredient_name":"Mehl",)"
      R"("unit":"g","amount":250.0,"cost_cents":223}],"cost_cents":223,"price_cents":400}})");
  // 1000 g in stock is above the threshold of 600 g.
  EXPECT_EQ(wk.Cmd("low_stock_count"), R"({"ok":0})");

  // Two cakes sold: 500 g of flour leave the stock, and it is now low.
  std::string sale = wk.Cmd(
      "book_order",
      R"({"lines":[{"item_id":"kuchen","qty":2}],"payments":[{"method":"card","amount_cents":800}],"dineIn":true})");
  // Only success is checked, but as an ASSERT: the stock figures from here on depend on this sale.
  ASSERT_NE(sale.find("\"ok\""), std::string::npos) << sale;
  EXPECT_EQ(
      Masked(wk.Cmd("list_ingredients")),
      R"({"ok":[{"id":"<uuid>","name":"Mehl","unit":"g","pack_size":1000.0,"pack_price_cents":890,)"
      R"("stock":500.0,"low_stock":600.0,"low":true,"supplier_id":"<uuid>","supplier_name":"Bauer",)"
      R"("reorder_target":null}]})");
  EXPECT_EQ(wk.Cmd("low_stock_count"), R"({"ok":1})");

  // The amount is sent as a positive number and the kind decides the direction, so the journal
  // shows -20.
  EXPECT_EQ(wk.Cmd("inventory_adjust",
                   R"({"id":")" + mehl + R"(","kind":"schwund","amount":20,"note":"Maus"})"),
            R"({"ok":"Schwund gebucht — Bestand jetzt 480 g."})");
  // Same call with an empty note. The journal that follows holds a single entry, so the refusal
  // booked nothing; the sale does not appear there either.
  EXPECT_EQ(wk.Cmd("inventory_adjust",
                   R"({"id":")" + mehl + R"(","kind":"schwund","amount":20,"note":""})"),
            R"({"err":"Schwund braucht einen Grund (z. B. „Bruch“, „verdorben“)."})");
  EXPECT_EQ(
      Masked(wk.Cmd("inventory_journal", R"({"id":")" + mehl + R"("})")),
      R"({"ok":[{"kind":"schwund","delta":-20.0,"stock_after":480.0,"note":"Maus","at":"<time>","staff":null}]})");

  // With no target set, twice the low-stock mark is used: 2 × 600 = 1200 g. 720 g are lacking at a
  // stock of 480 g, and whole packs of 1000 g make that one pack for 890 cents.
  EXPECT_EQ(
      Masked(wk.Cmd("order_proposal")),
      R"({"ok":[{"supplier_id":"<uuid>","supplier_name":"Bauer","phone":"0711 1","email":null,"lines":[)"
      R"({"ingredient_id":"<uuid>","name":"Mehl","unit":"g","stock":480.0,"target":1200.0,)"
      R"("target_is_default":true,"packs":1,"pack_size":1000.0,"cost_cents":890}],"total_cents":890}]})");
  // Having no printer set up is a success with a preview, unlike a configured printer that cannot
  // be reached.
  EXPECT_EQ(wk.Cmd("order_proposal_print", R"({"supplierId":")" + supplier + R"("})"),
            R"({"ok":"Kein Drucker eingerichtet — nur Vorschau."})");
  // Leaving out supplierId means the ingredients without a supplier. The flour belongs to Bauer,
  // so nothing is left to order.
  EXPECT_EQ(wk.Cmd("order_proposal_print"),
            R"({"err":"Für diesen Lieferanten ist nichts zu bestellen."})");

  EXPECT_EQ(wk.Cmd("delete_ingredient", R"({"id":")" + mehl + R"("})"),
            R"({"err":"Diese Zutat steckt noch in 1 Rezept(en) — bitte dort zuerst entfernen."})");
  // A supplier can go while an ingredient still names it, whereas an ingredient used in a recipe
  // is held back.
  EXPECT_EQ(wk.Cmd("supplier_delete", R"({"id":")" + supplier + R"("})"), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("supplier_delete", R"({"id":")" + supplier + R"("})"),
            R"({"err":"Lieferant nicht gefunden."})");
  // An amount of 0 removes the recipe line, which is what lets the deletion below succeed.
  EXPECT_EQ(wk.Cmd("set_recipe_line",
                   R"({"itemId":"kuchen","ingredientId":")" + mehl + R"(","amount":0})"),
            R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("delete_ingredient", R"({"id":")" + mehl + R"("})"), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("list_ingredients"), R"({"ok":[]})");
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(InventoryInvokeTest, ArgumentsAreReadAsTheGoodsTabSendsThem) {
  test::InvokeProcess wk(dir_.path());
  // Optional keys may be absent or null, but the supplier's note must be sent even when empty. A
  // price of 1.5 cents is refused rather than rounded, while a whole 5 is fine as an f64 and gets
  // as far as the lookup. Unknown ids are not treated alike: the journal answers with an empty
  // list and deleting an ingredient succeeds, while the other commands report an error.
  const struct {
    const char* cmd;
    const char* args;
    const char* answer;
  } kCases[] = {
      {"save_ingredient", R"({"name":"Mehl","unit":"g","packPriceCents":1})",
       R"({"err":"invalid args `packSize` for command `save_ingredient`: command save_ingredient missing required key packSize"})"},
      {"save_ingredient", R"({"name":"Mehl","unit":"g","packSize":1000,"packPriceCents":1.5})",
       R"({"err":"invalid args `packPriceCents` for command `save_ingredient`: invalid type: floating point `1.5`, expected i64"})"},
      {"save_ingredient",
       R"({"name":"Mehl","unit":"g","packSize":1000,"packPriceCents":100000001})",
       R"({"err":"Der Betrag ist zu groß."})"},
      {"save_ingredient",
       R"({"id":"weg","name":"Mehl","unit":"g","packSize":1000,"packPriceCents":1,)"
       R"("stock":null,"lowStock":null,"supplierId":null,"reorderTarget":null})",
       R"({"err":"Zutat nicht gefunden."})"},
      {"supplier_save", R"({"name":"Bauer","phone":"","email":""})",
       R"({"err":"invalid args `note` for command `supplier_save`: command supplier_save missing required key note"})"},
      {"inventory_adjust", R"({"id":"x","kind":"zugang","amount":"5","note":""})",
       R"({"err":"invalid args `amount` for command `inventory_adjust`: invalid type: string \"5\", expected f64"})"},
      {"inventory_adjust", R"({"id":"x","kind":"zugang","amount":5,"note":""})",
       R"({"err":"Zutat nicht gefunden."})"},
      {"item_recipe", R"({"itemId":"weg"})", R"({"err":"Artikel nicht gefunden."})"},
      {"inventory_journal", R"({"id":"weg"})", R"({"ok":[]})"},
      {"order_proposal", "{}", R"({"ok":[]})"},
      {"order_proposal_print", R"({"supplierId":null})",
       R"({"err":"Für diesen Lieferanten ist nichts zu bestellen."})"},
      {"supplier_delete", R"({"id":"weg"})", R"({"err":"Lieferant nicht gefunden."})"},
      {"delete_ingredient", R"({"id":"weg"})", R"({"ok":null})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    EXPECT_EQ(wk.Cmd(c.cmd, c.args), c.answer);
  }
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(InventoryInvokeTest, TheProposalReachesThePrinterAsAPlainDocument) {
  const std::string out = dir_.File("drucker.bin");
  Meta("printer_kind", "file");
  Meta("printer_target", out);
  // The drawer is switched on so that its absence from the output means something.
  Meta("printer_drawer", "1");
  // Without a supplier, so the call with empty arguments picks it up. A stock of 0 and a mark of
  // 100 give a target of 200 g, covered by one pack at 50 cents.
  Sql("INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, low_stock) "
      "VALUES ('salz', 'Salz', 'g', 1000, 50, 0, 100)");
  test::InvokeProcess wk(dir_.path());
  std::string answer = wk.Cmd("order_proposal_print", "{}");
  EXPECT_EQ(answer.substr(0, 6), R"({"ok":)") << answer;
  std::string bytes = FileBytes(out);
  // Framed without a drawer pulse, whatever the drawer setting says.
  const std::string head("\x1B\x40\x1B\x74\x00\x1B\x61\x00", 8);
  // Both frames contain zero bytes, hence the explicit length of 8; built from the bare literal,
  // the tail would lose its last byte and the head its second half.
  const std::string tail("\n\n\n\n\x1D\x56\x42\x00", 8);
  // Must stop the test: with fewer bytes than the tail, the unsigned subtraction below would wrap
  // and substr would throw.
  ASSERT_GT(bytes.size(), head.size() + tail.size());
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  EXPECT_NE(bytes.find("             BESTELLVORSCHLAG\n"), std::string::npos);
  // The price is right-aligned on the 42-character line that the title is centred on, and
  // "Faustregel" marks the target as the default.
  EXPECT_NE(bytes.find("1x 1000 g Salz                        0,50\n"
                       "   Bestand 0 g -> Ziel 200 g (Faustregel)\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("Kein Auftrag, keine Bestellung.\n"), std::string::npos);

  // A printer that cannot be reached is the command's error.
  Meta("printer_kind", "network");
  // Changed while the process is running, so this also shows that the printer settings are read
  // anew for each print. Port 1 on the loopback normally has no listener, which makes the
  // connection fail at once.
  Meta("printer_target", "127.0.0.1:1");
  std::string refused = wk.Cmd("order_proposal_print", "{}");
  // Only the start is fixed, since the rest of the message may depend on the system.
  EXPECT_EQ(refused.substr(0, 8), R"({"err":")") << refused;
  // A failed print is an ordinary answer: the process still ends normally with 0.
  EXPECT_EQ(wk.Finish(), 0);
}

}  // namespace
}  // namespace wk
