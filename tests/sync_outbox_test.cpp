// The outbox: the exact push records of every entity, their order, unreadable rows, and
// what an acknowledgement clears.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/json.h"
#include "cloud/sync.h"
#include "inventory/inventory.h"
#include "menu/master.h"
#include "sales/loyalty.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Tests fill the tables through SaleTest's db_, take the outbox with Collect(), and compare it
// either as full text (Dumps) or by id and order alone (Uuids).
class OutboxTest : public test::SaleTest {
 protected:
  // Comparing the written text rather than parsed values also checks key order, explicit nulls and
  // the form of numbers, such as 1000.0 against 1000.
  std::vector<std::string> Dumps(const std::vector<sync::Record>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.dump());
    return out;
  }
  sync::MasterOutbox Collect() {
    auto got = sync::CollectDirty(db_);
    EXPECT_TRUE(got) << got.error();
    // A failed collection is recorded and replaced by an empty outbox, so the comparison that
    // follows still runs and fails too.
    return got ? *got : sync::MasterOutbox{};
  }
  std::vector<std::string> Uuids(const std::vector<sync::Record>& records) {
    std::vector<std::string> out;
    // The JSON value converts to a string here; the library throws if clientUuid holds another
    // type.
    for (const auto& r : records) out.push_back(r["clientUuid"]);
    return out;
  }
};

TEST_F(OutboxTest, MasterRecordsCarryEveryKeySortedWithExplicitNulls) {
  // One row per case and the complete record it must give. A flag of 2 comes out as false, like 0,
  // while the staff member's 1 is true. The ingredient's stock of 5 is absent from its record. A
  // recipe line has no id of its own and is named by item and ingredient, "A|B". A deletion record
  // has "deleted":1 and no "data".
  const struct {
    const char* name;
    const char* setup;
    const char* record;
  } kCases[] = {
      {"category", "INSERT INTO categories (id, name, sort, dirty) VALUES ('c1', 'Kaffee', 3, 1)",
       R"({"clientUuid":"c1","data":{"name":"Kaffee","sort":3},"entity":"category","type":"master"})"},
      {"item with nulls",
       "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, "
       "available, sort, barcode, station, dirty) VALUES ('i1', NULL, 'Tee', 250, 19, NULL, 0, 2, "
       "NULL, 'kueche', 1)",
       R"({"clientUuid":"i1","data":{"available":false,"barcode":null,"categoryId":null,"name":"Tee","priceCents":250,"sort":2,"station":"kueche","takeawayTaxRate":null,"taxRate":19},"entity":"item","type":"master"})"},
      {"item, available 2 is false",
       "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, "
       "available, sort, barcode, station, dirty) VALUES ('i2', 'c9', 'Bier', 400, 19, 7, 2, 0, "
       "'4001', 'bar', 1)",
       R"({"clientUuid":"i2","data":{"available":false,"barcode":"4001","categoryId":"c9","name":"Bier","priceCents":400,"sort":0,"station":"bar","takeawayTaxRate":7,"taxRate":19},"entity":"item","type":"master"})"},
      {"staff",
       "INSERT INTO staff (id, name, pin_hash, role, active, dirty) VALUES ('s1', 'Ana', 'h$1', "
       "'admin', 1, 1)",
       R"({"clientUuid":"s1","data":{"active":true,"name":"Ana","pinHash":"h$1","role":"admin"},"entity":"staff","type":"master"})"},
      {"customer with only a name",
       "INSERT INTO customers (id, name, loyalty_points, dirty) VALUES ('k1', 'Bo', 12, 1)",
       R"({"clientUuid":"k1","data":{"address":null,"company":null,"email":null,"loyaltyPoints":12,"name":"Bo","note":null,"phone":null,"taxId":null},"entity":"customer","type":"master"})"},
      {"ingredient, whole pack size written as a real",
       "INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, dirty) "
       "VALUES ('g1', 'Milch', 'ml', 1000, 129, 5, 1)",
       R"({"clientUuid":"g1","data":{"name":"Milch","packPriceCents":129,"packSize":1000.0,"unit":"ml"},"entity":"ingredient","type":"master"})"},
      {"recipe line",
       "INSERT INTO recipe_items (item_id, ingredient_id, amount, dirty) VALUES ('A', 'B', 2.5, 1)",
       R"({"clientUuid":"A|B","data":{"amount":2.5,"ingredientId":"B","itemId":"A"},"entity":"recipe","type":"master"})"},
      {"deletion record",
       "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'X', "
       "'2026-01-01T00:00:00+00:00')",
       R"({"clientUuid":"X","deleted":1,"entity":"item","type":"master"})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Sql(c.setup);
    // The expected list has one element, so a second record from any table would fail the case as
    // well.
    EXPECT_EQ(Dumps(Collect().records), std::vector<std::string>{c.record});
    // Collecting leaves the rows marked as dirty. Without this cleanup the next case would find
    // this one's record beside its own.
    Sql("DELETE FROM categories; DELETE FROM items; DELETE FROM staff; DELETE FROM customers;"
        "DELETE FROM ingredients; DELETE FROM recipe_items; DELETE FROM sync_tombstones;");
  }
}

// The records are written as text; every value must come out as the JSON library writes
// it (broken UTF-8 replaced, as the request always did), inside an unchanged frame.
TEST_F(OutboxTest, TextAndRealValuesAreWrittenAsTheJsonLibraryWritesThem) {
  // Compact output with non-ASCII characters left unescaped. The replace handler puts U+FFFD where
  // UTF-8 is broken; the library's default handler would throw instead.
  const auto library = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // The control bytes are given with their length, 8, so the string is taken by count. In the lone
  // continuation byte case the literal is split after \x80 because a hex escape takes in all hex
  // digits that follow, and "b" is one.
  const struct {
    const char* name;
    std::string text;
  } kTexts[] = {
      {"empty", ""},
      {"plain", "Kaffee gross"},
      {"quote, backslash and slash", "Sag \"Hallo\" \\ a/b"},
      {"control bytes", std::string("\t\n\r\b\f\x01\x1f\x7f", 8)},
      {"umlauts, euro sign, four-byte emoji", "K\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x8D\xBA"},
      {"lone continuation byte",
       "a\x80"
       "b"},
      {"sequence cut short at the end", "Caf\xC3"},
      {"overlong slash", "\xC0\xAF"},
      {"surrogate", "x\xED\xA0\x80y"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"broken byte between good ones", "\xC3\xBC\xFF\xC3\xBC"},
      {"three-byte sequence missing its last byte", "\xE2\x82"},
  };
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.name);
    // The text is bound as a parameter, not put into the statement, so quotes and broken bytes
    // reach the column as they are.
    ASSERT_TRUE(sql::Run(
        db_, "INSERT INTO categories (id, name, sort, dirty) VALUES ('c', ?1, 0, 1)", c.text));
    // The frame around the name is spelled out here and only the name comes from the library, so a
    // change in the frame cannot hide behind the library's output.
    EXPECT_EQ(Dumps(Collect().records),
              std::vector<std::string>{R"({"clientUuid":"c","data":{"name":)" + library(c.text) +
                                       R"(,"sort":0},"entity":"category","type":"master"})"});
    // The next text uses the same id and again expects a single record.
    Sql("DELETE FROM categories");
  }
  // A real keeps its fraction mark even when whole, so -3 is written "-3.0", and a small exponent
  // has two digits, "1e-07". JSON has no infinity, hence "null". Infinity is used for this case
  // because SQLite stores it as a real, whereas it would turn a NaN into NULL.
  const struct {
    const char* name;
    double amount;
    const char* written;
  } kReals[] = {
      {"fraction", 0.1, "0.1"},         {"whole", -3, "-3.0"},
      {"large", 1e21, "1e+21"},         {"small", 1e-7, "1e-07"},
      {"not finite", HUGE_VAL, "null"},
  };
  for (const auto& c : kReals) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sql::Run(db_,
                         "INSERT INTO recipe_items (item_id, ingredient_id, amount, dirty) "
                         "VALUES ('A', 'B', ?1, 1)",
                         c.amount));
    // The amount is the first key of the data, so the expected text is cut right before and after
    // the number.
    EXPECT_EQ(Dumps(Collect().records),
              std::vector<std::string>{
                  std::string(R"({"clientUuid":"A|B","data":{"amount":)") + c.written +
                  R"(,"ingredientId":"B","itemId":"A"},"entity":"recipe","type":"master"})"});
    Sql("DELETE FROM recipe_items");
  }
}

TEST_F(OutboxTest, MasterRecordsComeByEntityAndSortAndSkipUnreadableRows) {
  // Rows are inserted against their sort order, so insertion order cannot pass for the right one.
  // SQLite keeps 'viel' as text even in an integer column, which makes c-bad unreadable as a
  // number. c-clean is not marked dirty and must not appear, although its sort of 0 would put it
  // first.
  Sql("INSERT INTO categories (id, name, sort, dirty) VALUES ('c-late', 'B', 5, 1), "
      "('c-early', 'A', 1, 1), ('c-clean', 'C', 0, 0), ('c-bad', 'D', 'viel', 1);"
      "INSERT INTO items (id, name, sort, dirty) VALUES ('i-2', 'X', 2, 1), ('i-1', 'Y', 1, 1);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('category', 'c-gone', 't');"
      "INSERT INTO staff (id, name, pin_hash, dirty) VALUES ('s', 'S', 'h', 1);"
      "INSERT INTO customers (id, name, dirty) VALUES ('k', 'K', 1);"
      "INSERT INTO ingredients (id, name, dirty) VALUES ('g', 'G', 1);"
      "INSERT INTO recipe_items (item_id, ingredient_id, amount, dirty) VALUES ('i-1', 'g', 1, "
      "1);");
  // Categories come first, then items, staff, customers, ingredients and recipe lines. Deletion
  // records come last whatever their entity: c-gone is a category and still follows the recipe
  // line.
  EXPECT_EQ(Uuids(Collect().records), (std::vector<std::string>{"c-early", "c-late", "i-1", "i-2",
                                                                "s", "k", "g", "i-1|g", "c-gone"}));
  // The unreadable category waits, and still counts as waiting.
  EXPECT_EQ(Int("SELECT dirty FROM categories WHERE id = 'c-bad'"), 1);
  // Three categories with c-bad, two items, one each of staff, customer, ingredient and recipe
  // line, and one deletion record make 10, one more than the nine records collected.
  EXPECT_EQ(sync::DirtyCounts(db_), 10);
}

TEST_F(OutboxTest, AnAcknowledgementClearsOnlyWhatWasCollectedAndIsUnchanged) {
  // The id 'same' belongs to a category and an item at once, and the ingredient id 'B|C' contains
  // the separator of recipe ids, so its record is called "A|B|C". Both must still be matched to
  // the right rows.
  Sql("INSERT INTO categories (id, name, sort, updated_at, dirty) VALUES "
      "('same', 'A', 0, 't1', 1), ('edited', 'B', 1, 't1', 1);"
      "INSERT INTO items (id, name, updated_at, dirty) VALUES ('same', 'Doppelt', 't1', 1);"
      "INSERT INTO recipe_items (item_id, ingredient_id, amount, dirty) VALUES ('A', 'B|C', 1, 1);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'gone', 't1'), "
      "('staff', 'again', 't1');");
  // This has to be taken before the updates below: box.collected remembers the rows as they stood
  // at 't1', and clearing compares against that.
  sync::MasterOutbox box = Collect();
  // Written while the push was on its way.
  Sql("UPDATE categories SET name = 'B2', updated_at = 't2' WHERE id = 'edited';"
      "INSERT OR REPLACE INTO sync_tombstones (entity, id, at) VALUES ('staff', 'again', 't2');"
      "INSERT INTO customers (id, name, updated_at, dirty) VALUES ('late', 'L', 't2', 1);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('customer', 'same', 't2');");
  // The acknowledged ids come without their entity. "late" names a customer that was never
  // collected and "order-1" no master row at all, as one answer can also acknowledge bookings.
  sync::ClearDirty(db_, {"same", "edited", "A|B|C", "gone", "again", "late", "order-1"},
                   box.collected);
  // 'edited' was collected at 't1' and now stands at 't2', so its newer name still has to be sent.
  // 'same' has not changed and is cleared.
  EXPECT_EQ(Rows("SELECT id || '=' || dirty FROM categories ORDER BY id"), "edited=1|same=0");
  // A single acknowledged id clears both rows that carry it, since both were collected and neither
  // was changed.
  EXPECT_EQ(Int("SELECT dirty FROM items WHERE id = 'same'"), 0);
  // The migration marks recipe lines without a time: NULL matches NULL.
  EXPECT_EQ(Int("SELECT dirty FROM recipe_items"), 0);
  // Being acknowledged is not enough: this row was not in the collected set, so its mark stays.
  EXPECT_EQ(Int("SELECT dirty FROM customers WHERE id = 'late'"), 1);
  // The deletion of item 'gone' is done with and its record removed. 'again' was deleted anew at
  // 't2', and the customer's 'same' was added after collecting, so an acknowledged id of the same
  // name does not remove it.
  EXPECT_EQ(Rows("SELECT entity || ':' || id FROM sync_tombstones ORDER BY entity"),
            "customer:same|staff:again");
}

TEST_F(OutboxTest, ClearingWithNothingCollectedOrAcknowledgedChangesNothing) {
  // The category and the deletion record share the id 'c', so a clear that went by id alone would
  // hit both.
  Sql("INSERT INTO categories (id, name, dirty) VALUES ('c', 'C', 1);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'c', 't');");
  sync::MasterOutbox box = Collect();
  // Acknowledged but not collected; the next call is the reverse, collected but not acknowledged.
  // A row needs both to be cleared.
  sync::ClearDirty(db_, {"c"}, {});
  sync::ClearDirty(db_, {}, box.collected);
  EXPECT_EQ(sync::DirtyCounts(db_), 2);
}

// Every local delete and its deletion record are one step: when the record (or the
// delete's audit entry) cannot be written, the row stays and the delete is refused.
TEST_F(OutboxTest, ADeleteAndItsRecordLandTogetherOrNotAtAll) {
  // The item case counts its group and option too, three rows in all, so a half-finished delete
  // shows in the number. The staff case keeps s1 as an active admin while s2 goes. A recipe line
  // is removed by writing an amount of 0.
  const struct {
    const char* name;
    const char* setup;
    // The real delete under test, called on the fixture's own connection.
    std::function<Status(sql::Db&)> remove;
    const char* rows;  // counts what the delete removes
    // The one deletion record expected afterwards, as "entity:id".
    const char* record;
    const char* audit;  // the delete's audit entry, "" for none
  } kCases[] = {
      {"category", "INSERT INTO categories (id, name) VALUES ('leer', 'Leer')",
       [](sql::Db& db) { return master::RemoveCategory(db, "leer"); },
       "SELECT COUNT(*) FROM categories WHERE id = 'leer'", "category:leer", ""},
      {"item with its options",
       "INSERT INTO items (id, category_id, name) VALUES ('tee', 'c1', 'Tee');"
       "INSERT INTO option_groups (id, item_id, name) VALUES ('g', 'tee', 'Größe');"
       "INSERT INTO options (id, group_id, name) VALUES ('o', 'g', 'Groß')",
       [](sql::Db& db) { return master::RemoveItem(db, "tee"); },
       "SELECT (SELECT COUNT(*) FROM items WHERE id = 'tee') + "
       "(SELECT COUNT(*) FROM option_groups) + (SELECT COUNT(*) FROM options)",
       "item:tee", "artikel_gelöscht:Tee"},
      {"staff member, inside the check's transaction",
       "INSERT INTO staff (id, name, pin_hash, role, active) VALUES "
       "('s1', 'Ana', 'x', 'admin', 1), ('s2', 'Bo', 'x', 'cashier', 1)",
       [](sql::Db& db) { return master::RemoveStaff(db, "s2"); },
       "SELECT COUNT(*) FROM staff WHERE id = 's2'", "staff:s2", ""},
      {"customer", "INSERT INTO customers (id, name) VALUES ('k1', 'Bo')",
       [](sql::Db& db) { return loyalty::RemoveCustomer(db, "k1"); },
       "SELECT COUNT(*) FROM customers WHERE id = 'k1'", "customer:k1", ""},
      {"ingredient", "INSERT INTO ingredients (id, name) VALUES ('mehl', 'Mehl')",
       [](sql::Db& db) { return inventory::RemoveIngredient(db, "mehl"); },
       "SELECT COUNT(*) FROM ingredients WHERE id = 'mehl'", "ingredient:mehl", ""},
      {"recipe line",
       "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES ('tee', 'mehl', 2)",
       [](sql::Db& db) { return inventory::WriteRecipeLine(db, "tee", "mehl", 0); },
       "SELECT COUNT(*) FROM recipe_items", "recipe:tee|mehl", ""},
  };
  // Each trigger makes SQLite abort an insert with a known message, which must come back unchanged
  // as the error of the delete.
  const struct {
    const char* fault;
    const char* trigger;  // "" for none
  } kFaults[] = {
      {"none", ""},
      {"the record cannot be written",
       "CREATE TRIGGER fault BEFORE INSERT ON sync_tombstones "
       "BEGIN SELECT RAISE(ABORT, 'Speicher voll'); END"},
      {"the audit entry cannot be written",
       "CREATE TRIGGER fault BEFORE INSERT ON audit_log "
       "BEGIN SELECT RAISE(ABORT, 'Speicher voll'); END"},
  };
  // Three faults times six deletes make 18 rounds. Seven must fail: all six when the deletion
  // record is blocked, and the item alone when the audit entry is, as the other deletes write
  // none.
  for (const auto& f : kFaults) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", fault: " + f.fault);
      // Both tables start empty, so the counts and texts checked below come from this round's
      // delete alone.
      Sql("DELETE FROM sync_tombstones; DELETE FROM audit_log; DROP TRIGGER IF EXISTS fault");
      Sql(c.setup);
      const int64_t before = Int(c.rows);
      // Guards the test itself: if the query counted nothing to begin with, "unchanged" and "gone"
      // would both hold without proving anything.
      ASSERT_GT(before, 0);
      // The fault is put in place after the setup, right before the delete it is meant for.
      if (*f.trigger) Sql(f.trigger);
      // A fault of the audit entry only touches deletes that write one.
      const bool fails = std::string(f.fault) == "the record cannot be written" ||
                         (std::string(f.fault) == "the audit entry cannot be written" && *c.audit);
      Status s = c.remove(db_);
      if (fails) {
        // A delete that wrongly succeeds has no error to read, so it is compared as "" and fails
        // here with a clear difference.
        EXPECT_EQ(s.ok() ? "" : s.error(), "Speicher voll");
        // The rows were deleted and brought back, or never touched; either way the item case must
        // again count three.
        EXPECT_EQ(Int(c.rows), before);
        // With the audit fault the deletion record itself could be written, so finding none shows
        // that it is undone with the rest.
        EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 0);
        EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
      } else {
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(Int(c.rows), 0);
        // Rows joins several rows with "|", so this also proves there is exactly one record:
        // deleting an item adds none for its groups or options.
        EXPECT_EQ(Rows("SELECT entity || ':' || id FROM sync_tombstones"), c.record);
        // An empty audit log reads as "", which is what the cases without an audit entry expect.
        EXPECT_EQ(Rows("SELECT action || ':' || details FROM audit_log"), c.audit);
      }
      // The connection is left without an open transaction either way.
      EXPECT_TRUE(db_.Exec("BEGIN IMMEDIATE; COMMIT"));
      // The same ids are inserted again under the next fault, and some rows outlive a round: those
      // of a refused delete, and s1 even after a successful one.
      Sql("DROP TRIGGER IF EXISTS fault; DELETE FROM categories; DELETE FROM items; "
          "DELETE FROM option_groups; DELETE FROM options; DELETE FROM staff; "
          "DELETE FROM customers; DELETE FROM ingredients; DELETE FROM recipe_items");
    }
  }
}

// Adds the bookings to the fixture: orders, shifts and cash movements, which are collected by
// functions of their own and marked by a synced column instead of dirty.
class BookingRecordsTest : public OutboxTest {
 protected:
  // A paid cash order of 500 cents without lines or payments, pending unless `synced` is 1. The
  // values are put straight into the statement, so they must not contain a single quote.
  void Order(const std::string& uuid, const std::string& sold_at, int synced = 0) {
    Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
        "payment_method, dine_in, status, synced) VALUES ('" +
        uuid + "', 'R-" + uuid + "', '" + sold_at + "', 500, 1, 'cash', 1, 'paid', " +
        std::to_string(synced) + ")");
  }
  std::vector<sync::Record> Orders() {
    auto got = sync::UnsyncedOrders(db_);
    EXPECT_TRUE(got) << got.error();
    // As in Collect(), a failure is recorded and the test goes on with an empty list.
    return got ? *got : std::vector<sync::Record>{};
  }
};

TEST_F(BookingRecordsTest, AnOrderRecordHoldsItsLinesAndPaymentsExactly) {
  // The payments are inserted with seq 2 before seq 1 to show that the record sorts them. A
  // dine_in of 2 must come out as false. The columns cash_given_cents, training and staff_name are
  // filled but have no key in the record.
  Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
      "payment_method, dine_in, table_label, status, discount_cents, tip_cents, storno_of, "
      "customer_id, cash_given_cents, training, staff_name, synced) VALUES ('o1', 'K-7', "
      "'2026-03-01T10:00:00+00:00', -750, 2, 'split', 2, NULL, 'storno', 10, 20, 'o0', NULL, "
      "900, 0, 'Ana', 0);"
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) VALUES "
      "('o1', 'Kaffee', -250, 1, 19, 'i1'), ('o1', 'Frei', -500, 2, 7, NULL);"
      "INSERT INTO payments (order_uuid, seq, method, amount_cents, given_cents) VALUES "
      "('o1', 2, 'card', -250, 0), ('o1', 1, 'cash', -500, -500);");
  auto orders = Orders();
  ASSERT_EQ(orders.size(), 1u);
  // Keys are in alphabetical order inside the nested lines and payments as well. The negative
  // amounts of the storno are passed on with their sign, and the missing table, customer and item
  // id are explicit nulls.
  EXPECT_EQ(orders[0].dump(),
            R"({"clientUuid":"o1","customerId":null,"dineIn":false,"discountCents":10,)"
            R"("itemCount":2,"items":[{"itemId":"i1","name":"Kaffee","priceCents":-250,"qty":1,)"
            R"("taxRate":19},{"itemId":null,"name":"Frei","priceCents":-500,"qty":2,"taxRate":7}],)"
            R"("paymentMethod":"split","payments":[{"amountCents":-500,"givenCents":-500,"method":)"
            R"("cash","seq":1},{"amountCents":-250,"givenCents":0,"method":"card","seq":2}],)"
            R"("receiptNo":"K-7","soldAt":"2026-03-01T10:00:00+00:00","status":"storno",)"
            R"("stornoOf":"o0","tableLabel":null,"tipCents":20,"totalCents":-750,"type":"order"})");
}

TEST_F(BookingRecordsTest, AnOrderWithAnUnreadableLineOrPaymentWaits) {
  // Times rise in the order of the calls, except for "training", which is the oldest but already
  // marked as synced and so never pending.
  Order("whole", "2026-01-01T00:00:01Z");
  Order("bad-line", "2026-01-01T00:00:02Z");
  Order("bad-payment", "2026-01-01T00:00:03Z");
  Order("bare", "2026-01-01T00:00:04Z");
  Order("training", "2026-01-01T00:00:00Z", 1);
  // SQLite keeps 1.5 and 'viel' as they are in an integer column, and neither can be read as whole
  // cents. "bad-line" also has a good line: the order must wait as a whole and not go out with one
  // line missing.
  Sql("INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate) VALUES "
      "('whole', 'A', 1, 1, 19), ('bad-line', 'B', 1, 1, 19), ('bad-line', 'C', 1.5, 1, 19);"
      "INSERT INTO payments (order_uuid, seq, method, amount_cents, given_cents) VALUES "
      "('bad-payment', 1, 'cash', 'viel', 0)");
  auto orders = Orders();
  // The two faulty orders lie between these in time, so one unreadable order does not hold up
  // those after it.
  EXPECT_EQ(Uuids(orders), (std::vector<std::string>{"whole", "bare"}));
  // An order without lines or payments is complete, not unreadable. It is sent with empty arrays
  // rather than null or absent keys.
  EXPECT_EQ(orders[1]["items"].dump(), "[]");
  EXPECT_EQ(orders[1]["payments"].dump(), "[]");
  // Nothing of the left-out orders can be marked by this push's acknowledgements.
  ASSERT_TRUE(sync::MarkOrdersSynced(db_, {"whole", "bare", "shift-x"}));
  // The id "shift-x" matches no order and changes nothing. "training" is not listed because it was
  // synced from the start.
  EXPECT_EQ(Rows("SELECT client_uuid FROM orders WHERE synced = 0 ORDER BY sold_at"),
            "bad-line|bad-payment");
}

TEST_F(BookingRecordsTest, TakesTheHundredOldestPendingOrders) {
  for (int i = 0; i < 101; ++i) {
    char at[40];
    // Higher numbers are older: o0 gets second 100, 10:01:40, o40 gets 10:01:00 and o100 gets
    // 10:00:00. Insertion therefore runs from newest to oldest, and taking the first hundred rows
    // as inserted would give the wrong set.
    snprintf(at, sizeof at, "2026-01-01T10:%02d:%02dZ", (100 - i) / 60, (100 - i) % 60);
    Order("o" + std::to_string(i), at);
  }
  auto orders = Orders();
  ASSERT_EQ(orders.size(), 100u);
  // Oldest first, o100 down to o1. The one left out of the 101 is the newest, o0.
  EXPECT_EQ(orders.front()["clientUuid"], "o100");
  EXPECT_EQ(orders.back()["clientUuid"], "o1");
}

TEST_F(BookingRecordsTest, ShiftAndCashMovementRecords) {
  // Of the shifts, 'open' has no closing time and 'done' is already synced, which leaves 'sh1'.
  // Both movements belong to the open shift: a movement does not wait for its shift to close.
  Sql("INSERT INTO shifts (client_uuid, opened_at, closed_at, opening_float_cents, "
      "counted_cents, sales_total_cents, counting_json, z_number, synced) VALUES "
      "('sh1', 'o-at', 'c-at', 5000, NULL, 1200, '[{\"cents\":500,\"count\":2}]', 4, 0),"
      "('open', 'o-at', NULL, 0, NULL, NULL, NULL, NULL, 0),"
      "('done', 'o-at', 'c-at', 0, NULL, NULL, NULL, NULL, 1);"
      "INSERT INTO cash_movements (client_uuid, shift_uuid, kind, amount_cents, reason, "
      "created_at, synced) VALUES ('cm1', 'open', 'out', -300, 'Bank', 'at', 0), "
      "('cm-null', 'open', 'in', 100, NULL, 'at', 0);");
  auto rows = sync::UnsyncedShiftRows(db_);
  ASSERT_TRUE(rows) << rows.error();
  // The closed shift and the movement 'cm1', with shifts ahead of movements.
  ASSERT_EQ(rows->size(), 2u);
  // The counting is sent as a string holding JSON text, hence the escaped quotes, and not as a
  // nested array. Totals that were never filled in are sent as null, not 0.
  EXPECT_EQ(
      (*rows)[0].dump(),
      R"({"cardTotalCents":null,"cashTotalCents":null,"clientUuid":"sh1","closedAt":"c-at",)"
      R"("countedCents":null,"countingJson":"[{\"cents\":500,\"count\":2}]","diffCents":null,)"
      R"("discountTotalCents":null,"expectedCents":null,"openedAt":"o-at",)"
      R"("openingFloatCents":5000,"salesCount":null,"salesTotalCents":1200,)"
      R"("stornoCount":null,"stornoTotalCents":null,"tipTotalCents":null,"type":"shift",)"
      R"("zNumber":4})");
  // The three still waiting below are 'sh1', 'cm1' and 'cm-null'; the open shift is not counted.
  EXPECT_EQ((*rows)[1].dump(),
            R"({"amountCents":-300,"clientUuid":"cm1","createdAt":"at","kind":"out",)"
            R"("reason":"Bank","shiftUuid":"open","type":"cash_movement"})");
  // The movement without a reason is not sent but still waits.
  EXPECT_EQ(sync::UnsyncedShiftCounts(db_), 3);
}

TEST_F(BookingRecordsTest, StrictCountsReportAFailureWhereTheSharedOnesSayZero) {
  // The tables are replaced by ones that lack the columns the counts ask for, so the queries fail
  // while the tables still exist.
  Sql("DROP TABLE cash_movements; CREATE TABLE cash_movements (client_uuid TEXT);"
      "DROP TABLE recipe_items; CREATE TABLE recipe_items (item_id TEXT);");
  // One order is really pending, so the strict count must report the failure and not settle for
  // the part it could read.
  Order("o1", "2026-01-01T00:00:00Z");
  // The shared count hides the failed query behind 0, which cannot be told from nothing waiting.
  EXPECT_EQ(sync::UnsyncedShiftCounts(db_), 0);
  auto bookings = sync::StrictUnsyncedBookings(db_);
  ASSERT_FALSE(bookings);
  // SQLite names the missing column in its message, which shows that the error comes from the
  // broken table and not from something else.
  EXPECT_NE(bookings.error().find("synced"), std::string::npos) << bookings.error();
  // The same for master data: recipe_items has lost its dirty column.
  EXPECT_FALSE(sync::StrictDirtyCounts(db_));
}

}  // namespace
}  // namespace wk
