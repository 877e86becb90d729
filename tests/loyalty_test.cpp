// Customers and loyalty points.
#include "sales/loyalty.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/json.h"
#include "store/audit.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

class LoyaltyTest : public test::SaleTest {
 protected:
  // Returns either the customer's id or the error message in one string, so a test can compare
  // both outcomes directly. A new id is recognised by its 36 characters.
  std::string Save(std::optional<std::string> id, const std::string& name, int64_t points,
                   const std::string& phone = "", const std::string& email = "",
                   const std::string& note = "") {
    auto r = loyalty::UpsertCustomer(db_, id, name, phone, email, note, points);
    return r ? *r : r.error();
  }
  // In SQLite, joining text with NULL gives NULL, so the two columns that may be empty are
  // replaced by the word NULL; otherwise the whole row would vanish from the comparison. Rows are
  // separated by "|".
  std::string Journal() {
    return Rows(
        "SELECT customer_id || ':' || kind || ':' || delta || ':' || points_after || ':' || "
        "COALESCE(order_uuid, 'NULL') || ':' || COALESCE(staff, 'NULL') FROM loyalty_tx ORDER BY "
        "id");
  }
  // Entries come newest first, so the latest correction stands at the front of the expected text.
  std::string AuditDetails() {
    auto list = audit::ListAuditEntries(db_, 50);
    std::string out;
    for (const auto& e : *list) out += e.action + "=" + e.details.value_or("") + ";";
    return out;
  }
};

// Surrounding spaces are trimmed and a blank phone is stored as NULL. A negative opening balance
// becomes 0. Only an opening balance above zero gets a journal row, with the full amount as its
// delta and the signed-in staff member's name; the audit log stays empty in each case.
TEST_F(LoyaltyTest, NewCustomers) {
  Meta("current_staff", "Anna");
  const struct {
    const char* name;
    int64_t points;
    const char* phone;
    const char* stored;  // name;phone;email;note;points
    const char* journal;
  } kCases[] = {
      {"  Bernd ", -5, "  ", "Bernd;NULL;NULL;NULL;0", ""},
      {"Carla", 0, " 0171 ", "Carla;0171;NULL;NULL;0", ""},
      {"Dora", 50, "", "Dora;NULL;NULL;NULL;50", ":korrektur:50:50:NULL:Anna"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM customers; DELETE FROM loyalty_tx");
    std::string id = Save(std::nullopt, c.name, c.points, c.phone);
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(Rows("SELECT name || ';' || COALESCE(phone, 'NULL') || ';' || COALESCE(email, "
                   "'NULL') || ';' || "
                   "COALESCE(note, 'NULL') || ';' || loyalty_points || ';' || dirty || ';' || "
                   "(updated_at LIKE '%+00:00') "
                   "FROM customers WHERE id = '" +
                   id + "'"),
              std::string(c.stored) + ";1;1");
    EXPECT_EQ(Journal(), *c.journal ? id + c.journal : "");
  }
  EXPECT_EQ(AuditDetails(), "");
}

TEST_F(LoyaltyTest, SavingAnExistingCustomer) {
  std::string id = Save(std::nullopt, "Anna", 50, "1", "a@b", "Stammgast");
  // Clears the traces of the first save: the journal must then show just the correction, and dirty
  // can only be 1 again if the second save sets it.
  Sql("DELETE FROM loyalty_tx; UPDATE customers SET dirty = 0");
  EXPECT_EQ(Save(id, " Anna Maria ", 80, " ", "neu@b", ""), id);
  EXPECT_EQ(Rows("SELECT name || ';' || COALESCE(phone, 'NULL') || ';' || email || ';' || "
                 "COALESCE(note, 'NULL') "
                 "|| ';' || loyalty_points || ';' || dirty FROM customers"),
            "Anna Maria;NULL;neu@b;NULL;80;1");
  EXPECT_EQ(Journal(), id + ":korrektur:30:80:NULL:NULL");
  EXPECT_EQ(AuditDetails(), "punkte_korrektur=Anna Maria: 50 → 80 Punkte;");
  // The same balance writes neither journal nor audit.
  EXPECT_EQ(Save(id, "Anna", 80), id);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM loyalty_tx"), 1);
  // A negative balance is held at 0, and the journal records the change that really took place:
  // -80, not -83.
  EXPECT_EQ(Save(id, "Anna", -3), id);
  EXPECT_EQ(Journal(), id + ":korrektur:30:80:NULL:NULL|" + id + ":korrektur:-80:0:NULL:NULL");
  EXPECT_EQ(AuditDetails(),
            "punkte_korrektur=Anna: 80 → 0 Punkte;punkte_korrektur=Anna Maria: 50 → 80 Punkte;");
}

// A non-breaking space counts as blank too, so a name made of it is refused. An unknown id is an
// error rather than a new customer, and after the three refusals the stored customer is unchanged.
TEST_F(LoyaltyTest, RefusedSaves) {
  std::string id = Save(std::nullopt, "Anna", 50);
  const struct {
    std::optional<std::string> id;
    const char* name;
    const char* message;
  } kCases[] = {
      {std::nullopt, "", "Der Kundenname darf nicht leer sein."},
      {id, " \t\u00a0", "Der Kundenname darf nicht leer sein."},
      {"gibt-es-nicht", "Bernd", "Kunde nicht gefunden."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Save(c.id, c.name, 10), c.message);
  }
  EXPECT_EQ(Rows("SELECT name || ':' || loyalty_points FROM customers"), "Anna:50");
}

TEST_F(LoyaltyTest, BalanceAndJournalRowAreSavedTogether) {
  std::string id = Save(std::nullopt, "Anna", 50);
  // The trigger makes the journal insert fail after everything else about the save is valid. Its
  // text must come back as the error, and neither the new balance of 80 nor the customer Bernd may
  // remain.
  Sql("CREATE TRIGGER journal_full BEFORE INSERT ON loyalty_tx BEGIN SELECT RAISE(ABORT, 'Journal "
      "voll'); END");
  EXPECT_EQ(Save(id, "Anna", 80), "Journal voll");
  EXPECT_EQ(Save(std::nullopt, "Bernd", 20), "Journal voll");
  EXPECT_EQ(Rows("SELECT name || ':' || loyalty_points FROM customers"), "Anna:50");
  EXPECT_EQ(AuditDetails(), "");
  // Without a points change there is no journal row to fail.
  EXPECT_EQ(Save(id, "Anna B", 50), id);
}

TEST_F(LoyaltyTest, ListIsByNameWithoutRegardToCase) {
  AddCustomer("3", "carla", 7);
  AddCustomer("1", "Bernd", 0);
  AddCustomer("2", "anna", 12);
  // SQLite keeps "viele" as text even in an integer column, so customer 4 has an unreadable
  // balance. The list leaves that row out and still returns the other three.
  Sql("UPDATE customers SET phone = '0171', note = 'VIP' WHERE id = '2';"
      "INSERT INTO customers (id, name, loyalty_points) VALUES ('4', 'kaputt', 'viele')");
  auto list = loyalty::LoadCustomers(db_);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(
      DumpJson(JsonList(*list)),
      R"([{"id":"2","name":"anna","phone":"0171","email":null,"note":"VIP","loyalty_points":12},)"
      R"({"id":"1","name":"Bernd","phone":null,"email":null,"note":null,"loyalty_points":0},)"
      R"({"id":"3","name":"carla","phone":null,"email":null,"note":null,"loyalty_points":7}])");
}

TEST_F(LoyaltyTest, DeletingLeavesATombstoneAndTheJournal) {
  std::string id = Save(std::nullopt, "Anna", 50);
  ASSERT_TRUE(loyalty::RemoveCustomer(db_, id));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM customers"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM loyalty_tx"), 1);
  EXPECT_EQ(Rows("SELECT entity || ':' || id FROM sync_tombstones"), "customer:" + id);
  // The old time stamp shows whether a repeated removal rewrites the tombstone: there must still
  // be one row for the customer, with a fresh UTC time. Removing an id that never existed also
  // succeeds and leaves a tombstone.
  Sql("UPDATE sync_tombstones SET at = 'alt'");
  ASSERT_TRUE(loyalty::RemoveCustomer(db_, id));
  ASSERT_TRUE(loyalty::RemoveCustomer(db_, "nie-da"));
  EXPECT_EQ(Rows("SELECT id || ':' || (at LIKE '%+00:00') FROM sync_tombstones ORDER BY id"),
            id + ":1|nie-da:1");
  EXPECT_EQ(AuditDetails(), "");

  // Without its tombstone the next pull would bring the customer back: both or neither.
  std::string other = Save(std::nullopt, "Bernd", 0);
  Sql("CREATE TRIGGER no_tomb BEFORE INSERT ON sync_tombstones BEGIN SELECT RAISE(ABORT, 'voll'); "
      "END");
  Status s = loyalty::RemoveCustomer(db_, other);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "voll");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM customers"), 1);
}

TEST_F(LoyaltyTest, SwitchIsOnOnlyForExactlyOne) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } kCases[] = {{"1", true},     {std::nullopt, false}, {"0", false},
                {"true", false}, {" 1", false},         {"", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value.value_or("<none>"));
    // Empties the settings first, so that the case without a value really finds no entry instead
    // of that of the case before.
    Sql("DELETE FROM sync_meta");
    if (c.value) Meta("loyalty_enabled", *c.value);
    EXPECT_EQ(loyalty::LoyaltyIsEnabled(db_), c.on);
  }
}

// One point is earned per full 100 of the base, rounded down: 999 gives 9. Redeeming comes first
// and takes whole blocks of 100, so 350 - 200 + 9 = 159 with two journal rows. The switch governs
// earning alone; points can still be redeemed when it is off. A balance that earning would push
// past the 64-bit range is refused.
TEST_F(LoyaltyTest, PointsOfASale) {
  const struct {
    const char* what;
    int64_t balance;
    int64_t redeem;
    int64_t base;
    bool enabled;
    const char*
        outcome;  // journal rows kind:delta:after, "=" and the stored balance; or the message
  } kCases[] = {
      {"redeem then earn", 350, 200, 999, true, "redeem:-200:150|earn:9:159=159"},
      {"base below 100 earns nothing", 10, 0, 99, true, "=10"},
      {"base 100 earns 1", 10, 0, 100, true, "earn:1:11=11"},
      {"switch off earns nothing", 500, 100, 5000, false, "redeem:-100:400=400"},
      {"whole blocks only", 500, 150, 0, true, "Punkte nur in vollen 100er-Blöcken einlösbar."},
      {"not enough", 120, 200, 0, true, "Nicht genug Punkte — der Kunde hat 120."},
      {"exactly enough", 200, 200, 0, true, "redeem:-200:0=0"},
      {"no overflow", std::numeric_limits<int64_t>::max(), 0, 1000, true,
       "Die Punktzahl ist zu groß."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sql("DELETE FROM customers; DELETE FROM loyalty_tx");
    Meta("loyalty_enabled", c.enabled ? "1" : "0");
    AddCustomer("k", "Anna", c.balance);
    // Reset so that the check after the commit proves ApplyLoyalty marked the customer for
    // syncing. It does so even in the case where no points move.
    Sql("UPDATE customers SET dirty = 0, updated_at = NULL");
    // The commit happens only on success. SQLite takes no second BEGIN on one connection, so a
    // refused case has to end its transaction when it leaves the loop body, or the next case could
    // not start.
    auto tx = sql::Tx::BeginImmediate(db_);
    ASSERT_TRUE(tx);
    Status s = loyalty::ApplyLoyalty(db_, "k", c.redeem, c.base, "bon-1");
    std::string got;
    if (s) {
      ASSERT_TRUE(tx->Commit());
      got = Rows(
                "SELECT kind || ':' || delta || ':' || points_after FROM loyalty_tx "
                "WHERE order_uuid = 'bon-1' ORDER BY id") +
            "=" + Rows("SELECT loyalty_points FROM customers");
      EXPECT_EQ(Rows("SELECT dirty || (updated_at IS NOT NULL) FROM customers"), "11");
    } else {
      got = s.error();
    }
    EXPECT_EQ(got, c.outcome);
  }
  Status s = loyalty::ApplyLoyalty(db_, "fremd", 0, 1000, "bon-2");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Kunde nicht gefunden.");
}

TEST_F(LoyaltyTest, AFailedJournalRowFailsTheSale) {
  AddItem("kaffee", "Kaffee", 1000);
  AddCustomer("k", "Anna", 300);
  Meta("loyalty_enabled", "1");
  Sql("CREATE TRIGGER journal_full BEFORE INSERT ON loyalty_tx BEGIN SELECT RAISE(ABORT, 'Journal "
      "voll'); END");
  // Taken after the trigger and the settings are in place, so that the comparison at the end sees
  // nothing but what BookSale did. The sale of 1000 would earn 10 points; since their journal row
  // cannot be written, the sale as a whole must leave no trace.
  std::string before = Footprint();
  pos::OrderTerms terms = Paid({Cash(1000)});
  terms.customer = pos::CustomerUse{"k", 0};
  auto r = pos::BookSale(db_, {{"kaffee", 1, {}, 1}}, terms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Journal voll");
  EXPECT_EQ(Footprint(), before);
}

}  // namespace
}  // namespace wk
