// Cloud requests against the fake cloud: what goes out, and how every outcome is sorted.
#include "cloud/cloud.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "base/json.h"
#include "cloud/jobs_cloud.h"
#include "cloud/sync.h"
#include "support/cloud_register.h"
#include "support/fake_cloud.h"
#include "support/messages.h"

namespace wk {
namespace {

using namespace std::chrono_literals;

// Runs calls through cloud::Send against a fake cloud that each test gets for itself. A test
// scripts the reply, sends a call, then checks either the sorted outcome or, through the log of
// the fake, the request that arrived. The calls name only a path; the address of the fake reaches
// them through url_, so a test that needs another base sets its own CloudUrl on top.
class CloudRequestTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a fake that did not start shows
  // up here and not as a row of connection errors.
  void SetUp() override { ASSERT_TRUE(cloud_.running()); }

  // A call shaped like the pull: bearer, 401 special, "Sync fehlgeschlagen".
  static cloud::Call Pull() {
    cloud::Call c;
    c.path = "/api/pos/sync/pull";
    c.bearer = "tok";
    // A special status replaces the whole message. Any other failing status goes into
    // other_status, where {} becomes code and phrase: 404 gives "Sync fehlgeschlagen (HTTP 404 Not
    // Found)".
    c.special = {{401, cloud::kTokenInvalidText}};
    c.other_status = "Sync fehlgeschlagen (HTTP {})";
    return c;
  }

  // Each logged header is a pair of name and value. Names are lowered because HTTP ignores their
  // case, and the set drops order and repeats, so a header sent twice looks like one sent once.
  std::set<std::string> HeaderNames(const Json& entry) {
    std::set<std::string> names;
    for (const auto& h : entry["headers"]) names.insert(ToLowerAscii(h[0].get<std::string>()));
    return names;
  }
  static std::string ToLowerAscii(std::string s) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the detour through unsigned char.
    for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return s;
  }

  test::FakeCloud cloud_;
  // Must stay below cloud_: members are built in the order of their declaration, and this one asks
  // cloud_ for its address.
  test::CloudUrl url_{cloud_.Url()};
};

TEST_F(CloudRequestTest, SortsEveryOutcomeIntoSuccessOrItsMessage) {
  // expect: "" = success, else the exact message or, ending in "…", its prefix.
  const struct {
    const char* name;
    Json script;
    const char* expect;
  } kCases[] = {
      {"200 with JSON", {{"status", 200}, {"body", R"({"a":1})"}}, ""},
      {"299 is success", {{"status", 299}, {"body", "[]"}}, ""},
      {"199",
       {{"status", 199}, {"body", "{}"}},
       "Sync fehlgeschlagen (HTTP 199 <unknown status code>)"},
      {"300", {{"status", 300}, {"body", "{}"}}, "Sync fehlgeschlagen (HTTP 300 Multiple Choices)"},
      {"404", {{"status", 404}}, "Sync fehlgeschlagen (HTTP 404 Not Found)"},
      {"500",
       {{"status", 500}, {"body", "{}"}},
       "Sync fehlgeschlagen (HTTP 500 Internal Server Error)"},
      {"own reason phrase is not shown",
       {{"status", 599}, {"reason", "Foo Bar"}},
       "Sync fehlgeschlagen (HTTP 599 <unknown status code>)"},
      {"standard phrase, not the sent one",
       {{"status", 503}, {"reason", "Kaputt"}},
       "Sync fehlgeschlagen (HTTP 503 Service Unavailable)"},
      {"401", {{"status", 401}, {"body", "{}"}}, cloud::kTokenInvalidText},
      {"empty body", {{"status", 200}, {"body", ""}}, "Antwort unlesbar: kein gültiges JSON"},
      {"204 empty body", {{"status", 204}}, "Antwort unlesbar: kein gültiges JSON"},
      {"not JSON", {{"status", 200}, {"body", "<html>"}}, "Antwort unlesbar: kein gültiges JSON"},
      {"trailing garbage",
       {{"status", 200}, {"body", "{} x"}},
       "Antwort unlesbar: kein gültiges JSON"},
      {"body breaks off",
       {{"kind", "broken_body"}, {"status", 200}, {"body", R"({"a":)"}},
       "Antwort unlesbar: …"},
      {"failing status with broken body",
       {{"kind", "broken_body"}, {"status", 500}},
       "Sync fehlgeschlagen (HTTP 500 Internal Server Error)"},
      {"closed without answer", {{"kind", "close"}}, "Keine Verbindung zur Cloud: …"},
      {"no status in time",
       {{"status", 200}, {"body", "{}"}, {"delay_ms", 3000}},
       "Keine Verbindung zur Cloud: …"},
      {"status, then the body never comes",
       {{"kind", "hang_after_status"}, {"status", 200}, {"delay_ms", 3000}},
       "Antwort unlesbar: …"},
  };
  for (const auto& c : kCases) {
    // Names the case in each failure message, since all cases fail on the same lines.
    SCOPED_TRACE(c.name);
    cloud_.Script(Json::array({c.script}));
    cloud::Call call = Pull();
    // Well below the 3000 ms the two slow cases wait, so both end by timeout. Where the time runs
    // out decides the message: before the status it is a missing connection, after it an
    // unreadable reply.
    call.total_timeout = 700ms;
    auto r = cloud::Send(call);
    if (std::string(c.expect).empty()) {
      EXPECT_TRUE(r) << r.error();
      continue;
    }
    // Fatal, because the next line reads the error, which only a failed result has. It ends the
    // whole test, so later cases do not run.
    ASSERT_FALSE(r);
    EXPECT_TRUE(test::MatchesMessage(r.error(), c.expect));
  }
}

TEST_F(CloudRequestTest, SpecialStatusesAreExactCodes) {
  cloud::Call pair;
  pair.method = cloud::Method::kPost;
  pair.path = "/api/pos/pair";
  pair.body = Json{{"pairingCode", "X"}};
  // 401 is left out here although Pull() has it: which statuses are special belongs to the call,
  // so the same 401 gets the general message. The neighbours 403 and 405 show that the codes are
  // not matched as a range.
  pair.special = {{400, "code"}, {404, "code"}};
  pair.other_status = "Kopplung fehlgeschlagen (HTTP {})";
  const struct {
    int status;
    const char* expect;
  } kCases[] = {
      {400, "code"},
      {404, "code"},
      {401, "Kopplung fehlgeschlagen (HTTP 401 Unauthorized)"},
      {403, "Kopplung fehlgeschlagen (HTTP 403 Forbidden)"},
      {405, "Kopplung fehlgeschlagen (HTTP 405 Method Not Allowed)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status);
    cloud_.Reply(c.status, "{}");
    auto r = cloud::Send(pair);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.expect);
  }
}

TEST_F(CloudRequestTest, ACallThatDoesNotReadTheBodyTakesAnySuccess) {
  cloud::Call call = Pull();
  // With the body read, both replies below would fail: the first breaks off, and the second is
  // empty and so no JSON.
  call.read_body = false;
  cloud_.Script(Json::array({{{"kind", "broken_body"}, {"status", 200}}}));
  EXPECT_TRUE(cloud::Send(call));
  cloud_.Reply(204, "");
  EXPECT_TRUE(cloud::Send(call));
}

TEST_F(CloudRequestTest, SendsOnlyAuthorizationAndContentTypeOfItsOwn) {
  // Two replies for three requests: the pairing call at the end relies on what the fake answers
  // without a script, which has to be a success with a JSON body.
  cloud_.Script(Json::array({{{"body", "{}"}}, {{"body", "{}"}}}));
  cloud::Call get = Pull();
  // The %20 is encoded already. The log must show it as written, neither decoded nor encoded a
  // second time to %2520.
  get.path = "/api/pos/sync/pull?cursor=a%20b";
  ASSERT_TRUE(cloud::Send(get));
  cloud::Call post;
  post.method = cloud::Method::kPost;
  post.path = "/api/pos/sync/push";
  post.bearer = "geheim";
  // Large enough that curl would otherwise ask "Expect: 100-continue".
  post.body = Json{{"records", std::string(300000, 'x')}};
  post.other_status = "Upload fehlgeschlagen (HTTP {})";
  ASSERT_TRUE(cloud::Send(post));
  cloud::Call pair;
  pair.method = cloud::Method::kPost;
  pair.path = "/api/pos/pair";
  pair.body = Json{{"pairingCode", "ABCD-1234"}};
  ASSERT_TRUE(cloud::Send(pair));

  Json log = cloud_.Log();
  // Fatal, since the checks below index entries 0 to 2.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["target"], "/api/pos/sync/pull?cursor=a%20b");
  EXPECT_EQ(log[0]["body"], "");
  // Comparing whole sets also catches a header too many. A GET has no body and so must not carry a
  // content type.
  EXPECT_EQ(HeaderNames(log[0]), (std::set<std::string>{"host", "accept", "authorization"}));
  EXPECT_EQ(log[1]["method"], "POST");
  EXPECT_EQ(HeaderNames(log[1]), (std::set<std::string>{"host", "accept", "authorization",
                                                        "content-type", "content-length"}));
  for (const auto& h : log[1]["headers"]) {
    if (ToLowerAscii(h[0]) == "authorization") {
      EXPECT_EQ(h[1], "Bearer geheim");
    }
    if (ToLowerAscii(h[0]) == "content-type") {
      EXPECT_EQ(h[1], "application/json");
    }
  }
  // Compared as parsed values, so spacing and key order in the sent text are free. It also needs
  // the call to keep its body after Send.
  EXPECT_EQ(Json::parse(log[1]["body"].get<std::string>()), *post.body);
  // Pairing carries no token.
  EXPECT_EQ(HeaderNames(log[2]),
            (std::set<std::string>{"host", "accept", "content-type", "content-length"}));
}

// Base and path are joined as plain text: a base ending in "/" yields "//api/…", and "/a/.." stays
// in the target, although curl by default resolves such dot segments before sending.
TEST_F(CloudRequestTest, TheAddressIsTheBaseFollowedByThePathUnchanged) {
  const struct {
    std::string base;
    std::string target;
  } kCases[] = {
      {cloud_.Url(), "/api/pos/sync/pull"},
      {cloud_.Url() + "/", "//api/pos/sync/pull"},
      {cloud_.Url() + "/prefix", "/prefix/api/pos/sync/pull"},
      {cloud_.Url() + "/a/..", "/a/../api/pos/sync/pull"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.base);
    // Empties the log of the previous case; without it the count of one below would hold for the
    // first case only.
    cloud_.Reset();
    // Lives for one pass of the loop and takes the place of the fixture's url_ for that time.
    test::CloudUrl base(c.base);
    cloud_.Reply(200, "{}");
    ASSERT_TRUE(cloud::Send(Pull()));
    Json log = cloud_.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["target"], c.target);
  }
}

TEST_F(CloudRequestTest, AnUnusableBaseAddressIsNoConnection) {
  for (const char* base : {"", "kein-schema", "ftp://127.0.0.1:1"}) {
    SCOPED_TRACE(base);
    test::CloudUrl url(base);
    auto r = cloud::Send(Pull());
    ASSERT_FALSE(r);
    // Only the prefix is fixed, because the three addresses fail for different reasons.
    EXPECT_TRUE(r.error().starts_with(cloud::kNoConnectionPrefix)) << r.error();
  }
  // None of the calls may have fallen back to the address of the fixture and reached the fake.
  EXPECT_EQ(cloud_.Log().size(), 0u);
}

TEST_F(CloudRequestTest, NestingIsReadUpToItsBoundAndNoFurther) {
  // nested(3) is "[[[]]]": as many opening as closing brackets, so the text is valid JSON at every
  // depth and only the bound can refuse it.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string too_deep = "Antwort unlesbar: zu tief verschachtelt (mehr als 64 Ebenen)";
  const struct {
    int depth;
    bool read;
  } kCases[] = {{1, true}, {64, true}, {65, false}, {1'000'000, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.depth);
    cloud_.Reply(200, nested(c.depth));
    auto r = cloud::Send(Pull());
    if (c.read) {
      ASSERT_TRUE(r) << r.error();
      // Writing the value out again shows that no level was lost on the way in.
      EXPECT_EQ(DumpJson(*r), nested(c.depth));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), too_deep);
    }
  }
  // Deep and broken off: the depth is what the reply is refused for.
  cloud_.Reply(200, std::string(100'000, '['));
  // This text is invalid JSON as well, so the depth has to be noticed before the missing end is.
  EXPECT_EQ(cloud::Send(Pull()).error(), too_deep);
}

// `[v,v,…]` with `n` copies of `v`.
std::string ArrayOf(const std::string& v, size_t n) {
  // ArrayOf("0", 3) gives "[0,0,0]", and n = 0 gives "[]".
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + v;
  return out + "]";
}

TEST_F(CloudRequestTest, ValuesAreReadUpToTheirBoundAndNoFurther) {
  const std::string too_many = "Antwort unlesbar: zu viele Werte (mehr als 500.000)";
  // The outer array is a value too.
  const std::string at_bound = ArrayOf("0", 499'999);
  cloud_.Reply(200, at_bound);
  auto r = cloud::Send(Pull());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size(), 499'999u);
  cloud_.Reply(200, ArrayOf("0", 500'000));
  EXPECT_EQ(cloud::Send(Pull()).error(), too_many);
  // An object's members: their values count, and their keys arrive sorted.
  cloud_.Reply(200, R"({"b":[)" + ArrayOf("{}", 499'997).substr(1) + R"(,"a":null})");
  r = cloud::Send(Pull());
  ASSERT_TRUE(r) << r.error();
  // "b" was sent first, so finding "a" at the front shows the sorting.
  EXPECT_EQ(r->begin().key(), "a");
  cloud_.Reply(200, R"({"b":[)" + ArrayOf("{}", 499'998).substr(1) + R"(,"a":null})");
  EXPECT_EQ(cloud::Send(Pull()).error(), too_many);
}

TEST_F(CloudRequestTest, ARepliesBodyIsReadUpTo32MegabytesOnly) {
  const std::string too_large = "Antwort unlesbar: größer als 32 MB";
  // A JSON text of exactly 32 MB is still read; one byte more is not.
  const struct {
    const char* name;
    Json script;
    bool read;
  } kCases[] = {
      {"exactly 32 MB", {{"body", "[" + std::string((32u << 20) - 2, ' ') + "]"}}, true},
      {"one byte more", {{"body", "[" + std::string((32u << 20) - 1, ' ') + "]"}}, false},
      {"a chunked reply without end",
       {{"kind", "endless"}, {"body", std::string(1 << 16, ' ')}},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cloud_.Script(Json::array({c.script}));
    auto r = cloud::Send(Pull());
    if (c.read) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), too_large);
    }
  }
  // A call that never reads the body takes none of it in, however long it runs.
  cloud::Call answer = Pull();
  answer.read_body = false;
  cloud_.Script(Json::array({{{"kind", "endless"}, {"body", std::string(1 << 16, ' ')}}}));
  // The reply never ends, so Send can only return if it does not wait for the end of the body.
  EXPECT_TRUE(cloud::Send(answer));
}

// Drops the value and keeps the error, so that commands with different result types fit the one
// std::function<Status()> of the table below.
template <class T>
Status Outcome(const Result<T>& r) {
  if (!r) return Fail(r.error());
  return Ok();
}

// The cloud commands given hostile replies: each answers its message, and nothing of the
// reply is applied or marked.
class HostileReplyTest : public test::CloudRegisterTest {
 protected:
  void SetUp() override {
    CloudRegisterTest::SetUp();
    PairDirectly();
    // One order and one category waiting to be pushed. Their ids are the ones the hostile push
    // replies claim to acknowledge.
    Sql("INSERT INTO orders (client_uuid, receipt_no, sold_at, synced) VALUES ('o1', 'R', 't', 0);"
        "INSERT INTO categories (id, name, updated_at, dirty) VALUES ('cat1', 'C', 't', 1);");
  }
  // What a pull or push could have changed.
  std::string State() {
    // Four counts in one string, each for another effect: an order marked as sent, a category
    // acknowledged, a category added, a pull recorded. Applying the pull reply below would add
    // "c9" and raise the third count.
    return Rows(
        "SELECT (SELECT COUNT(*) FROM orders WHERE synced = 0) || '/' || "
        "(SELECT COUNT(*) FROM categories WHERE dirty = 1) || '/' || "
        "(SELECT COUNT(*) FROM categories) || '/' || "
        "(SELECT COUNT(*) FROM sync_meta WHERE key IN ('pull_cursor', 'last_pull'))");
  }
};

TEST_F(HostileReplyTest, DeepEndlessOrOverfullRepliesAreRefusedAndChangeNothing) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string many = ArrayOf("0", 500'000);
  // What a well-formed reply would apply or acknowledge, wrapped around the hostile part.
  const std::string pull =
      R"({"changes":{"categories":[{"id":"c9","name":"N"}]},"full":false,"nextCursor":"x","d":)";
  const std::string push = R"({"acked":["o1","cat1"],"d":)";
  // 31 MB of small objects: about four million values, within the size bound.
  const std::string small_objects = ArrayOf(R"({"a":1})", (31u << 20) / 8);
  const Json endless = {{"kind", "endless"}, {"body", R"({"acked":["o1","cat1"],)"}};
  const std::string kDeep = "Antwort unlesbar: zu tief verschachtelt (mehr als 64 Ebenen)";
  const std::string kLarge = "Antwort unlesbar: größer als 32 MB";
  const std::string kMany = "Antwort unlesbar: zu viele Werte (mehr als 500.000)";
  // Taken once for all cases: as no case may change anything, each must leave the state as it was
  // before the first.
  const std::string before = State();
  const struct {
    const char* name;
    Json script;
    std::function<Status()> call;
    std::string expect;
  } kCases[] = {
      {"pull, deep",
       {{"body", pull + deep + "}"}},
       [&] { return Outcome(sync::SyncNow(app_)); },
       kDeep},
      {"pull, endless", endless, [&] { return Outcome(sync::SyncNow(app_)); }, kLarge},
      {"pull, too many values",
       {{"body", pull + many + "}"}},
       [&] { return Outcome(sync::SyncNow(app_)); },
       kMany},
      {"pull, 31 MB of small objects",
       {{"body", small_objects}},
       [&] { return Outcome(sync::SyncNow(app_)); },
       kMany},
      {"push, deep",
       {{"body", push + deep + "}"}},
       [&] { return Outcome(sync::PushPending(app_)); },
       kDeep},
      {"push, too many values",
       {{"body", push + many + "}"}},
       [&] { return Outcome(sync::PushPending(app_)); },
       kMany},
      {"push, endless", endless, [&] { return Outcome(sync::PushPending(app_)); }, kLarge},
      {"guest orders, deep",
       {{"body", deep}},
       [&] { return Outcome(jobs::FetchGuestList("token-1", "/api/pos/guest-orders")); },
       kDeep},
      {"guest orders, too many values",
       {{"body", many}},
       [&] { return Outcome(jobs::FetchGuestList("token-1", "/api/pos/guest-orders")); },
       kMany},
      {"guest orders, 33 MB",
       {{"body", std::string(1 << 20, ' ')}, {"repeat", 33}},
       [&] { return Outcome(jobs::FetchGuestList("token-1", "/api/pos/guest-orders")); },
       kLarge},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cloud_.Script(Json::array({c.script}));
    Status s = c.call();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.expect);
    EXPECT_EQ(State(), before);
  }
  // The register still works with the cloud afterwards.
  EXPECT_EQ(sync::PushPending(app_).value_or(-1), 2);
}

TEST_F(HostileReplyTest, AReservationAnswerLeavesTheBodyUnread) {
  // Either body would be refused if it were read: the first is a million levels deep and never
  // closed, the second has no end.
  for (const Json& script : {Json{{"body", std::string(1'000'000, '[')}},
                             Json{{"kind", "endless"}, {"body", std::string(1 << 16, '[')}}}) {
    cloud_.Script(Json::array({script}));
    Status s = jobs::PostReservationAnswer("token-1", "r1", "arrived");
    EXPECT_TRUE(s) << s.error();
  }
}

TEST(CloudBaseUrlTest, ReadsTheEnvironmentAtEveryCall) {
  {
    // The blanks stay: the value is used as it is set, without trimming.
    test::CloudUrl url(" http://x ");
    EXPECT_EQ(cloud::BaseUrl(), " http://x ");
  }
  {
    // The byte 0xff cannot occur in UTF-8, and a value that is not valid text gives way to the
    // default.
    test::CloudUrl url("http://\xff");
    EXPECT_EQ(cloud::BaseUrl(), cloud::kDefaultBaseUrl);
  }
  test::CloudUrl url("x");
  // Removes the variable that was just set, so the default is checked for a variable that does not
  // exist at all.
  unsetenv("WENU_CLOUD_URL");
  EXPECT_EQ(cloud::BaseUrl(), cloud::kDefaultBaseUrl);
}

TEST(CloudStatusTextTest, ShowsTheStandardReasonPhrase) {
  // The last two codes have no standard phrase and get the placeholder. The same texts appear
  // inside the messages Send builds, as in "(HTTP 599 <unknown status code>)".
  const struct {
    long code;
    const char* text;
  } kCases[] = {
      {200, "200 OK"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {500, "500 Internal Server Error"},
      {599, "599 <unknown status code>"},
      {199, "199 <unknown status code>"},
  };
  for (const auto& c : kCases) EXPECT_EQ(cloud::StatusText(c.code), c.text);
}

}  // namespace
}  // namespace wk
