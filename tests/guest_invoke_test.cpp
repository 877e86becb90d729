// Guest orders, guest jobs and reservations as the front end meets them: through a real
// wk-invoke talking to the fake cloud, with what reached the cloud read from its log.
#include <gtest/gtest.h>

#include <memory>

#include "base/json.h"
#include "support/fake_cloud.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Answers of wk-invoke are compared as complete JSON text, so these carry the exact wording the
// front end receives.
constexpr char kNotPaired[] = R"({"err":"Kasse ist nicht gekoppelt."})";
constexpr char kElsewhere[] =
    R"({"err":"Diese Bestellung wurde inzwischen anderweitig bearbeitet."})";
constexpr char kNull[] = R"({"ok":null})";

// One scripted answer of the fake cloud, with status and raw body. The body is plain text so that
// broken JSON can be sent too.
Json Reply(int status, const std::string& body) { return Json{{"status", status}, {"body", body}}; }
// The scripted answer for a connection closed without a reply, which the register reports as
// having no connection to the cloud.
const Json kClose = Json{{"kind", "close"}};

// Sets up a small menu and the fake cloud, and leaves pairing and starting to each test: Pair()
// comes before Start() where it is used, and Requests() empties the log, so each check sees what
// was sent since the one before.
class GuestInvokeTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    ASSERT_TRUE(cloud_.running());
    // Pils has no options. Pizza has a required group whose option adds 200 cents, so a large one
    // costs 900 + 200 = 1100.
    AddItem("pils", "Pils", 350);
    AddItem("pizza", "Pizza", 900);
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    // Pils goes to the bar while the pizza stays with the kitchen, so one order can produce
    // tickets for two stations.
    Sql("UPDATE items SET station = 'bar' WHERE id = 'pils'");
    Meta("table_count", "12");
  }
  // Paired in the older layout (token in the settings): without a session bus the
  // register reads it from there and never reaches a real keyring.
  void Pair() {
    Meta("venue_id", "venue-1");
    Meta("device_token", "tok-7");
  }
  // The kitchen display is switched on once the register has started, so it makes
  // tickets without starting its server on the shared port.
  std::unique_ptr<test::InvokeProcess> Start() {
    auto wk = std::make_unique<test::InvokeProcess>(
        dir_.path(),
        std::vector<std::string>{"WENU_CLOUD_URL=" + cloud_.Url(),
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_.File("no-bus")});
    // Waiting for the answer to a first command proves that the register is up; the setting below
    // must not be there earlier. The seven characters compared are the start of a successful list.
    EXPECT_EQ(wk->Cmd("guest_jobs").substr(0, 7), R"({"ok":[)");
    Meta("kds_enabled", "1");
    return wk;
  }
  // Each request the cloud got since the last call: "METHOD target | bearer | type | body".
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const auto& r : cloud_.Log()) {
      std::string bearer = "-";
      // A dash stands for a header that was not sent, so its absence can be compared as well.
      std::string type = "-";
      for (const auto& h : r["headers"]) {
        std::string name = h[0];
        // Header names are case-insensitive, so they are lowered before comparing. The cast to
        // unsigned char is needed because tolower is undefined for negative values.
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (name == "authorization") bearer = h[1];
        if (name == "content-type") type = h[1];
      }
      out.push_back(r["method"].get<std::string>() + " " + r["target"].get<std::string>() + " | " +
                    bearer + " | " + type + " | " + r["body"].get<std::string>());
    }
    // Empties the log, so each request is reported once.
    cloud_.Reset();
    return out;
  }
  // An answer compared exactly, or by its prefix when `expect` ends in "…".
  static void ExpectAnswer(const std::string& answer, const std::string& expect) {
    // The ellipsis is three bytes in UTF-8, so its length is taken from the string and not assumed
    // to be 1.
    const std::string ellipsis = "…";
    if (expect.size() > ellipsis.size() &&
        expect.substr(expect.size() - ellipsis.size()) == ellipsis) {
      std::string prefix = expect.substr(0, expect.size() - ellipsis.size());
      EXPECT_EQ(answer.substr(0, prefix.size()), prefix) << answer;
      // Two characters, the closing quote and brace, follow even an empty error text. More than
      // that must be left after the prefix.
      EXPECT_GT(answer.size(), prefix.size() + 2) << "the client's error text follows";
    } else {
      EXPECT_EQ(answer, expect);
    }
  }

  test::FakeCloud cloud_;
};

TEST_F(GuestInvokeTest, AnUnpairedRegisterSendsNothing) {
  auto wk = Start();
  // The accept cases would fail for other reasons too: there is no table 99 with twelve tables,
  // and the lines and items are empty. That they report the missing pairing shows it is checked
  // first. The two job commands work on local data and answer without a pairing.
  const struct {
    const char* cmd;
    const char* args;
    const char* answer;
  } kCases[] = {
      {"guest_orders_fetch", "{}", kNotPaired},
      {"reservations_fetch", "{}", kNotPaired},
      {"reservation_ack", R"({"id":"r1","action":"noshow"})", kNotPaired},
      {"guest_order_reject", R"({"orderId":"o1"})", kNotPaired},
      {"guest_order_accept", R"({"orderId":"o1","tableLabel":"Tisch 99","lines":[]})", kNotPaired},
      {"guest_order_accept_job", R"({"order":{"id":"o1","kind":"pickup","items":[]}})", kNotPaired},
      {"guest_job_done", R"({"id":"o1"})",
       R"({"err":"Auftrag nicht gefunden oder schon erledigt."})"},
      {"guest_job_cancel", R"({"id":"o1"})", kNull},
  };
  for (const auto& c : kCases) EXPECT_EQ(wk->Cmd(c.cmd, c.args), c.answer) << c.cmd;
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, FetchesHandOnTheCloudsReplyCompactWithSortedKeys) {
  Pair();
  auto wk = Start();
  // 500,001 values: the outer array and 500,000 numbers.
  std::string overfull = "[0";
  // The text starts with one 0 and the loop adds 499,999 more. Together with the array itself that
  // is one value above the limit of 500,000.
  for (int i = 1; i < 500'000; ++i) overfull += ",0";
  overfull += "]";
  // Any 2xx status is accepted, and the JSON need not be an object. The j in some raw strings is
  // needed because their text contains a parenthesis followed by a quote, which would end a plain
  // raw string.
  const struct {
    const char* name;
    Json reply;
    std::string answer;
  } kCases[] = {
      {"a list",
       Reply(200,
             R"( { "orders" : [ {"id":"o1", "b":1, "a":{"z":null, "y":"Käse\n"}} ], "x":true } )"),
       R"({"ok":{"orders":[{"a":{"y":"Käse\n","z":null},"b":1,"id":"o1"}],"x":true}})"},
      {"no members", Reply(200, "{}"), R"({"ok":{}})"},
      {"299 and no object", Reply(299, "[3, \"a\"]"), R"({"ok":[3,"a"]})"},
      {"401", Reply(401, "{}"),
       R"({"err":"Diese Kasse ist nicht mehr gekoppelt (Token ungültig)."})"},
      {"300", Reply(300, "{}"), R"j({"err":"Abruf fehlgeschlagen (HTTP 300 Multiple Choices)"})j"},
      {"500", Reply(500, "{}"),
       R"j({"err":"Abruf fehlgeschlagen (HTTP 500 Internal Server Error)"})j"},
      {"204 without body", Reply(204, ""), R"({"err":"Antwort unlesbar: …)"},
      {"no JSON", Reply(200, "<html>"), R"({"err":"Antwort unlesbar: …)"},
      {"too many values", Reply(200, overfull),
       R"j({"err":"Antwort unlesbar: zu viele Werte (mehr als 500.000)"})j"},
      {"broken body", Json{{"kind", "broken_body"}, {"status", 200}},
       R"({"err":"Antwort unlesbar: …)"},
      {"no answer", kClose, R"({"err":"Keine Verbindung zur Cloud: …)"},
  };
  // Both commands must treat each reply alike; just the path differs.
  for (const char* cmd : {"guest_orders_fetch", "reservations_fetch"}) {
    const std::string path = std::string(cmd) == "guest_orders_fetch" ? "/api/pos/guest-orders"
                                                                      : "/api/pos/reservations";
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(cmd) + ": " + c.name);
      cloud_.Script(Json::array({c.reply}));
      ExpectAnswer(wk->Cmd(cmd), c.answer);
      // A GET carries the token but neither content type nor body, so the line ends after the last
      // separator.
      EXPECT_EQ(Requests(), std::vector<std::string>{"GET " + path + " | Bearer tok-7 | - | "});
    }
  }
  // A 401 leaves the pairing as it was.
  EXPECT_EQ(
      Rows("SELECT value FROM sync_meta WHERE key IN ('venue_id', 'device_token') ORDER BY key"),
      "tok-7|venue-1");
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, ReservationAnswersSendNoshowOrArrived) {
  Pair();
  auto wk = Start();
  // Only the exact word "noshow" is passed on as such. Other spellings and the empty text are sent
  // as "arrived".
  const struct {
    const char* action;
    const char* sent;
  } kWords[] = {{"noshow", "noshow"},
                {"arrived", "arrived"},
                {"NOSHOW", "arrived"},
                {"no-show", "arrived"},
                {"", "arrived"}};
  for (const auto& w : kWords) {
    SCOPED_TRACE(w.action);
    cloud_.Script(Json::array({Reply(200, "{}")}));
    // The id contains quotes, which must be escaped again in the body sent to the cloud.
    EXPECT_EQ(wk->Cmd("reservation_ack", DumpJson(Json{{"id", "r \"1\""}, {"action", w.action}})),
              kNull);
    EXPECT_EQ(Requests(), std::vector<std::string>{
                              "POST /api/pos/reservations | Bearer tok-7 | application/json | "
                              R"({"action":")" +
                              std::string(w.sent) + R"(","id":"r \"1\""})"});
  }
  // A 2xx status is enough here and its body is not parsed, so "kein json" still succeeds. A 401
  // gets the general message with the status, not the pairing message of the fetches.
  const struct {
    const char* name;
    Json reply;
    const char* answer;
  } kReplies[] = {
      {"2xx without JSON", Reply(201, "kein json"), kNull},
      {"401", Reply(401, "{}"),
       R"j({"err":"Rückmeldung fehlgeschlagen (HTTP 401 Unauthorized)"})j"},
      {"404", Reply(404, ""), R"j({"err":"Rückmeldung fehlgeschlagen (HTTP 404 Not Found)"})j"},
      {"no answer", kClose, R"({"err":"Keine Verbindung zur Cloud: …)"},
  };
  for (const auto& c : kReplies) {
    SCOPED_TRACE(c.name);
    cloud_.Script(Json::array({c.reply}));
    ExpectAnswer(wk->Cmd("reservation_ack", R"({"id":"r1","action":"arrived"})"), c.answer);
  }
  EXPECT_EQ(
      wk->Cmd("reservation_ack", R"({"id":"r1"})"),
      R"({"err":"invalid args `action` for command `reservation_ack`: command reservation_ack missing required key action"})");
  // One request for each of the four replies above. The call without an action was refused while
  // its arguments were read and sent nothing.
  EXPECT_EQ(Requests().size(), 4u);
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, ARejectionCountsOnlyALiteralTrue) {
  Pair();
  // A local job with the id of the rejected order, to show that a rejection concerns the cloud's
  // order alone.
  Sql("INSERT INTO guest_jobs (id, kind, created_at) VALUES ('o1', 'pickup', "
      "'2026-05-04T11:00:00+00:00')");
  auto wk = Start();
  // The status is judged before the body, so a 401 or 300 with "ok":true is still an error. With a
  // 2xx, anything but the JSON value true means that somebody else has dealt with the order.
  const struct {
    const char* name;
    Json reply;
    const char* answer;
  } kCases[] = {
      {"true", Reply(200, R"({"ok":true})"), kNull},
      {"false", Reply(200, R"({"ok":false})"), kElsewhere},
      {"text", Reply(200, R"({"ok":"true"})"), kElsewhere},
      {"number", Reply(200, R"({"ok":1})"), kElsewhere},
      {"null", Reply(200, R"({"ok":null})"), kElsewhere},
      {"missing", Reply(200, R"({})"), kElsewhere},
      {"array", Reply(200, R"([true])"), kElsewhere},
      {"401", Reply(401, R"({"ok":true})"),
       R"j({"err":"Rückmeldung fehlgeschlagen (HTTP 401 Unauthorized)"})j"},
      {"300", Reply(300, R"({"ok":true})"),
       R"j({"err":"Rückmeldung fehlgeschlagen (HTTP 300 Multiple Choices)"})j"},
      {"no JSON", Reply(200, "ok"), R"({"err":"Antwort unlesbar: …)"},
      {"no answer", kClose, R"({"err":"Keine Verbindung zur Cloud: …)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cloud_.Script(Json::array({c.reply}));
    ExpectAnswer(wk->Cmd("guest_order_reject", R"({"orderId":"o1"})"), c.answer);
    EXPECT_EQ(Requests(), std::vector<std::string>{
                              "POST /api/pos/guest-orders | Bearer tok-7 | application/json | "
                              R"({"action":"reject","id":"o1"})"});
  }
  // A guest job with the same id is not touched.
  EXPECT_EQ(Rows("SELECT status FROM guest_jobs"), "open");
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, ATableOrderIsCheckedBeforeItIsClaimed) {
  Pair();
  auto wk = Start();
  // lines is inserted as JSON text and not as a string, so each case can pass its own array.
  auto accept = [&](const std::string& label, const std::string& lines) {
    return wk->Cmd("guest_order_accept",
                   R"({"orderId":"q1","tableLabel":")" + label + R"(","lines":)" + lines + "}");
  };
  const std::string kPils = R"([{"item_id":"pils","qty":2,"option_ids":[]}])";
  // An empty answer stands for the message about an unknown table, which is built from the label
  // below. Labels must match exactly: with twelve tables "Tisch 13" is unknown, and so are a
  // lower-case "tisch", a leading zero and a trailing blank. A quantity of 0 counts as no line at
  // all.
  const struct {
    const char* label;
    std::string lines;
    std::string answer;
  } kCases[] = {
      {"Tisch 13", kPils, ""},
      {"tisch 1", kPils, ""},
      {"Tisch 01", kPils, ""},
      {"Tisch 1 ", kPils, ""},
      {"Tisch 1", "[]", R"({"err":"Keine Positionen zum Legen."})"},
      {"Tisch 1", R"([{"item_id":"pils","qty":0}])", R"({"err":"Keine Positionen zum Legen."})"},
      {"Tisch 1", R"([{"item_id":"weg","qty":1}])",
       R"({"err":"Keine gültigen Artikel auf der Runde."})"},
      {"Tisch 1", R"([{"item_id":"pils","qty":1},{"item_id":"pizza","qty":1}])",
       R"({"err":"Bitte erst alle Pflicht-Optionen für „Pizza“ wählen."})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.lines);
    std::string table =
        R"({"err":"„)" + std::string(c.label) +
        R"(“ gibt es an dieser Kasse nicht — Tischanzahl in den Einstellungen prüfen."})";
    EXPECT_EQ(accept(c.label, c.lines), c.answer.empty() ? table : c.answer);
  }
  // Changed while the register is running: "Tisch 1" got past the table check before and is now
  // unknown, so the setting is read again for each command.
  Meta("table_count", "0");
  EXPECT_EQ(
      accept("Tisch 1", kPils),
      R"({"err":"„Tisch 1“ gibt es an dieser Kasse nicht — Tischanzahl in den Einstellungen prüfen."})");
  // None of the refusals above may have claimed the order, as the cloud would then count it as
  // accepted with no round at this register.
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM tabs"), 0);
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, AClaimedTableOrderBecomesARoundWithKitchenTickets) {
  Pair();
  auto wk = Start();
  // The item "weg" does not exist. Beside valid lines it is dropped without an error, unlike a
  // round made of nothing else.
  const std::string kArgs =
      R"({"orderId":"q1","tableLabel":"Tisch 12","lines":[{"item_id":"pils","qty":2,"option_ids":[]},)"
      R"({"item_id":"weg","qty":1,"option_ids":[]},{"item_id":"pizza","qty":1,"option_ids":["gross"]}]})";
  const std::string kClaim =
      "POST /api/pos/guest-orders | Bearer tok-7 | application/json | "
      R"({"action":"accept","id":"q1"})";
  // Three answers used up in turn: order already handled, server error, no answer.
  cloud_.Script(Json::array({Reply(200, R"({"ok":false})"), Reply(500, "{}"), kClose}));
  EXPECT_EQ(wk->Cmd("guest_order_accept", kArgs), kElsewhere);
  EXPECT_EQ(wk->Cmd("guest_order_accept", kArgs),
            R"j({"err":"Rückmeldung fehlgeschlagen (HTTP 500 Internal Server Error)"})j");
  ExpectAnswer(wk->Cmd("guest_order_accept", kArgs), R"({"err":"Keine Verbindung zur Cloud: …)");
  EXPECT_EQ(Requests(), std::vector<std::string>(3, kClaim));
  // Both counts are zero or more, so a sum of 0 means that neither a tab nor a ticket was created.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM tabs") + Int("SELECT COUNT(*) FROM kds_tickets"), 0);

  // Taken over twice, the order is two rounds.
  cloud_.Script(Json::array({Reply(200, R"({"ok":true})"), Reply(200, R"({"ok":true})")}));
  EXPECT_EQ(wk->Cmd("guest_order_accept", kArgs), kNull);
  EXPECT_EQ(wk->Cmd("guest_order_accept", kArgs), kNull);
  EXPECT_EQ(Requests(), std::vector<std::string>(2, kClaim));
  // The price is per piece and includes the option: two Pils stay at 350, the large pizza is 1100.
  // The chosen option becomes part of the name.
  EXPECT_EQ(Rows("SELECT round || ' ' || name || ' ' || qty || ' ' || price_cents FROM tab_items "
                 "ORDER BY id"),
            "1 Pils 2 350|1 Pizza (Groß) 1 1100|2 Pils 2 350|2 Pizza (Groß) 1 1100");
  // Each round makes one ticket per station, so two rounds with two stations give four.
  EXPECT_EQ(Rows("SELECT source || '/' || station FROM kds_tickets ORDER BY id"),
            "Tisch 12 · Runde 1/bar|Tisch 12 · Runde 1/kueche|Tisch 12 · Runde 2/bar|Tisch 12 · "
            "Runde 2/kueche");
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, AJobOrderNeedsItemsAndIsStoredOnce) {
  Pair();
  auto wk = Start();
  // The second line has no item_id and exists as a name alone. It must be kept in the stored job.
  const std::string kOrder =
      R"({"order":{"id":"j1","kind":"delivery","contact_name":"Anna","wished_time":"18:30","address":"Weg 1",)"
      R"("dine_in":null,"items":[{"item_id":"pizza","name":"Pizza","qty":2},{"item_id":null,"name":"Salat","qty":1}]}})";
  const std::string kClaim =
      "POST /api/pos/guest-orders | Bearer tok-7 | application/json | "
      R"({"action":"accept","id":"j1"})";
  // An empty list is refused by the command itself, a missing one already while the arguments are
  // read. Neither reaches the cloud.
  EXPECT_EQ(
      wk->Cmd("guest_order_accept_job", R"({"order":{"id":"j1","kind":"pickup","items":[]}})"),
      R"({"err":"Die Bestellung hat keine Positionen."})");
  EXPECT_EQ(
      wk->Cmd("guest_order_accept_job", R"({"order":{"id":"j1","kind":"pickup"}})"),
      R"({"err":"invalid args `order` for command `guest_order_accept_job`: missing field `items`"})");
  EXPECT_EQ(Requests(), std::vector<std::string>{});

  cloud_.Script(Json::array({Reply(200, R"({"ok":false})")}));
  // The cloud declined the claim, so no job may be stored.
  EXPECT_EQ(wk->Cmd("guest_order_accept_job", kOrder), kElsewhere);
  EXPECT_EQ(wk->Cmd("guest_jobs"), R"({"ok":[]})");

  cloud_.Script(Json::array({Reply(200, R"({"ok":true})"), Reply(200, R"({"ok":true})")}));
  EXPECT_EQ(wk->Cmd("guest_order_accept_job", kOrder), kNull);
  // Repeating the acceptance succeeds and claims again, but leaves the stored job as it is.
  EXPECT_EQ(wk->Cmd("guest_order_accept_job", kOrder), kNull);
  // One declined claim and two accepted ones since the log was last emptied.
  EXPECT_EQ(Requests(), std::vector<std::string>(3, kClaim));
  std::string jobs = wk->Cmd("guest_jobs");
  // Fields the order left out come back as null. What lies between this part and the items is not
  // compared.
  EXPECT_NE(
      jobs.find(
          R"({"ok":[{"id":"j1","kind":"delivery","contact_name":"Anna","contact_phone":null,)"
          R"("address":"Weg 1","wished_time":"18:30","note":null,"kiosk_no":null,"dine_in":null,)"),
      std::string::npos)
      << jobs;
  // The closing brackets belong to the check: the list ends right after this job, so the second
  // acceptance added no other.
  EXPECT_NE(
      jobs.find(
          R"("items":[{"item_id":"pizza","name":"Pizza","qty":2},{"item_id":null,"name":"Salat","qty":1}]}]})"),
      std::string::npos)
      << jobs;
  // A single ticket in spite of two acceptances. Its source is made of the kind of order, the name
  // and the wished time.
  EXPECT_EQ(Rows("SELECT source || '/' || station FROM kds_tickets ORDER BY id"),
            "Lieferung Anna (18:30)/kueche");
  EXPECT_EQ(wk->Finish(), 0);
}

TEST_F(GuestInvokeTest, FinishingAndDiscardingAnswerByTheLocalStepAlone) {
  Pair();
  Sql("INSERT INTO guest_jobs (id, kind, contact_name, created_at) VALUES "
      "('a', 'pickup', 'Anna', '2026-05-04T11:00:00+00:00'), ('b', 'pickup', NULL, "
      "'2026-05-04T11:01:00+00:00'), "
      "('c', 'kiosk', NULL, '2026-05-04T11:02:00+00:00'), ('d', 'kiosk', NULL, "
      "'2026-05-04T11:03:00+00:00')");
  auto wk = Start();
  const std::string kPost = "POST /api/pos/guest-orders | Bearer tok-7 | application/json | ";
  // The replies range from success over refusal and server error to silence, yet every command
  // answers ok. The cloud is told once, and its reply does not change the local result.
  const struct {
    const char* cmd;
    const char* id;
    Json reply;
    const char* action;
  } kCases[] = {
      {"guest_job_done", "a", Reply(200, R"({"ok":true})"), "done"},
      {"guest_job_done", "b", Reply(200, R"({"ok":false})"), "done"},
      {"guest_job_done", "c", Reply(500, "{}"), "done"},
      {"guest_job_cancel", "d", kClose, "reject"},
      {"guest_job_cancel", "a", Reply(401, ""), "reject"},
  };
  // The order of the cases matters: "a" is finished in the first and discarded in the last, so a
  // finished job can still be discarded.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.id);
    cloud_.Script(Json::array({c.reply}));
    EXPECT_EQ(wk->Cmd(c.cmd, R"({"id":")" + std::string(c.id) + R"("})"), kNull);
    // The cloud knows no "cancel"; discarding is sent as "reject".
    EXPECT_EQ(Requests(), std::vector<std::string>{kPost + R"({"action":")" + c.action +
                                                   R"(","id":")" + c.id + R"("})"});
  }
  // Discarded jobs are deleted, so "a" and "d" are gone. Finished ones stay with their time set.
  EXPECT_EQ(
      Rows(
          "SELECT id || ' ' || status || ' ' || (done_at IS NOT NULL) FROM guest_jobs ORDER BY id"),
      "b done 1|c done 1");
  // In the order they were discarded: "d" has no contact name and is logged as "Gast", then "a"
  // with its name.
  EXPECT_EQ(
      Rows("SELECT details FROM audit_log WHERE action = 'abholung_verworfen' ORDER BY id"),
      "Auftrag von Gast verworfen (nicht kassiert)|Auftrag von Anna verworfen (nicht kassiert)");
  // A job that is done already, or none: refused, and the cloud hears nothing.
  for (const char* id : {"b", "zz"})
    EXPECT_EQ(wk->Cmd("guest_job_done", R"({"id":")" + std::string(id) + R"("})"),
              R"({"err":"Auftrag nicht gefunden oder schon erledigt."})");
  // Compared after both refusals, so neither the finished job nor the unknown id led to a request.
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_EQ(wk->Finish(), 0);
}

}  // namespace
}  // namespace wk
