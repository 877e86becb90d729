// The push run against the fake cloud: what it sends, in which order, and what the
// acknowledgements mark.
#include <gtest/gtest.h>

#include <thread>

#include "base/json.h"
#include "support/cloud_register.h"

namespace wk {
namespace {

// The helpers write rows with plain SQL instead of booking them, so a test decides exactly what
// waits. Columns left out take the schema's defaults: cash_movements gets no synced value here,
// and the counts below rely on that default being 0.
class PushTest : public test::CloudRegisterTest {
 protected:
  // The values go into the statement unescaped, so they must not contain a single quote. The sale
  // time matters only where the sending order of several orders is tested.
  void Order(const std::string& uuid, const std::string& sold_at = "2026-01-01T10:00:00Z") {
    Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, synced) VALUES ('" + uuid +
        "', 'R', '" + sold_at + "', 0)");
  }
  // One of each kind of pending record.
  void OneOfEach() {
    Order("o1");
    // The shift has a closed_at because an open one is not sent. The ids are the names an
    // acknowledgement uses later, also for the category and the deletion.
    Sql("INSERT INTO shifts (client_uuid, opened_at, closed_at, synced) VALUES ('sh1', 't', 't', "
        "0);"
        "INSERT INTO cash_movements (client_uuid, shift_uuid, reason, created_at) "
        "VALUES ('cm1', 'sh1', 'r', 't');"
        "INSERT INTO categories (id, name, updated_at, dirty) VALUES ('cat1', 'C', 't', 1);"
        "INSERT INTO sync_tombstones (entity, id, at) VALUES ('item', 'gone1', 't');");
  }
  // Gives orders/shifts/movements/categories/deletions still waiting: "1/1/1/1/1" after OneOfEach,
  // "0/1/1/1/1" once only the order is marked. Items are not counted, so a test that adds one must
  // check its dirty flag separately.
  std::string Pending() {
    return Rows(
        "SELECT (SELECT COUNT(*) FROM orders WHERE synced = 0) || '/' || "
        "(SELECT COUNT(*) FROM shifts WHERE synced = 0) || '/' || "
        "(SELECT COUNT(*) FROM cash_movements WHERE synced = 0) || '/' || "
        "(SELECT COUNT(*) FROM categories WHERE dirty = 1) || '/' || "
        "(SELECT COUNT(*) FROM sync_tombstones)");
  }
};

TEST_F(PushTest, NothingIsSentWhenUnpairedOrWhenNothingWaits) {
  OneOfEach();
  // Records are waiting here, so the refusal can only come from the missing pairing. The second
  // half turns this round: paired, but with nothing to send.
  auto r = sync::PushPending(app_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Kasse ist nicht gekoppelt.");
  Sql("DELETE FROM orders; DELETE FROM shifts; DELETE FROM cash_movements;"
      "DELETE FROM categories; DELETE FROM sync_tombstones;");
  PairDirectly();
  // With -1 as the fallback, a failed push cannot pass for a successful one that sent nothing.
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 0);
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(PushTest, SendsMasterRecordsFirstThenOrdersShiftsAndCashAndMarksTheAcknowledged) {
  PairDirectly();
  OneOfEach();
  Sql("INSERT INTO items (id, name, updated_at, dirty) VALUES ('it1', 'I', 't', 1)");
  // Six are cat1, it1, gone1, o1, sh1 and cm1. No reply is scripted, so the fake cloud's own
  // answer acknowledges them all.
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 6);
  auto log = cloud_.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["target"], "/api/pos/sync/push");
  auto records = Bodies("/api/pos/sync/push")[0]["records"];
  std::vector<std::string> order;
  for (const auto& r : records)
    order.push_back(r["type"].get<std::string>() + ":" + r["clientUuid"].get<std::string>());
  // A deletion travels as a master record too, after the changed rows, and clientUuid carries the
  // plain row id for all master records.
  EXPECT_EQ(order, (std::vector<std::string>{"master:cat1", "master:it1", "master:gone1",
                                             "order:o1", "shift:sh1", "cash_movement:cm1"}));
  EXPECT_EQ(Pending(), "0/0/0/0/0");
  EXPECT_EQ(Int("SELECT dirty FROM items"), 0);
}

TEST_F(PushTest, TheBodyAsReceivedIsTheRecordsAsWrittenInOneList) {
  PairDirectly();
  OneOfEach();
  Sql("INSERT INTO items (id, name, station, dirty) VALUES ('it1', 'Gr\xC3\xBCner Tee', 'bar', 1)");
  // The lists must be read before the push, because its acknowledgements clear the marks by which
  // these rows are found.
  auto master = sync::CollectDirty(db_);
  auto orders = sync::UnsyncedOrders(db_);
  auto shifts = sync::UnsyncedShiftRows(db_);
  ASSERT_TRUE(master && orders && shifts);
  std::string expected = R"({"records":[)";
  // Each record brings its own trailing comma and the last one is then overwritten with the
  // closing bracket. With no records at all this would overwrite the opening bracket instead. The
  // movement has no list of its own: it comes with the shift rows.
  for (const auto* part : {&master->records, &*orders, &*shifts})
    for (const auto& r : *part) expected += r.dump() + ",";
  expected.back() = ']';
  expected += "}";
  ASSERT_TRUE(sync::PushPending(app_));
  auto log = cloud_.Log();
  ASSERT_EQ(log.size(), 1u);
  // Compared as text, not as parsed JSON, so key order and spacing count as well.
  EXPECT_EQ(log[0]["body"], expected);
}

TEST_F(PushTest, CountsTextAcknowledgementsAndMarksOnlyThose) {
  PairDirectly();
  const struct {
    const char* name;
    // A JSON string holding the reply's text, not the parsed reply, hence the get<std::string>()
    // before it is sent.
    Json reply;  // the body as sent
    // Counts the text entries of the list, not the rows marked: "o1", "o1", "nope" gives 3
    // although only one order changes, while 5, null and an object add nothing.
    int64_t answer;
    const char* pending_after;
  } kCases[] = {
      {"empty list", R"({"acked":[]})", 0, "1/1/1/1/1"},
      {"no list", "{}", 0, "1/1/1/1/1"},
      {"list not an array", R"({"acked":"o1"})", 0, "1/1/1/1/1"},
      {"not an object", R"(["o1"])", 0, "1/1/1/1/1"},
      {"one id among other values", R"({"acked":["o1",5,null,{"id":"sh1"}]})", 1, "0/1/1/1/1"},
      {"twice, and an unknown id", R"({"acked":["o1","o1","nope"]})", 3, "0/1/1/1/1"},
      {"shift, movement, category and deletion", R"({"acked":["sh1","cm1","cat1","gone1"]})", 4,
       "1/0/0/0/0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Rows marked by the previous case would otherwise no longer be pending, so every case starts
    // again from one of each.
    Sql("DELETE FROM orders; DELETE FROM shifts; DELETE FROM cash_movements;"
        "DELETE FROM categories; DELETE FROM sync_tombstones;");
    OneOfEach();
    cloud_.Reply(200, c.reply.get<std::string>());
    auto r = sync::PushPending(app_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.answer);
    EXPECT_EQ(Pending(), c.pending_after);
  }
}

TEST_F(PushTest, AFailedUploadMarksNothingAndKeepsThePairing) {
  PairDirectly();
  OneOfEach();
  const struct {
    const char* name;
    Json script;
    const char* expect;  // ending in "…": a prefix
  } kCases[] = {
      {"401",
       {{"status", 401}, {"body", R"({"acked":["o1"]})"}},
       "Diese Kasse ist nicht mehr gekoppelt (Token ungültig)."},
      {"300", {{"status", 300}}, "Upload fehlgeschlagen (HTTP 300 Multiple Choices)"},
      {"500 with acks",
       {{"status", 500}, {"body", R"({"acked":["o1"]})"}},
       "Upload fehlgeschlagen (HTTP 500 Internal Server Error)"},
      {"204 empty", {{"status", 204}}, "Antwort unlesbar: …"},
      {"not JSON", {{"status", 200}, {"body", "acked: o1"}}, "Antwort unlesbar: …"},
      {"answer lost", {{"kind", "close"}}, "Keine Verbindung zur Cloud: …"},
  };
  // The records are inserted once for all cases. That works only because no failure may mark any
  // of them, so each case also depends on the ones before it having left everything waiting.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cloud_.Script(Json::array({c.script}));
    auto r = sync::PushPending(app_);
    ASSERT_FALSE(r);
    EXPECT_TRUE(test::MatchesMessage(r.error(), c.expect));
    // Two of the failing answers carry an acknowledgement for o1, which must be ignored because of
    // their status.
    EXPECT_EQ(Pending(), "1/1/1/1/1");
    // This holds after a 401 too. If that dropped the pairing, the following cases would fail with
    // the message for an unpaired register.
    EXPECT_TRUE(Paired());
  }
  // Status 299 is a success.
  cloud_.Reply(299, R"({"acked":["o1"]})");
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 1);
}

TEST_F(PushTest, ABookingAcknowledgedByAnotherRunIsStillMarked) {
  PairDirectly();
  Order("o1");
  Sql("INSERT INTO shifts (client_uuid, opened_at, synced) VALUES ('open-shift', 't', 0)");
  // The open shift was never sent, yet its acknowledgement (say, from an overlapping run)
  // counts for bookings.
  cloud_.Reply(200, R"({"acked":["open-shift","o1"]})");
  // Only o1 was sent, but both text entries count.
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 2);
  EXPECT_EQ(Int("SELECT synced FROM shifts"), 1);
  EXPECT_EQ(Int("SELECT synced FROM orders"), 1);
}

TEST_F(PushTest, AnEditDuringThePushStaysInTheOutbox) {
  PairDirectly();
  Sql("INSERT INTO items (id, name, updated_at, dirty) VALUES ('it', 'Alt', 't1', 1);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('staff', 'st', 't1');");
  // The cloud takes its time; meanwhile the register edits the item and deletes the staff
  // member again.
  cloud_.Script(Json::array({{{"kind", "state"}, {"delay_ms", 600}}}));
  // The edit lands at about 200 ms, after the push has read its rows and well before the answer at
  // 600 ms. It uses a connection of its own, since the push is busy on the main thread.
  std::thread edit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto db = Open();
    ASSERT_TRUE(
        db.Exec("UPDATE items SET name = 'Neu', updated_at = 't2', dirty = 1;"
                "INSERT OR REPLACE INTO sync_tombstones (entity, id, at) "
                "VALUES ('staff', 'st', 't2');"));
  });
  // Both acknowledgements are counted, yet they belong to the t1 state. The rows now carry t2, so
  // neither the dirty flag nor the tombstone may be cleared.
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 2);
  edit.join();
  EXPECT_EQ(Int("SELECT dirty FROM items"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_tombstones"), 1);
  // The next push carries the new state and clears it.
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 2);
  EXPECT_EQ(cloud_.Records()["it"]["record"]["data"]["name"], "Neu");
  EXPECT_EQ(sync::DirtyCounts(db_), 0);
}

TEST_F(PushTest, ALargeBacklogDrainsAHundredOrdersPerRun) {
  PairDirectly();
  for (int i = 0; i < 150; ++i) {
    char at[40];
    // One order per second, zero-padded so that text order is time order: i = 99 gives 10:01:39
    // and i = 100 gives 10:01:40.
    snprintf(at, sizeof at, "2026-01-01T10:%02d:%02dZ", i / 60, i % 60);
    Order("o" + std::to_string(i), at);
  }
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 100);
  // The limit is the time of the 101st order, so zero means the first run took exactly the hundred
  // oldest.
  EXPECT_EQ(
      Int("SELECT COUNT(*) FROM orders WHERE synced = 0 AND sold_at < '2026-01-01T10:01:40Z'"), 0);
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 50);
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 0);
  EXPECT_EQ(cloud_.Records().size(), 150u);
}

}  // namespace
}  // namespace wk
