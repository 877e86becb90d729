// Pairing with a code and unpairing, against the fake cloud.
#include <gtest/gtest.h>

#include "base/json.h"
#include "commands/lib.h"
#include "menu/master.h"
#include "sales/loyalty.h"
#include "sales/pos.h"
#include "store/backup.h"
#include "support/cloud_register.h"

namespace wk {
namespace {

// Runs sync::Pair, sync::Unpair and the "pair" command against a scripted cloud, then checks the
// returned text, the token in the secret store, the sync_meta rows and the local tables. The
// pairing tests begin unpaired and send a request through the fake; the unpairing fixture writes
// its pairing straight into the store, so the setup leaves no request in the cloud's log. Cases in
// a loop share one database, so a loop clears whatever would disturb its next case. The longer
// unpairing tests take local rows through push and pull first, to show which of them survive.
constexpr char kCodeRefused[] =
    "Kopplungscode ungültig. Bitte im Web-Interface unter „Standorte & Kassen“ prüfen.";

// Nothing is paired at the start; the checks for an empty sync_meta after a failed pairing depend
// on that.
class PairTest : public test::CloudRegisterTest {};

TEST_F(PairTest, PairsStoresTokenAndNamesAndAnswersTheVenue) {
  // The padding is a space, a tab and a newline; the request body below must hold the bare
  // ABCD-1234.
  auto venue = sync::Pair(app_, " \tABCD-1234\n");
  ASSERT_TRUE(venue) << venue.error();
  EXPECT_EQ(*venue, "Café Morgenrot");
  auto log = cloud_.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["target"], "/api/pos/pair");
  // No token is stored yet at this point, so the request has to identify itself by the code in its
  // body alone.
  for (const auto& h : log[0]["headers"]) EXPECT_NE(h[0], "Authorization");
  // Compared as an unordered object: the order of the keys carries no meaning.
  EXPECT_EQ(
      nlohmann::json::parse(log[0]["body"].get<std::string>()),
      (nlohmann::json{{"pairingCode", "ABCD-1234"}, {"deviceInfo", "Wenu Kasse Desktop · linux"}}));
  EXPECT_EQ(*secrets_.Load(sync::kTokenService, sync::kTokenAccount), "token-1");
  // Compares the whole table, so one key too many fails just as one too few does. ORDER BY key
  // keeps the joined text stable.
  EXPECT_EQ(Rows("SELECT key || '=' || value FROM sync_meta ORDER BY key"),
            "location_name=Hauptstraße|register_id=reg-1|register_name=Kasse 1|"
            "venue_id=venue-1|venue_name=Café Morgenrot");
  EXPECT_TRUE(Paired());
}

TEST_F(PairTest, SendsTheCodeTrimmedAndOtherwiseUnchanged) {
  const struct {
    const char* typed;
    const char* sent;
  } kCases[] = {{"", ""}, {"  \n", ""}, {"ab cd", "ab cd"}, {"\u3000x y\r\n", "x y"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    // Empties the log; otherwise the second case would find two pairing bodies where one is
    // expected.
    cloud_.Reset();
    auto r = sync::Pair(app_, c.typed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kCodeRefused);
    ASSERT_EQ(Bodies("/api/pos/pair").size(), 1u);
    EXPECT_EQ(Bodies("/api/pos/pair")[0]["pairingCode"], c.sent);
  }
}

// A reply counts only as a whole: in "no location" the token and the venue are readable, and still
// neither may be stored. Status 400 and 404 both blame the code, while 401 and 500 are reported
// with their status line.
TEST_F(PairTest, AFailedPairingStoresNothing) {
  const std::string complete =
      R"({"deviceToken":"t","venue":{"id":"v","name":"V"},"location":{"id":"l","name":"L"},)"
      R"("register":{"id":"r","name":"R"}})";
  const struct {
    const char* name;
    Json script;
    const char* expect;  // ending in "…": a prefix
  } kCases[] = {
      {"400", {{"status", 400}}, kCodeRefused},
      {"404", {{"status", 404}}, kCodeRefused},
      {"401", {{"status", 401}}, "Kopplung fehlgeschlagen (HTTP 401 Unauthorized)"},
      {"500", {{"status", 500}}, "Kopplung fehlgeschlagen (HTTP 500 Internal Server Error)"},
      {"no location",
       {{"status", 200},
        {"body",
         R"({"deviceToken":"t","venue":{"id":"v","name":"V"},"register":{"id":"r","name":"R"}})"}},
       "Antwort unlesbar: missing field `location`"},
      {"token not text",
       {{"status", 200}, {"body", R"({"deviceToken":5})"}},
       "Antwort unlesbar: invalid type: integer `5`, expected a string"},
      {"venue not an object",
       {{"status", 200}, {"body", R"({"deviceToken":"t","venue":[]})"}},
       "Antwort unlesbar: invalid type: sequence, expected struct NamedId"},
      {"reply not an object",
       {{"status", 200}, {"body", "[]"}},
       "Antwort unlesbar: invalid type: sequence, expected struct PairResponse"},
      {"empty body", {{"status", 200}, {"body", ""}}, "Antwort unlesbar: …"},
      {"no answer", {{"kind", "close"}}, "Keine Verbindung zur Cloud: …"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The scripted entry replaces the normal answer, so a code that would otherwise pair fails
    // here for the scripted reason.
    cloud_.Script(Json::array({c.script}));
    auto r = sync::Pair(app_, "ABCD-1234");
    ASSERT_FALSE(r);
    EXPECT_TRUE(test::MatchesMessage(r.error(), c.expect));
    // Token and sync_meta are separate stores, so both are checked: either one filled alone would
    // be half a pairing.
    EXPECT_FALSE(secrets_.Has(sync::kTokenService, sync::kTokenAccount));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_meta"), 0);
  }
  // Extra members are ignored.
  Json extra = Json::parse(complete);
  extra["location"]["address"] = "Weg 1";
  extra["more"] = true;
  cloud_.Reply(200, DumpJson(extra));
  // Even the code "x" pairs, because the prepared reply does not depend on it. value_or turns an
  // error into a text that cannot equal the venue name "V".
  EXPECT_EQ(sync::Pair(app_, "x").value_or("<failed>"), "V");
}

TEST_F(PairTest, ATokenThatCannotBeStoredLeavesTheRegisterUnpaired) {
  secrets_.fail_store = true;
  auto r = sync::Pair(app_, "ABCD-1234");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Token nicht speicherbar: ")) << r.error();
  EXPECT_EQ(MetaOr("venue_id"), "<none>");
}

// Pairs three times: with venue-1, with venue-1 under a new token, and with venue-2. Nothing waits
// to be sent, so the change of venue is allowed and only the fate of the pull position is in
// question.
TEST_F(PairTest, PairingAgainKeepsThePullPositionOnlyForTheSameVenue) {
  ASSERT_TRUE(sync::Pair(app_, "ABCD-1234"));
  Meta("pull_cursor", "c-7");
  Meta("last_pull", "2026-01-01T10:00:00+01:00");
  // The venue stays venue-1, so c-7 is still a position in the same venue's changes, and only the
  // token is replaced.
  cloud_.State({{"token", "token-2"}});
  ASSERT_TRUE(sync::Pair(app_, "ABCD-1234"));
  EXPECT_EQ(MetaOr("pull_cursor"), "c-7");
  EXPECT_EQ(*secrets_.Load(sync::kTokenService, sync::kTokenAccount), "token-2");

  // A position in venue-1's changes means nothing for venue-2; keeping it could make the first
  // pull skip rows, so both pull keys must be gone.
  cloud_.State({{"venue", {{"id", "venue-2"}, {"name", "Neu"}}}});
  ASSERT_TRUE(sync::Pair(app_, "ABCD-1234"));
  EXPECT_EQ(MetaOr("venue_id"), "venue-2");
  EXPECT_EQ(MetaOr("pull_cursor"), "<none>");
  EXPECT_EQ(MetaOr("last_pull"), "<none>");
}

// The stored venue is venue-old and the fake answers with another, so the change of venue is
// refused while unsent rows exist. Unlike unpairing, this count includes edits of master data and
// deletion records: one dirty item and one tombstone make 2.
TEST_F(PairTest, PairingWithAnotherVenueWaitsUntilEverythingIsSent) {
  const struct {
    const char* name;
    const char* pending;
    const char* refusal;
  } kCases[] = {
      {"a booking",
       "INSERT INTO orders (client_uuid, receipt_no, sold_at, synced) VALUES ('o', 'R', 't', 0)",
       "1 Buchung(en) sind noch nicht übertragen. Bitte zuerst synchronisieren — sonst gehen "
       "diese Umsätze verloren."},
      {"an edit and a deletion",
       "INSERT INTO items (id, name, dirty) VALUES ('i', 'I', 1);"
       "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'x', 't')",
       "2 Buchung(en) sind noch nicht übertragen. Bitte zuerst synchronisieren — sonst gehen "
       "diese Umsätze verloren."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's rows; the order left from the first case would raise the second
    // count from 2 to 3.
    Sql("DELETE FROM orders; DELETE FROM items; DELETE FROM sync_tombstones;");
    PairDirectly("venue-old", "old-token");
    Meta("pull_cursor", "c-old");
    Sql(c.pending);
    auto r = sync::Pair(app_, "ABCD-1234");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.refusal);
    // A refusal leaves the old pairing fully usable: venue, pull position and token are as before.
    EXPECT_EQ(MetaOr("venue_id"), "venue-old");
    EXPECT_EQ(MetaOr("pull_cursor"), "c-old");
    EXPECT_EQ(*secrets_.Load(sync::kTokenService, sync::kTokenAccount), "old-token");
  }
}

// A stored venue that cannot be read fails the pairing: taken as "none stored", the
// check for another venue would be skipped and the old pull position kept.
TEST_F(PairTest, AnUnreadableStoredVenueFailsThePairing) {
  PairDirectly("venue-old", "old-token");
  Meta("pull_cursor", "c-old");
  // Turns the stored venue into a one-byte blob, so that the row exists but reading it as text
  // fails.
  Sql("UPDATE sync_meta SET value = X'00' WHERE key = 'venue_id'");
  auto r = sync::Pair(app_, "ABCD-1234");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "kein Text");
  // The comparison inside SELECT yields 1 while the value is still the blob, which shows that the
  // failed pairing did not overwrite it.
  EXPECT_EQ(Int("SELECT typeof(value) = 'blob' FROM sync_meta WHERE key = 'venue_id'"), 1);
  EXPECT_EQ(MetaOr("pull_cursor"), "c-old");
  EXPECT_EQ(*secrets_.Load(sync::kTokenService, sync::kTokenAccount), "old-token");
}

// Goes through the command table instead of calling sync::Pair directly. The answer is read right
// after each Dispatch, so the test relies on the callback having run by then.
TEST_F(PairTest, TheCommandRunsAsATaskAndRefusesAMissingCode) {
  const lib::Command* cmd = lib::FindCommand("pair");
  ASSERT_NE(cmd, nullptr);
  EXPECT_TRUE(cmd->task);
  std::string answer;
  lib::Dispatch(app_, "pair", args::In::object(),
                [&](const lib::Reply& r) { answer = r ? *r : r.error(); });
  EXPECT_EQ(answer,
            "invalid args `code` for command `pair`: command pair missing required key code");
  // The missing argument is refused before anything reaches the network.
  EXPECT_EQ(Requests(), 0u);
  lib::Dispatch(app_, "pair", args::In{{"code", "ABCD-1234"}},
                [&](const lib::Reply& r) { answer = r ? *r : r.error(); });
  // A command answers in JSON, so the venue's name arrives with its quotes, unlike the plain text
  // from sync::Pair.
  EXPECT_EQ(answer, "\"Café Morgenrot\"");
}

// Starts each test paired, with seven sync_meta values named after their keys, such as
// "old-pull_cursor". A value found after unpairing therefore shows that it was kept and not
// written anew.
class UnpairTest : public test::CloudRegisterTest {
 protected:
  void SetUp() override {
    // The base setup has to come first, since pairing and Meta() work on the register it prepares.
    CloudRegisterTest::SetUp();
    PairDirectly();
    for (const char* key : {"register_id", "pull_cursor", "last_pull", "location_name",
                            "venue_name", "register_name", "receipt_prefix"})
      Meta(key, std::string("old-") + key);
  }
};

// Only bookings hold up unpairing. The closed shift and its cash movement make 2; the movement
// names no synced value and counts as unsent by default. An open shift with synced = 0 does not
// count, nor does a dirty item.
TEST_F(UnpairTest, RefusesWhileBookingsWait) {
  const struct {
    const char* name;
    const char* setup;
    int64_t pending;  // 0: unpairing goes ahead
  } kCases[] = {
      {"an unsent order",
       "INSERT INTO orders (client_uuid, receipt_no, sold_at, synced) VALUES ('o', 'R', 't', 0)",
       1},
      {"a closed unsent shift and a cash movement",
       "INSERT INTO shifts (client_uuid, opened_at, closed_at, synced) VALUES ('s', 't', 't', 0);"
       "INSERT INTO cash_movements (client_uuid, shift_uuid, created_at) VALUES ('m', 's', 't')",
       2},
      {"an open shift does not count",
       "INSERT INTO shifts (client_uuid, opened_at, synced) VALUES ('s', 't', 0)", 0},
      {"sent bookings and master edits do not count",
       "INSERT INTO orders (client_uuid, receipt_no, sold_at, synced) VALUES ('o', 'R', 't', 1);"
       "INSERT INTO items (id, name, dirty) VALUES ('i', 'I', 1)",
       0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Sql(c.setup);
    // The refusing cases stand first in the table because they expect "old-pull_cursor", which
    // only SetUp writes and a successful unpairing removes.
    Status s = sync::Unpair(app_);
    if (c.pending == 0) {
      EXPECT_TRUE(s) << s.error();
      EXPECT_FALSE(Paired());
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error(), sync::PendingRefusal(c.pending));
      EXPECT_TRUE(Paired());
      EXPECT_EQ(MetaOr("pull_cursor"), "old-pull_cursor");
    }
    // The next case needs empty tables for its count and a pairing to remove, which a case with 0
    // pending has just taken away.
    Sql("DELETE FROM orders; DELETE FROM shifts; DELETE FROM cash_movements; DELETE FROM items");
    PairDirectly();
  }
  // Unpairing is purely local: neither the refusals nor the successful runs contacted the cloud.
  EXPECT_EQ(Requests(), 0u);
}

// Fills the tables with edited and clean rows that carry no made_here mark, so dirty alone decides
// for menu and staff. The customer goes although it is dirty.
TEST_F(UnpairTest, KeepsLocalEditsAndGoesOnStandalone) {
  Sql("INSERT INTO categories (id, name, dirty) VALUES ('c-kept', 'K', 0), ('c-gone', 'G', 0),"
      "('c-edited', 'E', 1);"
      "INSERT INTO items (id, category_id, name, dirty) VALUES ('i-edited', 'c-kept', 'E', 1),"
      "('i-clean', 'c-gone', 'C', 0);"
      "INSERT INTO staff (id, name, pin_hash, dirty) VALUES ('s-edited', 'S', 'h', 1), "
      "('s-clean', 'T', 'h', 0);"
      "INSERT INTO customers (id, name, dirty) VALUES ('k', 'K', 1);"
      "INSERT INTO discounts (id, name) VALUES ('d', 'D');"
      "INSERT INTO config (cfg_key, value_json) VALUES ('k', '1');"
      "INSERT INTO locations (id, name) VALUES ('l', 'L');"
      "INSERT INTO registers (id, name) VALUES ('r', 'R');"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'x', 't');");
  ASSERT_TRUE(sync::Unpair(app_));
  // c-kept is clean but stays because the surviving item i-edited belongs to it; c-gone goes
  // together with its clean item. Which categories stay thus depends on which items do.
  EXPECT_EQ(Rows("SELECT id FROM categories ORDER BY id"), "c-edited|c-kept");
  EXPECT_EQ(Rows("SELECT id FROM items"), "i-edited");
  EXPECT_EQ(Rows("SELECT id FROM staff"), "s-edited");
  // Counts cannot be negative, so a sum of 0 proves each of the six tables empty.
  EXPECT_EQ(Int("SELECT (SELECT COUNT(*) FROM customers) + (SELECT COUNT(*) FROM discounts) + "
                "(SELECT COUNT(*) FROM config) + (SELECT COUNT(*) FROM locations) + "
                "(SELECT COUNT(*) FROM registers) + (SELECT COUNT(*) FROM sync_tombstones)"),
            0);
  EXPECT_FALSE(secrets_.Has(sync::kTokenService, sync::kTokenAccount));
  // An item is left, so the register goes on alone: standalone=1 is added, and the receipt prefix
  // and the names of venue and register stay. The ids, the location name and the pull position go.
  EXPECT_EQ(Rows("SELECT key || '=' || value FROM sync_meta ORDER BY key"),
            "receipt_prefix=old-receipt_prefix|register_name=old-register_name|standalone=1|"
            "venue_name=old-venue_name");
}

// A register that started alone, was paired and synchronised keeps the menu and staff it
// made itself, though the upload cleared their marks and a pull brought them back; what came
// from the cloud unchanged goes.
TEST_F(UnpairTest, KeepsWhatWasMadeHereAfterItWasUploaded) {
  // The new ids are needed later, both to send the same rows back from the cloud and to find them
  // after unpairing.
  auto cat = master::UpsertCategory(db_, std::nullopt, "Kuchen");
  ASSERT_TRUE(cat) << cat.error();
  master::ItemInput item;
  item.category_id = *cat;
  item.name = "Apfelkuchen";
  item.terms.price_cents = 390;
  auto own = master::UpsertItem(db_, item);
  ASSERT_TRUE(own) << own.error();
  auto cook = master::UpsertStaff(db_, {std::nullopt, "Mia", "1234", "cashier", true});
  ASSERT_TRUE(cook) << cook.error();

  // The cloud sends its own menu and staff, and the register's item back under its own
  // name, as a second register would.
  Json pull = {{"nextCursor", "c1"},
               {"changes",
                {{"categories", Json::array({{{"id", "c-cloud"}, {"name", "Wolke"}, {"sort", 1}}})},
                 {"items", Json::array({{{"id", "i-cloud"},
                                         {"category_id", "c-cloud"},
                                         {"name", "Brezel"},
                                         {"price_cents", 150},
                                         {"tax_rate", 7},
                                         {"available", 1}},
                                        {{"id", *own},
                                         {"category_id", *cat},
                                         {"name", "Apfelkuchen (Cloud)"},
                                         {"price_cents", 400},
                                         {"tax_rate", 7},
                                         {"available", 1}}})},
                 {"staff", Json::array({{{"id", "s-cloud"},
                                         {"name", "Chef"},
                                         {"pin_hash", "x"},
                                         {"role", "admin"},
                                         {"active", 1}}})}}}};
  cloud_.State({{"pulls", Json::array({pull})}});
  // The push must come before the pull. It clears the dirty marks; an item still dirty would be
  // protected from the pull and keep its local name.
  ASSERT_TRUE(sync::PushPending(app_));
  ASSERT_TRUE(sync::SyncNow(app_));
  // With no dirty row left, the old rule alone would now delete the register's own menu and staff
  // at unpairing.
  EXPECT_EQ(Int("SELECT (SELECT COUNT(*) FROM items WHERE dirty = 1) + (SELECT COUNT(*) FROM "
                "categories WHERE dirty = 1) + (SELECT COUNT(*) FROM staff WHERE dirty = 1)"),
            0);
  // The changed name proves that the pull really overwrote the item, so the mark has to survive
  // that write as well.
  EXPECT_EQ(Rows("SELECT name FROM items WHERE id = '" + *own + "'"), "Apfelkuchen (Cloud)");
  // The mark travels nowhere.
  for (const auto& body : Bodies("/api/pos/sync/push"))
    EXPECT_EQ(body.dump().find("made_here"), std::string::npos);

  // Rows from before the mark existed keep the old rule: clean ones go, edited ones stay.
  Sql("INSERT INTO categories (id, name, dirty) VALUES ('c-old', 'Alt', 0);"
      "INSERT INTO items (id, category_id, name, dirty) VALUES ('i-old', 'c-old', 'Alt', 0),"
      "('i-old-edited', 'c-old', 'Bearbeitet', 1)");

  ASSERT_TRUE(sync::Unpair(app_));
  // Sorted by name, "Alt" comes before "Kuchen". The clean c-old stays because i-old-edited
  // belongs to it, while c-cloud goes with its item.
  EXPECT_EQ(Rows("SELECT id FROM categories ORDER BY name"), "c-old|" + *cat);
  // "Brezel" came from the cloud and the old clean "Alt" has no mark, so both are gone.
  EXPECT_EQ(Rows("SELECT name FROM items ORDER BY name"), "Apfelkuchen (Cloud)|Bearbeitet");
  EXPECT_EQ(Rows("SELECT name FROM staff"), "Mia");
  EXPECT_FALSE(Paired());
  EXPECT_EQ(MetaOr("standalone"), "1");
  EXPECT_EQ(MetaOr("venue_name"), "old-venue_name");
}

// A customer made here is the register's own record of a promise to a guest: it stays
// with its points and journal through pairing, both ways of the sync and unpairing. The
// cloud's customers go, and a deletion from the cloud still removes one made here.
TEST_F(UnpairTest, KeepsTheCustomersMadeHereWithTheirPoints) {
  // Set before the sale, so that the booking below can earn points.
  Meta("loyalty_enabled", "1");
  AddItem("menue", "Menü", 2500);
  auto own = loyalty::UpsertCustomer(db_, std::nullopt, "Stammgast Müller", "", "", "", 0);
  ASSERT_TRUE(own) << own.error();
  auto moved = loyalty::UpsertCustomer(db_, std::nullopt, "Weggezogen", "", "", "", 5);
  ASSERT_TRUE(moved) << moved.error();
  pos::OrderTerms terms = Paid({Cash(2500)});
  terms.customer = pos::CustomerUse{*own, 0};
  auto sale = Book({{"menue", 1, {}, 1}}, terms);
  ASSERT_TRUE(sale) << sale.error();
  const std::string kPoints = "SELECT loyalty_points FROM customers WHERE id = '" + *own + "'";
  const int64_t points = Int(kPoints);
  // With 0 points, the later comparison would hold even if unpairing had reset the balance.
  ASSERT_GT(points, 0);

  // The cloud sends the register's customer back, one of its own, and the deletion of the
  // other customer made here.
  Json pull = {
      {"nextCursor", "c1"},
      {"changes",
       {{"customers",
         Json::array({{{"id", *own}, {"name", "Stammgast Müller"}, {"loyalty_points", points}},
                      {{"id", "k-cloud"}, {"name", "Gast der Zentrale"}, {"loyalty_points", 40}},
                      {{"id", *moved}, {"deleted", 1}}})}}}};
  cloud_.State({{"pulls", Json::array({pull})}});
  // Sends both customers first, so that neither is dirty when the cloud's rows for them arrive.
  ASSERT_TRUE(sync::PushPending(app_));
  ASSERT_TRUE(sync::SyncNow(app_));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM customers WHERE dirty = 1"), 0);
  // "Weggezogen" is gone although it was made here: the mark protects against unpairing, not
  // against a deletion from the cloud.
  EXPECT_EQ(Rows("SELECT name FROM customers ORDER BY name"), "Gast der Zentrale|Stammgast Müller");
  for (const auto& body : Bodies("/api/pos/sync/push"))
    EXPECT_EQ(body.dump().find("made_here"), std::string::npos);
  const std::string kJournal =
      "SELECT customer_id || ':' || kind || ':' || delta || ':' || points_after FROM loyalty_tx "
      "ORDER BY id";
  // Taken after the pull and just before unpairing, so a difference below can come only from
  // unpairing.
  const std::string journal = Rows(kJournal);

  ASSERT_TRUE(sync::Unpair(app_));
  EXPECT_EQ(Rows("SELECT name FROM customers"), "Stammgast Müller");
  EXPECT_EQ(Int(kPoints), points);
  EXPECT_EQ(Rows(kJournal), journal);
  EXPECT_FALSE(Paired());
}

// A backup written before rows carried the mark restores; its rows carry none, so the
// old rule holds for them: clean ones go at unpairing, edited ones stay, customers go.
TEST_F(UnpairTest, ABackupFromBeforeTheMarkRestoresAndKeepsTheOldRule) {
  // One clean and one edited item share the category, so the kept item must hold it; the customer
  // is dirty and has 12 points, yet goes.
  Sql("INSERT INTO categories (id, name, dirty) VALUES ('c', 'Alt', 0);"
      "INSERT INTO items (id, category_id, name, dirty) VALUES ('i-clean', 'c', 'Sauber', 0),"
      "('i-edited', 'c', 'Bearbeitet', 1);"
      "INSERT INTO staff (id, name, pin_hash, dirty) VALUES ('s', 'Sauber', 'h', 0);"
      "INSERT INTO customers (id, name, loyalty_points, dirty) VALUES ('k', 'Alt', 12, 1)");
  const std::string backup = dir_.File("alt.sqlite");
  ASSERT_TRUE(db::WriteBackup(db_, backup));
  {
    // The enclosing block closes this second connection before RestoreBackup uses the file.
    auto old = sql::Db::Open(backup, 0x6);  // read and write
    ASSERT_TRUE(old);
    // WriteBackup copies today's schema, so the newer columns are dropped to give the file its
    // older shape.
    ASSERT_TRUE(
        old->Exec("ALTER TABLE categories DROP COLUMN made_here;"
                  "ALTER TABLE items DROP COLUMN made_here;"
                  "ALTER TABLE staff DROP COLUMN made_here;"
                  "ALTER TABLE customers DROP COLUMN made_here;"
                  "ALTER TABLE guest_job_items DROP COLUMN booked_qty"));
  }
  auto restored = db::RestoreBackup(db_, backup);
  ASSERT_TRUE(restored) << restored.error();
  // Opening adds the missing columns again. Restored rows get NULL in made_here, which keeps
  // "unknown" apart from a mark that was set.
  sql::Db next = Open();  // the next command's schema step
  EXPECT_EQ(*sql::QueryInt(next, "SELECT COUNT(*) FROM items WHERE made_here IS NULL"), 2);
  EXPECT_EQ(*sql::QueryInt(next, "SELECT COUNT(*) FROM customers WHERE made_here IS NULL"), 1);

  ASSERT_TRUE(sync::Unpair(app_));
  EXPECT_EQ(Rows("SELECT id FROM items"), "i-edited");
  EXPECT_EQ(Rows("SELECT id FROM categories"), "c");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM staff"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM customers"), 0);
}

// The sole item is clean and goes. With no item left, sync_meta is emptied completely, including
// the names and the receipt prefix that otherwise stay, and no standalone row is written.
TEST_F(UnpairTest, WithoutItemsTheRegisterIsBackAtItsFirstStart) {
  Sql("INSERT INTO items (id, name, dirty) VALUES ('i', 'I', 0)");
  ASSERT_TRUE(sync::Unpair(app_));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_meta"), 0);
  // A new pairing then starts its pulls from the beginning.
  ASSERT_TRUE(sync::Pair(app_, "ABCD-1234"));
  ASSERT_TRUE(sync::SyncNow(app_));
  // The target has no cursor parameter, so the old pull position did not outlive the unpairing.
  EXPECT_EQ(cloud_.Log().back()["target"], "/api/pos/sync/pull");
}

}  // namespace
}  // namespace wk
