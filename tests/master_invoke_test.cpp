// Menu, staff and settings commands as the front end meets them: through wk-invoke.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json.h"
#include "kitchen/tickets.h"
#include "store/sql.h"
#include "support/invoke.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

// Drives the menu, staff, settings and CSV commands from outside: a test starts a wk process on
// its own directory, sends a command name with JSON arguments, and compares the one-line answer,
// which carries either "ok" or "err". Commands in a test build on each other through the stored
// data, so their order matters: ids answered by save commands are spliced into later arguments,
// and a closing list or status shows what the steps left behind. Most answers are compared as
// whole strings, so key order and exact wording count too. Two tests also open the database
// directly, to seed or count rows that they don't reach through commands.
class MasterInvokeTest : public test::RegisterTest {
 protected:
  // The text that an answer line carries under "ok"; empty for an error line.
  static std::string OkText(const std::string& line) {
    // Parsing runs with exceptions switched off, so a malformed line gives a discarded value that
    // fails is_object() and comes back as "" instead of aborting the test. A null, array or object
    // under "ok" gives "" as well.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("ok") || !j["ok"].is_string()) return "";
    return j["ok"].get<std::string>();
  }
  // Returns the string as a JSON literal with its quotes and escapes, so callers paste it in
  // without adding quotes of their own. File paths need this as much as messages do.
  static std::string Q(const std::string& s) { return DumpJson(Json(s)); }
  static std::string Err(const std::string& message) { return "{\"err\":" + Q(message) + "}"; }
  static std::string Ok(const std::string& text) { return "{\"ok\":" + Q(text) + "}"; }
  // An id answered by a save command.
  std::string Id(test::InvokeProcess& wk, const std::string& cmd, const std::string& args) {
    // The raw line is kept beside the id because an error answer turns into an empty id; printing
    // the line shows the refusal itself.
    std::string line = wk.Cmd(cmd, args);
    std::string id = OkText(line);
    // 36 is the length of a hyphenated UUID. The check doesn't stop the test, so after a failure
    // the steps that use this id fail too; the first failure is the one to read.
    EXPECT_EQ(id.size(), 36u) << cmd << ": " << line;
    return id;
  }
};

// The whole answer of a command that succeeds with nothing to return, which is different from an
// empty list or an empty string.
constexpr char kNull[] = R"({"ok":null})";

TEST_F(MasterInvokeTest, CategoriesAndItemsThroughCommands) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("master_data"), R"({"ok":[]})");
  // Two spaces count as empty, so the name is trimmed before it is checked.
  EXPECT_EQ(wk.Cmd("save_category", R"({"name":"  "})"),
            Err("Der Kategoriename darf nicht leer sein."));
  // A null id is no complaint; the missing name is. The argument check words its message
  // differently from the business rule above.
  EXPECT_EQ(wk.Cmd("save_category", R"({"id":null})"),
            Err("invalid args `name` for command `save_category`: command save_category missing "
                "required key name"));
  // A null id creates a category just as a left-out id does in the next call. The padding around
  // the name is gone when master_data lists it below.
  std::string drinks = Id(wk, "save_category", R"({"id":null,"name":" Getränke "})");
  std::string food = Id(wk, "save_category", R"({"name":"Speisen"})");
  // An unknown id is refused; it doesn't fall back to creating a new category.
  EXPECT_EQ(wk.Cmd("save_category", R"({"id":"fehlt","name":"X"})"),
            Err("Kategorie nicht gefunden."));

  // Leaves out takeawayTaxRate and station on purpose: the listing below then shows null for the
  // first and "kueche" for the second.
  std::string cola = Id(wk, "save_item",
                        R"({"categoryId":")" + drinks +
                            R"(","name":"Cola","priceCents":250,"taxRate":19,"available":true})");
  // Fills both optional fields and puts escaped quotes in the name, so the listing and the audit
  // log must escape them again.
  std::string beer = Id(
      wk, "save_item",
      R"({"id":null,"categoryId":")" + drinks +
          R"(","name":"Bier \"hell\"","priceCents":400,"taxRate":19,"takeawayTaxRate":7,"available":false,"station":"bar"})");
  // 101 is the first whole rate above the allowed range of 0 to 100.
  EXPECT_EQ(
      wk.Cmd("save_item", R"({"categoryId":")" + drinks +
                              R"(","name":"X","priceCents":1,"taxRate":101,"available":true})"),
      Err("Steuersatz muss zwischen 0 und 100 liegen."));
  // Category "x" doesn't exist, yet the answer is about the price: argument types are checked
  // before anything is looked up. Prices are whole cents, so 2.5 is refused, not rounded.
  EXPECT_EQ(
      wk.Cmd("save_item",
             R"({"categoryId":"x","name":"X","priceCents":2.5,"taxRate":19,"available":true})"),
      Err("invalid args `priceCents` for command `save_item`: invalid type: floating point `2.5`, "
          "expected i64"));
  // An optional argument is still type-checked when present: the string "7" isn't converted to a
  // number.
  EXPECT_EQ(
      wk.Cmd(
          "save_item",
          R"({"categoryId":"x","name":"X","priceCents":1,"taxRate":19,"takeawayTaxRate":"7","available":true})"),
      Err("invalid args `takeawayTaxRate` for command `save_item`: invalid type: string \"7\", "
          "expected i64"));

  // Compares the full listing, so it pins the order as well: categories and their items come back
  // in the order they were created. The refused saves above must have left nothing behind.
  EXPECT_EQ(
      wk.Cmd("master_data"),
      R"({"ok":[{"id":")" + drinks +
          R"(","name":"Getränke","items":[)"
          R"({"id":")" +
          cola +
          R"(","name":"Cola","price_cents":250,"tax_rate":19,"takeaway_tax_rate":null,"available":true,"station":"kueche"},)"
          R"({"id":")" +
          beer +
          R"(","name":"Bier \"hell\"","price_cents":400,"tax_rate":19,"takeaway_tax_rate":7,"available":false,"station":"bar"}]},)"
          R"({"id":")" +
          food + R"(","name":"Speisen","items":[]}]})");

  // Beer was created second, so one step up puts it ahead of Cola.
  EXPECT_EQ(wk.Cmd("move_item", R"({"id":")" + beer + R"(","up":true})"), kNull);
  EXPECT_EQ(wk.Cmd("move_category", R"({"id":")" + food + R"(","up":true})"), kNull);
  // The category is already at the top after the first move. Moving it up again is accepted and
  // changes nothing, so the front end needn't know whether an entry is at the edge.
  EXPECT_EQ(wk.Cmd("move_category", R"({"id":")" + food + R"(","up":true})"), kNull);
  EXPECT_EQ(wk.Cmd("move_category", R"({"id":"fehlt","up":false})"),
            Err("Eintrag nicht gefunden."));
  EXPECT_EQ(wk.Cmd("move_item", R"({"id":"fehlt","up":false})"), Err("Artikel nicht gefunden."));
  // Item "x" is unknown as well, but the wrong type of `up` is reported first.
  EXPECT_EQ(wk.Cmd("move_item", R"({"id":"x","up":"ja"})"),
            Err("invalid args `up` for command `move_item`: invalid type: string \"ja\", expected "
                "a boolean"));
  std::string menu = wk.Cmd("menu");
  // Speisen has no items and is still in the menu; the next check needs Bier to be there although
  // it was saved as not available.
  EXPECT_LT(menu.find("Speisen"), menu.find("Getränke")) << menu;
  EXPECT_LT(menu.find("Bier"), menu.find("Cola")) << menu;

  // Saving with an existing id updates the item and answers that same id. The price goes from 250
  // to 300 cents, which the audit check below expects as "2.50 € → 3.00 €". Null is accepted for
  // both optional fields.
  EXPECT_EQ(
      wk.Cmd(
          "save_item",
          R"({"id":")" + cola + R"(","categoryId":")" + drinks +
              R"(","name":"Cola","priceCents":300,"taxRate":19,"takeawayTaxRate":null,"available":true,"station":null})"),
      Ok(cola));
  // A category with items can't be deleted, and the count of 2 includes the unavailable beer. The
  // deletions below therefore take the items first and the category last.
  EXPECT_EQ(wk.Cmd("delete_category", R"({"id":")" + drinks + R"("})"),
            Err("Diese Kategorie enthält noch 2 Artikel. Bitte zuerst die Artikel löschen oder "
                "verschieben."));
  EXPECT_EQ(wk.Cmd("delete_item", R"({"id":")" + beer + R"("})"), kNull);
  EXPECT_EQ(wk.Cmd("delete_item", R"({"id":")" + cola + R"("})"), kNull);
  EXPECT_EQ(wk.Cmd("delete_category", R"({"id":")" + drinks + R"("})"), kNull);
  EXPECT_EQ(wk.Cmd("master_data"),
            R"({"ok":[{"id":")" + food + R"(","name":"Speisen","items":[]}]})");

  // Nobody has logged in during this test, so the entries carry "Kasse" as the actor instead of a
  // staff name.
  std::string audit = wk.Cmd("audit_list");
  for (const char* entry :
       {R"("actor":"Kasse","action":"preisänderung","details":"Cola: 2.50 € → 3.00 €")",
        R"("actor":"Kasse","action":"artikel_gelöscht","details":"Bier \"hell\"")",
        R"("actor":"Kasse","action":"artikel_gelöscht","details":"Cola")"})
    EXPECT_NE(audit.find(entry), std::string::npos) << entry << "\n" << audit;
  // Counted in the database itself while the process is still running. Three rows are expected:
  // Bier, Cola and the category Getränke, one for each deletion above. Moves, updates and refused
  // calls must add none.
  sql::Db db = Open();
  EXPECT_EQ(*sql::QueryInt(
                db, "SELECT COUNT(*) FROM sync_tombstones WHERE entity IN ('item', 'category')"),
            3);
}

TEST_F(MasterInvokeTest, OptionGroupsThroughCommands) {
  test::InvokeProcess wk(dir_.path());
  std::string cat = Id(wk, "save_category", R"({"name":"Kaffee"})");
  std::string latte = Id(wk, "save_item",
                         R"({"categoryId":")" + cat +
                             R"(","name":"Latte","priceCents":350,"taxRate":19,"available":true})");
  // An item without option groups answers an empty list, not an error.
  EXPECT_EQ(wk.Cmd("item_options", R"({"itemId":")" + latte + R"("})"), R"({"ok":[]})");
  EXPECT_EQ(wk.Cmd("save_option_group",
                   R"({"itemId":"fehlt","name":"Milch","kind":"single","required":true})"),
            Err("Artikel nicht gefunden."));
  std::string milk =
      Id(wk, "save_option_group",
         R"({"itemId":")" + latte + R"(","name":"Milch","kind":"single","required":true})");
  // Sent as required, but the listing below shows this group with required false, while the
  // "single" group keeps its true. A "multi" group isn't stored as required.
  std::string extras = Id(
      wk, "save_option_group",
      R"({"id":null,"itemId":")" + latte + R"(","name":"Extras","kind":"multi","required":true})");
  std::string oat =
      Id(wk, "save_option", R"({"groupId":")" + milk + R"(","name":"Hafer","priceDeltaCents":40})");
  // Price deltas may be negative: this option takes 50 cents off.
  std::string none =
      Id(wk, "save_option", R"({"groupId":")" + milk + R"(","name":"Ohne","priceDeltaCents":-50})");
  EXPECT_EQ(wk.Cmd("save_option", R"({"groupId":"fehlt","name":"X","priceDeltaCents":0})"),
            Err("Optionsgruppe nicht gefunden."));
  // The group exists here and only the option id is unknown, so the answer names the option,
  // unlike the call before it.
  EXPECT_EQ(wk.Cmd("save_option",
                   R"({"id":"fehlt","groupId":")" + milk + R"(","name":"X","priceDeltaCents":0})"),
            Err("Option nicht gefunden."));
  EXPECT_EQ(wk.Cmd("item_options", R"({"itemId":")" + latte + R"("})"),
            R"({"ok":[{"id":")" + milk +
                R"(","name":"Milch","kind":"single","required":true,"options":[)"
                R"({"id":")" +
                oat +
                R"(","name":"Hafer","price_delta_cents":40},)"
                R"({"id":")" +
                none +
                R"(","name":"Ohne","price_delta_cents":-50}]},)"
                R"({"id":")" +
                extras + R"(","name":"Extras","kind":"multi","required":false,"options":[]}]})");
  EXPECT_NE(wk.Cmd("menu").find(R"("has_options":true)"), std::string::npos);
  // One of the two options is deleted alone; the other is still in the group when the group goes.
  // Unlike a category with items, a group with options can be deleted.
  EXPECT_EQ(wk.Cmd("delete_option", R"({"id":")" + oat + R"("})"), kNull);
  EXPECT_EQ(wk.Cmd("delete_option_group", R"({"id":")" + milk + R"("})"), kNull);
  // Deleting the same group a second time still answers null, so a repeated delete isn't an error,
  // and the other group remains.
  EXPECT_EQ(wk.Cmd("delete_option_group", R"({"id":")" + milk + R"("})"), kNull);
  EXPECT_EQ(wk.Cmd("item_options", R"({"itemId":")" + latte + R"("})"),
            R"({"ok":[{"id":")" + extras +
                R"(","name":"Extras","kind":"multi","required":false,"options":[]}]})");
}

TEST_F(MasterInvokeTest, StaffLoginSetsTheCurrentStaffAndIsAudited) {
  test::InvokeProcess wk(dir_.path());
  // Two digits are below the minimum of four.
  EXPECT_EQ(wk.Cmd("save_staff", R"({"name":"Anna","pin":"12","role":"manager","active":true})"),
            Err("Die PIN muss aus 4 bis 8 Ziffern bestehen."));
  EXPECT_EQ(wk.Cmd("save_staff", R"({"name":"Anna","role":"manager","active":true})"),
            Err("invalid args `pin` for command `save_staff`: command save_staff missing required "
                "key pin"));
  // Both name and PIN are padded. The listing shows the trimmed name, and the later login with
  // 1234 shows that the PIN was trimmed too.
  std::string anna =
      Id(wk, "save_staff", R"({"name":" Anna ","pin":" 1234 ","role":"manager","active":true})");
  // "Manager" with a capital M isn't recognised as the manager role, and the listing below shows
  // Ben as "cashier". An unmatched role is thus stored with the lower role instead of being
  // refused.
  std::string ben = Id(wk, "save_staff",
                       R"({"id":null,"name":"Ben","pin":"5678","role":"Manager","active":false})");
  // The listing includes inactive staff and carries no PIN field.
  EXPECT_EQ(wk.Cmd("staff_list"), R"({"ok":[{"id":")" + anna +
                                      R"(","name":"Anna","role":"manager","active":true},)"
                                      R"({"id":")" +
                                      ben + R"(","name":"Ben","role":"cashier","active":false}]})");

  EXPECT_EQ(wk.Cmd("staff_login", R"({"staffId":")" + anna + R"(","pin":"4321"})"),
            Err("PIN falsch."));
  // The PIN is Ben's own, so the refusal comes from his inactive state alone.
  EXPECT_EQ(wk.Cmd("staff_login", R"({"staffId":")" + ben + R"(","pin":"5678"})"),
            Err("Dieser Mitarbeiter ist inaktiv."));
  EXPECT_EQ(wk.Cmd("staff_login", R"({"staffId":"fehlt","pin":"1234"})"),
            Err("Mitarbeiter nicht gefunden."));
  EXPECT_EQ(wk.Cmd("staff_login", R"({"staffId":")" + anna + R"("})"),
            Err("invalid args `pin` for command `staff_login`: command staff_login missing "
                "required key pin"));
  // After four refused logins nobody is current, and the audit list is still empty: neither failed
  // logins nor the staff saves above write an entry.
  EXPECT_NE(wk.Cmd("status").find(R"("staff_name":null)"), std::string::npos);
  EXPECT_EQ(wk.Cmd("audit_list"), R"({"ok":[]})");

  // The \t is a JSON escape, so the command receives a real tab after the PIN. Spaces and tabs
  // around it are ignored.
  EXPECT_EQ(wk.Cmd("staff_login", R"({"staffId":")" + anna + R"(","pin":" 1234\t"})"),
            R"({"ok":{"id":")" + anna + R"(","name":"Anna","role":"manager","active":true}})");
  EXPECT_NE(wk.Cmd("status").find(R"("staff_name":"Anna")"), std::string::npos);
  std::string audit = wk.Cmd("audit_list");
  EXPECT_NE(audit.find(R"("actor":"Anna","action":"anmeldung","details":"Anna"})"),
            std::string::npos)
      << audit;

  // The login stamps the next audit entries; the logout is its own.
  EXPECT_EQ(wk.Cmd("staff_logout"), kNull);
  // The logout entry names Anna as actor although the status afterwards has no staff name, so the
  // name has to be taken before the current staff is cleared.
  audit = wk.Cmd("audit_list");
  EXPECT_NE(audit.find(R"("actor":"Anna","action":"abmeldung","details":"Anna"})"),
            std::string::npos)
      << audit;
  EXPECT_NE(wk.Cmd("status").find(R"("staff_name":null)"), std::string::npos);
}

TEST_F(MasterInvokeTest, ThePinLockKeepsOneActiveMember) {
  test::InvokeProcess wk(dir_.path());
  // Leaves out kds_urls, kds_running, loyalty_enabled and logo_set, which a save accepts. It is
  // sent twice below, so the different answers can only come from the staff list.
  const std::string kLocked =
      R"({"venue_name":"Café","biz_address":"","biz_tax_id":"","receipt_header":"","receipt_footer":"",)"
      R"("receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":0,"kds_enabled":false,)"
      R"("training_mode":false,"pin_lock":true})";
  EXPECT_EQ(wk.Cmd("save_settings", R"({"settings":)" + kLocked + "}"),
            Err("PIN-Anmeldung braucht mindestens einen aktiven Mitarbeiter (Einstellungen → "
                "Personal)."));
  // The refused save must not have stored its other fields either, so the new venue name may not
  // appear.
  EXPECT_EQ(wk.Cmd("get_settings").find(R"("venue_name":"Café")"), std::string::npos);
  std::string anna =
      Id(wk, "save_staff", R"({"name":"Anna","pin":"1234","role":"cashier","active":true})");
  EXPECT_EQ(wk.Cmd("save_settings", R"({"settings":)" + kLocked + "}"), kNull);
  // Deactivating and deleting share one refusal, since both would leave the PIN lock with nobody
  // able to log in.
  const std::string kRefusal =
      Err("Der letzte aktive Mitarbeiter kann bei aktiver PIN-Anmeldung nicht gelöscht oder "
          "deaktiviert werden.");
  // The blank PIN isn't what gets refused: the answer is the one about the last active member.
  EXPECT_EQ(
      wk.Cmd("save_staff",
             R"({"id":")" + anna + R"(","name":"Anna","pin":"","role":"cashier","active":false})"),
      kRefusal);
  EXPECT_EQ(wk.Cmd("delete_staff", R"({"id":")" + anna + R"("})"), kRefusal);
  // Anna can still log in with her old PIN, so the two refused calls changed neither her active
  // state nor her PIN. Just the six characters {"ok": are compared; the staff record after them
  // isn't the point here.
  EXPECT_EQ(wk.Cmd("staff_login", R"({"staffId":")" + anna + R"(","pin":"1234"})").substr(0, 6),
            R"({"ok":)");
}

// ---- Settings ----

// The kitchen display's addresses as this machine gives them (the LAN one only where a
// default route exists).
std::string Urls() { return DumpJson(Json(kds::KdsUrlList())); }

// The answer of get_settings on a new database, with its 16 fields in order. It is built during
// static initialisation, so the address list for it is read before the tests run. The addresses
// are listed even while the kitchen display is off.
const std::string kDefaults =
    R"({"venue_name":"","biz_address":"","biz_tax_id":"","receipt_header":"","receipt_footer":"",)"
    R"("receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":0,"kds_enabled":false,)"
    R"("kds_urls":)" +
    Urls() +
    R"(,"kds_running":false,"training_mode":false,"loyalty_enabled":false,"logo_set":false,"pin_lock":false})";

// Saving with the kitchen display on starts its server on the real port.
TEST_F(MasterInvokeTest, SettingsRoundTripOnPort8420) {
  // The first save below sends the defaults back and fails on the empty venue name, not on the
  // state fields, so a client may return the record it was given.
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("get_settings"), std::string(R"({"ok":)") + kDefaults + "}");
  // What get_settings answered comes back unchanged, state fields included.
  EXPECT_EQ(wk.Cmd("save_settings", std::string(R"({"settings":)") + kDefaults + "}"),
            Err("Der Betriebsname darf nicht leer sein — er steht auf jedem Bon."));
  EXPECT_EQ(
      wk.Cmd(
          "save_settings",
          R"({"settings":{"venue_name":" Café \"Süd\" ","biz_address":"Weg 1\nStadt ","biz_tax_id":"DE1",)"
          R"("receipt_header":"","receipt_footer":" Danke","receipt_width":58,"pay_cash":false,"pay_card":true,)"
          R"("table_count":250,"kds_enabled":true,"kds_urls":["http://a"],"kds_running":true,"training_mode":true,)"
          R"("loyalty_enabled":true,"logo_set":true,"pin_lock":false,"extra":[1]}})"),
      kNull);
  // Shows what a save does to its input. Outer whitespace is trimmed while the line break inside
  // the address stays; 250 tables become 200; the unknown key "extra" is ignored. The sent
  // kds_urls and logo_set have no effect, as the answer gives the machine's own addresses and
  // false. kds_running is true because the save started the server.
  EXPECT_EQ(
      wk.Cmd("get_settings"),
      R"({"ok":{"venue_name":"Café \"Süd\"","biz_address":"Weg 1\nStadt","biz_tax_id":"DE1","receipt_header":"",)"
      R"("receipt_footer":"Danke","receipt_width":58,"pay_cash":false,"pay_card":true,"table_count":200,)"
      R"("kds_enabled":true,"kds_urls":)" +
          Urls() +
          R"(,"kds_running":true,"training_mode":true,"loyalty_enabled":true,)"
          R"("logo_set":false,"pin_lock":false}})");
  // The training flag shows up in the status at once, and switching it on is audited.
  EXPECT_NE(wk.Cmd("status").find(R"("training":true)"), std::string::npos);
  EXPECT_NE(wk.Cmd("audit_list").find(R"("action":"schulungsmodus","details":"eingeschaltet")"),
            std::string::npos);

  // Without the optional keys: they read as empty, false, false and false.
  EXPECT_EQ(
      wk.Cmd(
          "save_settings",
          R"({"settings":{"venue_name":"X","biz_address":"","biz_tax_id":"","receipt_header":"",)"
          R"("receipt_footer":"","receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":-3,)"
          R"("kds_enabled":false,"training_mode":false,"pin_lock":false}})"),
      kNull);
  // A table count of -3 becomes 0. Leaving out loyalty_enabled resets it to false; the earlier
  // true isn't kept. kds_running stays true although kds_enabled is now false: switching the
  // display off doesn't stop a server that is already running in this process.
  EXPECT_EQ(
      wk.Cmd("get_settings"),
      R"({"ok":{"venue_name":"X","biz_address":"","biz_tax_id":"","receipt_header":"","receipt_footer":"",)"
      R"("receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":0,"kds_enabled":false,)"
      R"("kds_urls":)" +
          Urls() +
          R"(,"kds_running":true,"training_mode":false,"loyalty_enabled":false,"logo_set":false,"pin_lock":false}})");
}

TEST_F(MasterInvokeTest, OpenTabsAboveTheNewTableCountRefuseTheWholeSaveOnPort8420) {
  {
    // The inner block closes this connection before the wk process starts on the same database.
    sql::Db db = Open();
    ASSERT_TRUE(db.Exec(
        "INSERT INTO tabs (client_uuid, table_label, opened_at) VALUES ('t', 'Tisch 12', 'x')"));
  }
  test::InvokeProcess wk(dir_.path());
  // The other fields differ from the defaults too (name, address, width, card payment, kitchen
  // display), so a partly stored save would show in the comparison that follows.
  auto with_tables = [](int n) {
    return R"({"settings":{"venue_name":"Neu","biz_address":"A","biz_tax_id":"","receipt_header":"",)"
           R"("receipt_footer":"","receipt_width":58,"pay_cash":true,"pay_card":false,"table_count":)" +
           std::to_string(n) + R"(,"kds_enabled":true,"training_mode":false,"pin_lock":false}})";
  };
  // Table 12 lies above 10, so its open tab blocks the reduction.
  EXPECT_EQ(wk.Cmd("save_settings", with_tables(10)),
            Err("1 Tisch(e) oberhalb der neuen Anzahl haben noch offene Deckel. Bitte zuerst "
                "kassieren."));
  // Equal to the defaults in full, with kds_running false: the refusal comes before any field is
  // stored and before the server is started.
  EXPECT_EQ(wk.Cmd("get_settings"), std::string(R"({"ok":)") + kDefaults + "}");
  // The limit is inclusive: with 12 tables, table 12 still exists and its tab is no obstacle.
  EXPECT_EQ(wk.Cmd("save_settings", with_tables(12)), kNull);
  EXPECT_NE(wk.Cmd("get_settings").find(R"("venue_name":"Neu")"), std::string::npos);
}

// Checks how the settings argument is decoded from an object or from an array, and which complaint
// wins when several apply.
TEST_F(MasterInvokeTest, SettingsRecordRefusals) {
  test::InvokeProcess wk(dir_.path());
  const std::string kHead = "invalid args `settings` for command `save_settings`: ";
  // Has no braces and no pin_lock, so a case can add its own ending. Each case that appends
  // receipt_width gives that key twice, and the later value is the one that counts.
  const std::string kAll =
      R"("venue_name":"V","biz_address":"","biz_tax_id":"","receipt_header":"","receipt_footer":"",)"
      R"("receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":0,"kds_enabled":false,)"
      R"("training_mode":false)";
  // The array form lists the 16 fields by position; the closing bracket is left to the cases. For
  // a short array, the length in the error is the position of the first missing field that has no
  // default, counted from 0. With 10 elements, kds_urls (10) and kds_running (11) are filled in
  // and training_mode (12) is missing, so the message says 12. With 13, loyalty_enabled and
  // logo_set are filled in and pin_lock gives 15.
  const std::string kArray16 =
      R"(["V","","","","",80,true,true,0,false,[],false,false,false,false,false)";
  // In objects, a wrong type is reported ahead of missing fields, and the text order of the keys
  // doesn't decide: biz_address is reported although pay_cash comes first. Leaving out kds_urls is
  // fine, but null isn't. Key names are case-sensitive, so "Venue_name" doesn't stand in for
  // venue_name; that case cuts the real key off at the first comma. 9223372036854775808 is one
  // more than a signed 64-bit integer holds.
  const struct {
    std::string settings;
    std::string answer;
  } kCases[] = {
      {"{" + kAll + R"(,"pin_lock":false})", kNull},
      {"{" + kAll + "}", Err(kHead + "missing field `pin_lock`")},
      {R"({"biz_address":"","receipt_width":80})", Err(kHead + "missing field `venue_name`")},
      {R"({"receipt_width":"80"})", Err(kHead + "invalid type: string \"80\", expected i64")},
      {"{" + kAll + R"(,"pin_lock":false,"receipt_width":80.0})",
       Err(kHead + "invalid type: floating point `80.0`, expected i64")},
      {R"({"table_count":9223372036854775808})",
       Err(kHead + "invalid value: integer `9223372036854775808`, expected i64")},
      {"{" + kAll + R"(,"pin_lock":false,"kds_urls":null})",
       Err(kHead + "invalid type: null, expected a sequence")},
      {"{" + kAll + R"(,"pin_lock":false,"kds_urls":["a",1]})",
       Err(kHead + "invalid type: integer `1`, expected a string")},
      {"{" + kAll + R"(,"pin_lock":null})", Err(kHead + "invalid type: null, expected a boolean")},
      {R"({"venue_name":null})", Err(kHead + "invalid type: null, expected a string")},
      {R"({"pay_cash":"x","biz_address":5})",
       Err(kHead + "invalid type: integer `5`, expected a string")},
      {"{" + kAll.substr(kAll.find(',') + 1) + R"(,"Venue_name":"V","pin_lock":false})",
       Err(kHead + "missing field `venue_name`")},
      {kArray16 + "]", kNull},
      {kArray16 + ",1]", Err(kHead + "invalid length 17, expected fewer elements in array")},
      {R"(["V","","","","",80,true,true,0,false,[],false,false,false,false])",
       Err(kHead + "invalid length 15, expected struct Settings with 16 elements")},
      {R"(["V","","","","",80,true,true,0])",
       Err(kHead + "invalid length 9, expected struct Settings with 16 elements")},
      {R"(["V","","","","",80,true,true,0,false])",
       Err(kHead + "invalid length 12, expected struct Settings with 16 elements")},
      {R"(["V","","","","",80,true,true,0,false,[],false,false])",
       Err(kHead + "invalid length 15, expected struct Settings with 16 elements")},
      {R"(["V","","","","","80"])", Err(kHead + "invalid type: string \"80\", expected i64")},
      {R"("alles")", Err(kHead + "invalid type: string \"alles\", expected struct Settings")},
      {"null", Err(kHead + "invalid type: null, expected struct Settings")},
      {"7", Err(kHead + "invalid type: integer `7`, expected struct Settings")},
  };
  // The cases share one process. The accepted ones store their settings, but decoding doesn't
  // depend on stored values, so the order of the cases doesn't matter.
  for (const auto& c : kCases)
    EXPECT_EQ(wk.Cmd("save_settings", R"({"settings":)" + c.settings + "}"), c.answer)
        << c.settings;
  // Without any arguments the failure comes one step earlier, at the missing key, and has its own
  // wording after the same prefix.
  EXPECT_EQ(wk.Cmd("save_settings"), Err("invalid args `settings` for command `save_settings`: "
                                         "command save_settings missing required key settings"));
}

TEST_F(MasterInvokeTest, StandaloneStart) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("start_standalone"),
            Err("invalid args `venueName` for command `start_standalone`: command start_standalone "
                "missing required key venueName"));
  EXPECT_EQ(wk.Cmd("start_standalone", R"({"venueName":" Café Süd "})"), kNull);
  // A second start is accepted but changes nothing: the status below still has the first name,
  // trimmed.
  EXPECT_EQ(wk.Cmd("start_standalone", R"({"venueName":"Anders"})"), kNull);
  std::string status = wk.Cmd("status");
  EXPECT_NE(status.find(R"("standalone":true,"venue_name":"Café Süd","register_name":"Kasse 1")"),
            std::string::npos)
      << status;
}

// ---- Menu CSV ----

TEST_F(MasterInvokeTest, MenuCsvThroughCommands) {
  test::InvokeProcess wk(dir_.path());
  std::string in = dir_.File("in.csv");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // command reads it. Binary mode keeps the \r\n as written. The first row has a quoted field with
  // doubled quotes and a semicolon, and a price with a currency sign; the second stops after the
  // price.
  std::ofstream(in, std::ios::binary) << "Kategorie;Artikel;Preis\r\n"
                                         "Getränke;\"Saft \"\"frisch\"\"; groß\";3,50 €;7;19;1\r\n"
                                         "Getränke;Cola;2,5\r\n";
  EXPECT_EQ(wk.Cmd("import_menu_csv", R"({"path":)" + Q(in) + "}"),
            Ok("2 Artikel neu angelegt, 0 aktualisiert."));
  // Importing the same file again matches the existing items and updates them, so no duplicates
  // appear.
  EXPECT_EQ(wk.Cmd("import_menu_csv", R"({"path":)" + Q(in) + "}"),
            Ok("0 Artikel neu angelegt, 2 aktualisiert."));
  std::string out = dir_.File("out.csv");
  EXPECT_EQ(wk.Cmd("export_menu_csv", R"({"path":)" + Q(out) + "}"),
            Ok("2 Artikel exportiert nach " + out));
  // Read in binary so that the byte order mark and the \r\n endings are compared as they were
  // written.
  std::ifstream file(out, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  // The short Cola row shows the import defaults: tax rate 19, no takeaway rate, available. Its
  // price 2,5 is written as 2,50, and the currency sign of the other price is gone. The field with
  // quotes and a semicolon is quoted again, so the export can be imported.
  EXPECT_EQ(bytes.str(),
            "\xEF\xBB\xBF"
            "Kategorie;Artikel;Preis;Steuersatz;Steuersatz ausser Haus;Verfuegbar\r\n"
            "Getränke;\"Saft \"\"frisch\"\"; groß\";3,50;7;19;1\r\n"
            "Getränke;Cola;2,50;19;;1\r\n");

  std::ofstream(in, std::ios::binary) << "Getränke;Cola;2,50;-100\n";
  EXPECT_EQ(wk.Cmd("import_menu_csv", R"({"path":)" + Q(in) + "}"),
            Err("Zeile 1: Steuersatz muss zwischen 0 und 100 liegen."));
  EXPECT_EQ(wk.Cmd("import_menu_csv", R"({"path":)" + Q(dir_.File("fehlt.csv")) + "}"),
            Err("Datei nicht lesbar: No such file or directory (os error 2)"));
  // The folder doesn't exist, and the export reports that instead of creating it.
  EXPECT_EQ(wk.Cmd("export_menu_csv", R"({"path":)" + Q(dir_.File("fehlt/x.csv")) + "}"),
            Err("Datei nicht schreibbar: No such file or directory (os error 2)"));
  EXPECT_EQ(wk.Cmd("import_menu_csv", R"({"path":1})"),
            Err("invalid args `path` for command `import_menu_csv`: invalid type: integer `1`, "
                "expected a string"));
}

}  // namespace
}  // namespace wk
