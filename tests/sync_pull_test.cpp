// The pull: lenient reading of the cloud's rows, protected and mirrored tables, deletion
// records here, the cursor, and the rollback of a reply with a failing row.
#include <gtest/gtest.h>

#include <regex>

#include "base/json.h"
#include "support/cloud_register.h"

namespace wk {
namespace {

// Feeds written JSON replies to sync::ApplyPull, or runs sync::SyncNow against the scripted cloud,
// and compares the tables afterwards as text. Apply() goes past network and pairing, so the tests
// of reading, protection and rollback need no paired register. The tests through SyncNow pair
// directly and also check the request, the stored cursor and last_pull. The encoding of the cursor
// is tested without a register at all.
class PullTest : public test::CloudRegisterTest {
 protected:
  // The reply must be valid JSON, since parse() throws otherwise; an unreadable body is therefore
  // tested through SyncNow.
  Result<sync::SyncSummary> Apply(const std::string& reply) {
    return sync::ApplyPull(db_, nlohmann::json::parse(reply));
  }
  // Pastes both parts unescaped: "items" and "[]" give {"changes":{"items":[]}}.
  static std::string Changes(const std::string& list, const std::string& rows) {
    return R"({"changes":{")" + list + R"(":)" + rows + "}}";
  }
  // Every column of one row as text, "NULL" for NULL, joined by "|".
  std::string Row(const std::string& table, const std::string& columns, const std::string& id) {
    std::string concat;
    size_t start = 0;
    for (size_t comma;; start = comma + 1) {
      comma = columns.find(',', start);
      // For "name,price_cents" the first round takes "name" and the second starts at 5. There
      // comma is npos, and substr cuts the oversized length at the end of the text.
      std::string col = columns.substr(start, comma - start);
      // In SQL, joining with NULL gives NULL, so without COALESCE a single NULL column would wipe
      // out the whole row's text.
      concat +=
          (concat.empty() ? "" : " || '|' || ") + std::string("COALESCE(") + col + ", 'NULL')";
      // Has to leave before the loop's step, because npos + 1 wraps to 0 and the split would start
      // over.
      if (comma == std::string::npos) break;
    }
    return Rows("SELECT " + concat + " FROM " + table + " WHERE id = '" + id + "'");
  }
};

// A value of the wrong type counts as missing instead of failing the pull: 19.0, "250" and true
// become 0, or NULL for the takeaway rate. 9223372036854775807 still fits 64 signed bits, one more
// does not and becomes 0. The station must match exactly, so "Bar" falls back to kueche.
TEST_F(PullTest, ReadsTheCloudsValuesLeniently) {
  const struct {
    const char* name;
    const char* row;
    const char* stored;  // tax_rate|takeaway_tax_rate|available|station|barcode|price_cents
  } kCases[] = {
      {"plain",
       R"({"id":"i","name":"A","tax_rate":19,"takeaway_tax_rate":7,"available":1,"station":"bar","barcode":"40","price_cents":250})",
       "19|7|1|bar|40|250"},
      {"integers written as reals or text",
       R"({"id":"i","name":"A","tax_rate":19.0,"takeaway_tax_rate":7.0,"available":true,"price_cents":"250"})",
       "0|NULL|0|kueche|NULL|0"},
      {"missing members", R"({"id":"i","name":"A"})", "0|NULL|0|kueche|NULL|0"},
      {"zero stays zero, a number becomes text",
       R"({"id":"i","name":"A","takeaway_tax_rate":0,"barcode":4001,"station":"Bar","price_cents":-5})",
       "0|0|0|kueche|4001|-5"},
      {"beyond 64 bits",
       R"({"id":"i","name":"A","price_cents":9223372036854775808,"tax_rate":9223372036854775807})",
       "9223372036854775807|NULL|0|kueche|NULL|0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases write the same id, so members missing from a row also clear what an earlier case
    // stored: barcode 40 is NULL after the second.
    auto r = Apply(Changes("items", std::string("[") + c.row + "]"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->items, 1);
    EXPECT_EQ(Row("items", "tax_rate,takeaway_tax_rate,available,station,barcode,price_cents", "i"),
              c.stored);
  }
}

// Parts of the wrong shape are passed over: a list given as an object counts 0 rows, and "full" is
// true only for the JSON value true, not for 1. A numeric cursor becomes text, so 42 is kept as
// "42".
TEST_F(PullTest, ReadsTheReplyItselfLeniently) {
  const struct {
    const char* reply;
    const char* summary;
  } kCases[] = {
      {"{}",
       R"({"categories":0,"items":0,"customers":0,"staff":0,"discounts":0,"config":0,"locations":0,"registers":0,"full":false,"cursor":""})"},
      {R"({"changes":{"categories":{"id":"x"},"locations":[{"id":"l","name":"L"},{"id":"m","name":"M"}]},"full":true,"nextCursor":"n-1"})",
       R"({"categories":0,"items":0,"customers":0,"staff":0,"discounts":0,"config":0,"locations":2,"registers":0,"full":true,"cursor":"n-1"})"},
      {R"({"changes":[],"full":1,"nextCursor":42})",
       R"({"categories":0,"items":0,"customers":0,"staff":0,"discounts":0,"config":0,"locations":0,"registers":0,"full":false,"cursor":"42"})"},
      {"[1,2]",
       R"({"categories":0,"items":0,"customers":0,"staff":0,"discounts":0,"config":0,"locations":0,"registers":0,"full":false,"cursor":""})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reply);
    auto r = Apply(c.reply);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(DumpJson(sync::ToJson(*r)), c.summary);
  }
}

// A deletion record matches by entity and id together: ('item', 'shared') blocks neither the
// category nor the discount of that id. A row is a deletion only with the number 1, so
// "deleted":true stores it as usual.
TEST_F(PullTest, LocalEditsAndDeletionsWinOverThePull) {
  Sql("INSERT INTO categories (id, name, dirty) VALUES ('edited', 'Mein Name', 1), "
      "('clean', 'Alt', 0), ('edited-gone', 'E', 1), ('clean-gone', 'C', 0);"
      "INSERT INTO sync_tombstones (entity, id, at) VALUES ('category', 'deleted-here', 't'),"
      "('item', 'shared', 't');"
      "INSERT INTO discounts (id, name) VALUES ('d-gone', 'D');");
  auto r = Apply(R"({"changes":{"categories":[
      {"id":"edited","name":"Cloud","sort":1},
      {"id":"clean","name":"Neu","sort":2,"updated_at":"u1"},
      {"id":"edited-gone","deleted":1},
      {"id":"clean-gone","deleted":1},
      {"id":"deleted-here","name":"Zurück?"},
      {"id":"shared","name":"Kategorie mit der Id eines gelöschten Artikels"},
      {"id":"not-a-deletion","name":"N","deleted":true}],
    "discounts":[{"id":"shared","name":"D","kind":"percent","value":10,"scope":"order"},
                 {"id":"d-gone","deleted":1}]}})");
  ASSERT_TRUE(r) << r.error();
  // Seven rows arrive and one is tombstoned. The two dirty categories count although the pull
  // leaves them as they are.
  EXPECT_EQ(r->categories, 6);  // the tombstoned row is not counted
  EXPECT_EQ(r->discounts, 2);
  EXPECT_EQ(Rows("SELECT id || '=' || name || '/' || dirty FROM categories ORDER BY id"),
            "clean=Neu/0|edited=Mein Name/1|edited-gone=E/1|not-a-deletion=N/0|"
            "shared=Kategorie mit der Id eines gelöschten Artikels/0");
  EXPECT_EQ(Rows("SELECT id FROM discounts"), "shared");
}

// Two of the five config rows have no usable key and are skipped without failing the pull.
// "deleted" has no effect on config: the last row still sets theme to {"a":3}. Text values are
// stored without JSON quotes, objects as JSON text.
TEST_F(PullTest, MirroredTablesAndConfigurationRows) {
  auto r = Apply(R"({"changes":{
      "config":[{"cfg_key":"theme","value_json":{"a":[1,2]}},{"cfg_key":"name","value_json":"Lindenhof"},
                {"value_json":"ohne Schlüssel"},{"cfg_key":null,"value_json":"1"},
                {"cfg_key":"theme","value_json":{"a":3},"deleted":1}],
      "registers":[{"id":"r1","location_id":"l1","name":"Kasse","status":"active","updated_at":"u"}],
      "staff":[{"id":"s1","name":"Ana","role":"admin","active":1}],
      "customers":[{"id":"k1","name":"Bo","email":"b@x","loyalty_points":3}]}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->config, 3);
  EXPECT_EQ(Rows("SELECT cfg_key || '=' || value_json FROM config ORDER BY cfg_key"),
            R"(name=Lindenhof|theme={"a":3})");
  EXPECT_EQ(Row("registers", "location_id,name,status,updated_at", "r1"), "l1|Kasse|active|u");
  // A staff row without a PIN hash stores the empty text.
  EXPECT_EQ(Row("staff", "name,pin_hash,role,active,dirty", "s1"), "Ana||admin|1|0");
  EXPECT_EQ(Row("customers", "name,email,phone,loyalty_points", "k1"), "Bo|b@x|NULL|3");
}

// In each reply one row breaks a NOT NULL rule while others are good. Neither the category "ok"
// nor the new name of "keep" may remain, because a reply applied in part would leave the tables
// between two states.
TEST_F(PullTest, AFailingRowRollsTheWholeReplyBack) {
  Sql("INSERT INTO items (id, name, price_cents) VALUES ('keep', 'Alt', 100)");
  const char* kReplies[] = {
      // A category without a name violates NOT NULL, after other lists were applied.
      R"({"changes":{"categories":[{"id":"ok","name":"OK"},{"id":"bad"}],
                     "items":[{"id":"keep","name":"Neu","price_cents":1}]}})",
      R"({"changes":{"items":[{"id":"keep","name":"Neu"}],"staff":[{"id":"s","name":"S"}]}})",
  };
  for (const char* reply : kReplies) {
    SCOPED_TRACE(reply);
    auto r = Apply(reply);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("NOT NULL"), std::string::npos) << r.error();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 0);
    EXPECT_EQ(Row("items", "name,price_cents", "keep"), "Alt|100");
  }
}

// A failed lookup must not pass for "no record", or rows deleted here could come back with the
// pull.
TEST_F(PullTest, AFailedDeletionRecordLookupFailsThePull) {
  Sql("DROP TABLE sync_tombstones");
  auto r = Apply(Changes("categories", R"([{"id":"c","name":"C"}])"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("sync_tombstones"), std::string::npos) << r.error();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 0);
}

TEST_F(PullTest, SyncNowSendsTheStoredCursorEncodedAndKeepsTheLatest) {
  PairDirectly();
  // The three replies serve the three SyncNow calls in order: one with a cursor, one without, one
  // with null.
  cloud_.State({{"pulls", Json::array({
                              Json{{"changes", {{"categories", {{{"id", "c"}, {"name", "C"}}}}}},
                                   {"nextCursor", "a b/c~ä"}},
                              Json{{"changes", Json::object()}},
                              Json{{"changes", Json::object()}, {"nextCursor", nullptr}},
                          })}});
  auto first = sync::SyncNow(app_);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->categories, 1);
  EXPECT_EQ(MetaOr("pull_cursor"), "a b/c~ä");
  // Local time with the clock's fraction and the offset.
  EXPECT_TRUE(std::regex_match(
      MetaOr("last_pull"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3,9}[+-]\d\d:\d\d)")))
      << MetaOr("last_pull");
  ASSERT_TRUE(sync::SyncNow(app_));
  ASSERT_TRUE(sync::SyncNow(app_));
  // Missing or null cursors keep the stored one.
  EXPECT_EQ(MetaOr("pull_cursor"), "a b/c~ä");
  auto log = cloud_.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["target"], "/api/pos/sync/pull");
  // Space and slash are escaped, "~" stays, and "ä" goes out as its two UTF-8 bytes. The first
  // request had no stored cursor and so no parameter.
  EXPECT_EQ(log[1]["target"], "/api/pos/sync/pull?cursor=a%20b%2Fc~%C3%A4");
  // Equal targets show that the second reply, which had no cursor, did not clear the stored one.
  EXPECT_EQ(log[2]["target"], log[1]["target"]);
  EXPECT_EQ(log[0]["method"], "GET");
  bool bearer = false;
  for (const auto& h : log[0]["headers"])
    if (h[0] == "Authorization") bearer = h[1] == "Bearer token-1";
  EXPECT_TRUE(bearer);
}

TEST_F(PullTest, AFailedPullChangesNothing) {
  // An unpaired register is refused before any request is made.
  EXPECT_EQ(sync::SyncNow(app_).error(), "Kasse ist nicht gekoppelt.");
  EXPECT_EQ(Requests(), 0u);
  PairDirectly();
  Meta("pull_cursor", "c1");
  Meta("last_pull", "before");
  const struct {
    const char* name;
    Json script;
    const char* expect;
  } kCases[] = {
      {"401", {{"status", 401}}, "Diese Kasse ist nicht mehr gekoppelt (Token ungültig)."},
      {"404", {{"status", 404}}, "Sync fehlgeschlagen (HTTP 404 Not Found)"},
      {"empty", {{"status", 200}}, "Antwort unlesbar: …"},
      {"failing row",
       {{"status", 200}, {"body", R"({"changes":{"staff":[{"id":"s"}]},"nextCursor":"c2"})"}},
       "NOT NULL constraint failed: …"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // In "failing row" the reply offers c2, but c1 must stay: moving on would skip rows that were
    // never stored. A 401 does not unpair the register by itself.
    cloud_.Script(Json::array({c.script}));
    auto r = sync::SyncNow(app_);
    ASSERT_FALSE(r);
    EXPECT_TRUE(test::MatchesMessage(r.error(), c.expect));
    EXPECT_TRUE(Paired());
    EXPECT_EQ(MetaOr("pull_cursor"), "c1");
    EXPECT_EQ(MetaOr("last_pull"), "before");
  }
}

// Letters, digits and "-._~" pass through; other bytes become "%" and two upper-case hex digits.
// "%" itself turns into %25, so a cursor that already looks encoded arrives unchanged after
// decoding.
TEST(CursorEncodingTest, KeepsUnreservedBytesOnly) {
  EXPECT_EQ(sync::EncodeCursor("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(sync::EncodeCursor("a b/c?d=e&f+g%"), "a%20b%2Fc%3Fd%3De%26f%2Bg%25");
  EXPECT_EQ(sync::EncodeCursor("ß"), "%C3%9F");
  EXPECT_EQ(sync::EncodeCursor(""), "");
}

}  // namespace
}  // namespace wk
