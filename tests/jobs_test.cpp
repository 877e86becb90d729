// Guest jobs: reading the taken-over order, storing it with its kitchen tickets, listing,
// finishing and discarding, and the driver note.
#include <gtest/gtest.h>

#include <map>

#include "base/json.h"
#include "base/money.h"
#include "commands/records.h"
#include "kitchen/tickets.h"
#include "sales/guest_jobs.h"
#include "support/answers.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

using jobs::JobIn;
using jobs::JobItemIn;

// Follows a guest order through its life: ReadJobIn turns JSON into a JobIn, CreateGuestJob stores
// it and writes its kitchen tickets, and LoadOpenGuestJobs lists it. A sale that names the job
// sends the kitchen only what the job did not, then FinishGuestJob or DeleteGuestJob ends it,
// while DriverNoteText prices a delivery for the driver. The database tests share db_ through
// their fixture and read the tables back as one text, with rows joined by "|". kds::ChangeCounter
// is compared with its value before a step, so the tests do not depend on where it starts.
TEST(JobInTest, ReadsTheObjectAndTheArrayForm) {
  auto object = args::ReadJobIn(nlohmann::json::parse(
      R"({"id":"o1","kind":"kiosk","contact_name":null,"note":"","kiosk_no":17,"dine_in":false,"extra":[1],)"
      R"("items":[{"name":"Cola","qty":2},{"item_id":"pizza","name":"Pizza","qty":1,"price":5}]})"));
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->id, "o1");
  EXPECT_EQ(object->kind, "kiosk");
  EXPECT_EQ(object->contact_name, std::nullopt);
  EXPECT_EQ(object->note, "");
  EXPECT_EQ(object->kiosk_no, 17);
  EXPECT_EQ(object->dine_in, false);
  ASSERT_EQ(object->items.size(), 2u);
  EXPECT_EQ(object->items[0].item_id, std::nullopt);
  EXPECT_EQ(object->items[1].item_id, "pizza");
  EXPECT_EQ(object->items[1].qty, 1);

  auto array = args::ReadJobIn(nlohmann::json::parse(
      R"(["o2","delivery","Anna","0171","Weg 1","18:30",null,null,true,[["x","Pils",3],[null,"Wasser",1]]])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->contact_name, "Anna");
  EXPECT_EQ(array->wished_time, "18:30");
  EXPECT_EQ(array->note, std::nullopt);
  EXPECT_EQ(array->dine_in, true);
  ASSERT_EQ(array->items.size(), 2u);
  EXPECT_EQ(array->items[0].item_id, "x");
  EXPECT_EQ(array->items[1].name, "Wasser");
}

// Pins which parts are required: id, kind and items for the order, name and qty for an item. A
// number in quotes, a fraction or a 1 for a boolean is refused, not converted. In the array form a
// short and a long list get different messages, since ten places are needed for an order and three
// for an item.
TEST(JobInTest, RefusesFaultyOrders) {
  const struct {
    const char* json;
    const char* refusal;
  } kCases[] = {
      {R"({"kind":"pickup","items":[]})", "missing field `id`"},
      {R"({"id":"o","items":[]})", "missing field `kind`"},
      {R"({"id":"o","kind":"pickup"})", "missing field `items`"},
      {R"({"id":"o","kind":"pickup","items":null})", "invalid type: null, expected a sequence"},
      {R"({"id":7,"kind":"pickup","items":[]})", "invalid type: integer `7`, expected a string"},
      {R"({"id":"o","kind":"pickup","kiosk_no":"5","items":[]})",
       "invalid type: string \"5\", expected i64"},
      {R"({"id":"o","kind":"pickup","dine_in":1,"items":[]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"id":"o","kind":"pickup","items":[{"qty":1}]})", "missing field `name`"},
      {R"({"id":"o","kind":"pickup","items":[{"name":"A"}]})", "missing field `qty`"},
      {R"({"id":"o","kind":"pickup","items":[{"name":null,"qty":1}]})",
       "invalid type: null, expected a string"},
      {R"({"id":"o","kind":"pickup","items":[{"name":"A","qty":1.5}]})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"o","kind":"pickup","items":[[null,"A"]]})",
       "invalid length 2, expected struct JobItemIn with 3 elements"},
      {R"({"id":"o","kind":"pickup","items":[[null,"A",1,2]]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"id":"o","kind":"pickup","items":["A"]})",
       "invalid type: string \"A\", expected struct JobItemIn"},
      {R"(["o","pickup",null,null,null,null,null,null,null])",
       "invalid length 9, expected struct JobIn with 10 elements"},
      {R"(["o","pickup",null,null,null,null,null,null,null,[],1])",
       "invalid length 11, expected fewer elements in array"},
      {R"("o")", "invalid type: string \"o\", expected struct JobIn"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    auto r = args::ReadJobIn(nlohmann::json::parse(c.json));
    // Must stop the test here, as the error can only be read from a failed result.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.refusal);
  }
}

// The kind is compared exactly, so "Delivery", "KIOSK", "table" and an empty text all become
// pickup.
TEST(JobKindTest, KeepsDeliveryAndKioskOnlyAndNamesTheKitchenTicket) {
  // The braces fill JobIn in the order of the array form: id, kind, name, phone, address, wished
  // time, note, kiosk number, dine_in, items. A missing name becomes "Gast", but an empty one is
  // kept and leaves "Abholung " with its space. An empty time adds no brackets. A kiosk ticket
  // ignores name and time, shows 0 for a missing number, and leaves the bracket off when dine_in
  // is not set.
  const struct {
    JobIn job;
    const char* kind;
    const char* source;
  } kCases[] = {
      {{"1", "delivery", "Anna", {}, {}, "18:30", {}, {}, {}, {}},
       "delivery",
       "Lieferung Anna (18:30)"},
      {{"2", "Delivery", {}, {}, {}, {}, {}, {}, {}, {}}, "pickup", "Abholung Gast"},
      {{"3", "table", {}, {}, {}, "", {}, {}, {}, {}}, "pickup", "Abholung Gast"},
      {{"4", "", "", {}, {}, "", {}, {}, {}, {}}, "pickup", "Abholung "},
      {{"5", "pickup", "Bo", {}, {}, "12:00", {}, {}, {}, {}}, "pickup", "Abholung Bo (12:00)"},
      {{"6", "delivery", {}, {}, {}, "18:30", {}, {}, {}, {}},
       "delivery",
       "Lieferung Gast (18:30)"},
      {{"7", "kiosk", "Anna", {}, {}, "12:00", {}, 17, true, {}},
       "kiosk",
       "Kiosk Nr. 17 (hier essen)"},
      {{"8", "kiosk", {}, {}, {}, {}, {}, 3, false, {}}, "kiosk", "Kiosk Nr. 3 (mitnehmen)"},
      {{"9", "kiosk", {}, {}, {}, {}, {}, {}, {}, {}}, "kiosk", "Kiosk Nr. 0"},
      {{"10", "KIOSK", {}, {}, {}, {}, {}, 5, true, {}}, "pickup", "Abholung Gast"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.job.id);
    EXPECT_EQ(jobs::NormalizeKind(c.job.kind), c.kind);
    // KitchenSource gets the raw job and has to normalise the kind itself: "KIOSK" with number 5
    // must still read "Abholung Gast".
    EXPECT_EQ(jobs::KitchenSource(c.job), c.source);
  }
}

// The page's table of names (its unit tests read the same file): the back end picks the
// menu item the page picks for every job item, or one would be cooked twice or not at all.
Json JobItemNames() { return Json::parse(test::FileBytes(WK_JOB_ITEM_NAMES_JSON), nullptr, false); }

TEST(JobItemMatchTest, PicksTheItemThePagePicks) {
  Json fixture = JobItemNames();
  // The file is parsed without exceptions, so a missing or broken fixture shows up as a discarded
  // value and must be caught before it is indexed.
  ASSERT_FALSE(fixture.is_discarded());
  std::vector<master::MenuCategory> menu;
  for (const auto& c : fixture["menu"]) {
    master::MenuCategory category{c["id"], c["name"], {}};
    // Only id and name are filled in, as the match is to depend on nothing else.
    for (const auto& i : c["items"]) category.items.push_back({i["id"], i["name"]});
    menu.push_back(std::move(category));
  }
  // Without a minimum, an emptied table would let the loop below pass without checking a single
  // case.
  ASSERT_GE(fixture["cases"].size(), 10u);
  for (const auto& c : fixture["cases"]) {
    SCOPED_TRACE(c["why"].get<std::string>());
    jobs::JobItem item;
    // A null id leaves the optional empty, which stands for an item known by its name alone.
    if (!c["item_id"].is_null()) item.item_id = c["item_id"].get<std::string>();
    item.name = c["name"];
    item.qty = 1;
    auto match = jobs::MatchMenuItem(menu, item);
    // No match on either side becomes the same marker text, so "none expected" and "none found"
    // compare equal.
    EXPECT_EQ(match.value_or("<none>"), c["match"].is_null() ? "<none>" : c["match"]);
  }
}

// A database with a small menu and the kitchen switched on. Pils is moved to the station "bar"
// while Pizza stays at "kueche", so one order with both makes two tickets and shows how items are
// divided.
class JobsTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    Sql("INSERT INTO categories (id, name) VALUES ('c1', 'Speisen')");
    AddItem("pils", "Pils", 350);
    AddItem("pizza", "Pizza", 900);
    Sql("UPDATE items SET station = 'bar' WHERE id = 'pils'");
    Meta("kds_enabled", "1");
  }
  // Leaves the optional fields empty, so a test sets just those that matter to it.
  static JobIn Order(const std::string& id, const std::string& kind, std::vector<JobItemIn> items) {
    JobIn j;
    j.id = id;
    j.kind = kind;
    j.items = std::move(items);
    return j;
  }
  // "source/station: name qty, ..." per ticket in id order.
  std::string Tickets() {
    // Each item brings its own leading space and the separator is empty, which gives "bar: Pils
    // 99". The inner join means that a ticket without items would not appear.
    return Rows(
        "SELECT t.source || '/' || t.station || ':' || GROUP_CONCAT(' ' || i.name || ' ' || i.qty, "
        "'') "
        "FROM kds_tickets t JOIN kds_ticket_items i ON i.ticket_id = t.id GROUP BY t.id ORDER BY "
        "t.id");
  }
  // A missing item id shows as "-". The job id is pasted into the SQL, so it must not contain a
  // quote.
  std::string Items(const std::string& job_id) {
    return Rows(
        "SELECT COALESCE(item_id, '-') || ' ' || name || ' ' || qty FROM guest_job_items WHERE "
        "job_id = '" +
        job_id + "' ORDER BY id");
  }
  // The kitchen tickets of one booking: "station: name qty, ..." per ticket.
  std::string BookingTickets(const std::string& receipt_no) {
    // A sale marks its tickets with "Bon " and the receipt number, which keeps them apart from the
    // tickets a job wrote when it was taken over. The result is empty if the sale sent nothing.
    return Rows(
        "SELECT t.station || ':' || GROUP_CONCAT(' ' || i.name || ' ' || i.qty, '') "
        "FROM kds_tickets t JOIN kds_ticket_items i ON i.ticket_id = t.id "
        "WHERE t.source = 'Bon " +
        receipt_no + "' GROUP BY t.id ORDER BY t.id");
  }
  // Returns a value, and GoogleTest's ASSERT macros work only in functions that return void. On
  // failure it records the error and returns an empty text, which no expected list equals.
  std::string Listed() {
    auto list = jobs::LoadOpenGuestJobs(db_);
    EXPECT_TRUE(list) << list.error();
    return list ? DumpJson(JsonList(*list)) : "";
  }
};

TEST_F(JobsTest, StoresTheOrderWithClampedQuantitiesAndItsKitchenTickets) {
  // Quantities are held between 1 and 99: 0 and -3 become 1, and 150 becomes 99. "Delivery" with a
  // capital is stored as pickup.
  JobIn order =
      Order("o1", "Delivery", {{"pizza", "Pizza", 0}, {{}, "Suppe", -3}, {"pils", "Pils", 150}});
  order.contact_name = "Anna";
  order.wished_time = "18:30";
  order.note = "";
  uint64_t before = kds::ChangeCounter();
  ASSERT_TRUE(jobs::CreateGuestJob(db_, order));
  // The counter moves once for the whole order, although it writes two tickets.
  EXPECT_EQ(kds::ChangeCounter(), before + 1);
  // The doubled slash is the empty note, which is stored as an empty text, while the missing phone
  // is NULL. The final 1 says that done_at is not set.
  EXPECT_EQ(Rows("SELECT kind || '/' || status || '/' || COALESCE(contact_phone, 'NULL') || '/' || "
                 "note || '/' || "
                 "COALESCE(kiosk_no, 'NULL') || '/' || COALESCE(dine_in, 'NULL') || '/' || "
                 "(done_at IS NULL) "
                 "FROM guest_jobs"),
            "pickup/open/NULL//NULL/NULL/1");
  EXPECT_EQ(Items("o1"), "pizza Pizza 1|- Suppe 1|pils Pils 99");
  // The soup has no menu item to take a station from and goes to "kueche", onto the same ticket as
  // the pizza.
  EXPECT_EQ(Tickets(),
            "Abholung Anna (18:30)/bar: Pils 99|Abholung Anna (18:30)/kueche: Pizza 1 Suppe 1");
}

TEST_F(JobsTest, TakingTheSameOrderOverAgainChangesNothing) {
  JobIn order = Order("o1", "kiosk", {{"pizza", "Pizza", 2}});
  order.kiosk_no = 4;
  order.dine_in = true;
  ASSERT_TRUE(jobs::CreateGuestJob(db_, order));
  // The creation time is part of this snapshot, so rewriting the row with the same values would
  // show too.
  const std::string job = Rows("SELECT kind || created_at || kiosk_no || dine_in FROM guest_jobs");
  uint64_t before = kds::ChangeCounter();

  // Same id, but another kind and other items. The first take-over wins, and the second call still
  // reports success, so a repeated delivery of an order does no harm.
  JobIn again = Order("o1", "delivery", {{"pils", "Pils", 1}});
  ASSERT_TRUE(jobs::CreateGuestJob(db_, again));
  EXPECT_EQ(Rows("SELECT kind || created_at || kiosk_no || dine_in FROM guest_jobs"), job);
  EXPECT_EQ(Items("o1"), "pizza Pizza 2");
  EXPECT_EQ(Tickets(), "Kiosk Nr. 4 (hier essen)/kueche: Pizza 2");
  EXPECT_EQ(kds::ChangeCounter(), before);

  // A done job stays done and unlisted.
  ASSERT_TRUE(jobs::FinishGuestJob(db_, "o1"));
  // The row of a done job still occupies the id, so this changes nothing either and must not
  // reopen the job.
  ASSERT_TRUE(jobs::CreateGuestJob(db_, again));
  EXPECT_EQ(Rows("SELECT status FROM guest_jobs"), "done");
  EXPECT_EQ(Listed(), "[]");

  // A discarded job comes back whole, with new tickets.
  ASSERT_TRUE(jobs::DeleteGuestJob(db_, "o1"));
  ASSERT_TRUE(jobs::CreateGuestJob(db_, again));
  EXPECT_EQ(Rows("SELECT kind || '/' || status FROM guest_jobs"), "delivery/open");
  EXPECT_EQ(Items("o1"), "pils Pils 1");
  // The kiosk ticket of the first take-over is still there, since discarding a job does not take
  // back what the kitchen already has.
  EXPECT_EQ(Tickets(), "Kiosk Nr. 4 (hier essen)/kueche: Pizza 2|Lieferung Gast/bar: Pils 1");
}

TEST_F(JobsTest, AnOrderWithoutItemsOrWithTheKitchenOffWritesNoTicket) {
  uint64_t before = kds::ChangeCounter();
  // Refused before anything is stored, as the count below shows.
  EXPECT_EQ(jobs::CreateGuestJob(db_, Order("o1", "pickup", {})).error(),
            "Die Bestellung hat keine Positionen.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM guest_jobs"), 0);

  Meta("kds_enabled", "0");
  // With the kitchen off the job itself is still stored; just the tickets are missing.
  ASSERT_TRUE(jobs::CreateGuestJob(db_, Order("o2", "pickup", {{"pizza", "Pizza", 1}})));
  EXPECT_EQ(Items("o2"), "pizza Pizza 1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM kds_tickets"), 0);
  // Covers both calls above: neither the refusal nor the job without tickets may signal a change
  // to the kitchen.
  EXPECT_EQ(kds::ChangeCounter(), before);
}

TEST_F(JobsTest, AFailedTicketWriteLeavesNoJob) {
  // The trigger makes the ticket insert fail, which stands in for a write error in the middle of
  // the take-over. Its message must reach the caller unchanged.
  Sql("CREATE TRIGGER no_tickets BEFORE INSERT ON kds_tickets BEGIN SELECT RAISE(ABORT, 'Küche "
      "voll'); END");
  EXPECT_EQ(jobs::CreateGuestJob(db_, Order("o1", "pickup", {{"pizza", "Pizza", 1}})).error(),
            "Küche voll");
  // Neither count can be negative, so a sum of zero proves both tables empty: job, items and
  // tickets are written together or not at all.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM guest_jobs") + Int("SELECT COUNT(*) FROM guest_job_items"),
            0);
}

TEST_F(JobsTest, ListsOpenJobsOldestFirstAndSkipsUnreadableRows) {
  // "late" goes in before "early", so the order of the list can only come from created_at.
  // "broken" has text in the number column and "blob" has bytes as a name. Each is skipped, and
  // the readable jobs are still listed. The 2 in dine_in reads as false.
  Sql("INSERT INTO guest_jobs (id, kind, contact_name, address, created_at, status, kiosk_no, "
      "dine_in) VALUES "
      "('late', 'kiosk', NULL, NULL, '2026-05-04T12:00:00+00:00', 'open', 9, 2), "
      "('early', 'delivery', 'Anna', 'Weg 1', '2026-05-04T11:00:00+00:00', 'open', NULL, NULL), "
      "('done', 'pickup', NULL, NULL, '2026-05-04T10:00:00+00:00', 'done', NULL, NULL), "
      "('broken', 'pickup', NULL, NULL, '2026-05-04T10:30:00+00:00', 'open', 'x', NULL), "
      "('blob', 'pickup', X'00', NULL, '2026-05-04T10:40:00+00:00', 'open', NULL, NULL)");
  // The item with the quantity 'viel' is dropped, but its job stays with the other items. The
  // quantity 0 is listed as stored: the limit of 1 to 99 applies when a job is created, not when
  // it is read.
  Sql("INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES "
      "('early', 'pizza', 'Pizza', 2), ('late', NULL, 'Cola', 1), ('early', NULL, 'Suppe', 1), "
      "('early', NULL, 'Kaputt', 'viel'), ('late', NULL, 'Wasser', 0)");
  EXPECT_EQ(
      Listed(),
      R"([{"id":"early","kind":"delivery","contact_name":"Anna","contact_phone":null,"address":"Weg 1",)"
      R"("wished_time":null,"note":null,"kiosk_no":null,"dine_in":null,"created_at":"2026-05-04T11:00:00+00:00",)"
      R"("items":[{"item_id":"pizza","name":"Pizza","qty":2},{"item_id":null,"name":"Suppe","qty":1}]},)"
      R"({"id":"late","kind":"kiosk","contact_name":null,"contact_phone":null,"address":null,)"
      R"("wished_time":null,"note":null,"kiosk_no":9,"dine_in":false,"created_at":"2026-05-04T12:00:00+00:00",)"
      R"("items":[{"item_id":null,"name":"Cola","qty":1},{"item_id":null,"name":"Wasser","qty":0}]}])");
  // Counterpart to the 2 above: a stored 1 gives true.
  Sql("UPDATE guest_jobs SET dine_in = 1 WHERE id = 'late'");
  EXPECT_NE(Listed().find(R"("kiosk_no":9,"dine_in":true)"), std::string::npos);
}

TEST_F(JobsTest, CashingAJobSendsOnlyWhatItsTakeOverDidNotSend) {
  AddItem("cola", "Cola", 300);
  AddItem("tiramisu", "Tiramisu", 550);
  AddItem("espresso", "Espresso", 250);
  // Makes 3 pizzas over two lines, 1 Pils and 2 espressos in two spellings. "tiramisu " matches by
  // name despite its case and trailing space. "gone" is no item of the menu, so that line is
  // matched by its name and counts as 1 cola. The soup matches nothing and is not on sale here.
  const std::vector<JobItemIn> kOrdered = {
      {"pizza", "Pizza", 2}, {"pils", "Pils", 1}, {{}, "Suppe", 1},    {"pizza", "Pizza", 1},
      {{}, "tiramisu ", 1},  {{}, "espresso", 1}, {{}, "ESPRESSO", 1}, {"gone", "Cola", 1}};
  // In the second case 4 pizzas less 3, 2 colas less 1 and 3 espressos less 2 leave one each, and
  // the Pils is covered. The first pizza line is used up entirely and the second only in part, so
  // the remaining pizza stands after the cola on the ticket.
  const struct {
    const char* name;
    std::optional<std::string> job;
    std::vector<pos::TicketLine> lines;
    const char* added;  // the booking's tickets, "" for none
  } kCases[] = {
      {"the job's own items, split over lines, matched by id and by name",
       "o",
       {{"pizza", 1}, {"pils", 1}, {"pizza", 2}, {"tiramisu", 1}, {"espresso", 2}, {"cola", 1}},
       ""},
      {"an added pizza, cola and espresso beyond them",
       "o",
       {{"pizza", 2}, {"cola", 2}, {"pizza", 2}, {"pils", 1}, {"espresso", 3}},
       "kueche: Cola 1 Pizza 1 Espresso 1"},
      {"an unknown job books as usual", "nobody", {{"pizza", 1}}, "kueche: Pizza 1"},
      {"no job books as usual", std::nullopt, {{"pils", 2}}, "bar: Pils 2"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A job of its own for each case, taken over as the guest ordered it.
    std::optional<std::string> job = c.job;
    // "o" is a placeholder for a new job. Its own id for each case keeps quantities used up by one
    // sale from affecting the next.
    if (job == "o") {
      job = "o" + std::to_string(++n);
      ASSERT_TRUE(jobs::CreateGuestJob(db_, Order(*job, "pickup", kOrdered)));
    }
    pos::OrderTerms terms = Paid({Card(100000)});
    terms.guest_job_id = job;
    // Read after the job was created, because the take-over moves the counter itself.
    uint64_t before = kds::ChangeCounter();
    auto sale = Book(c.lines, terms);
    ASSERT_TRUE(sale) << sale.error();
    std::string added = BookingTickets(sale->receipt_no);
    EXPECT_EQ(added, c.added);
    // A sale that sends nothing to the kitchen must not signal a change either.
    EXPECT_EQ(kds::ChangeCounter(), before + (added.empty() ? 0 : 1));
    // Everything else of the sale is booked whole.
    EXPECT_EQ(
        Int("SELECT SUM(qty) FROM order_items WHERE order_uuid = '" + sale->client_uuid + "'"),
        [&] {
          // Adds up all the sold lines, including those left off the ticket: what the kitchen
          // already has is still sold and booked.
          int64_t qty = 0;
          for (const auto& l : c.lines) qty += l.qty;
          return qty;
        }());
  }
  // A done job sent nothing that a later sale could owe the kitchen.
  ASSERT_TRUE(jobs::FinishGuestJob(db_, "o1"));
  pos::OrderTerms terms = Paid({Card(100000)});
  terms.guest_job_id = "o1";
  auto sale = Book({{"pizza", 1}}, terms);
  ASSERT_TRUE(sale) << sale.error();
  EXPECT_EQ(BookingTickets(sale->receipt_no), "kueche: Pizza 1");
}

// A job paid in parts (the split by positions): each part leaves out only what the parts
// before it did not, and an item added in a later part reaches the kitchen.
TEST_F(JobsTest, AJobCashedInPartsLeavesEachOfItsItemsOutOnce) {
  AddItem("espresso", "Espresso", 250);
  // The espresso has no id and a leading space in its name, so it is found by name without regard
  // to the space.
  ASSERT_TRUE(jobs::CreateGuestJob(
      db_, Order("o1", "pickup", {{"pizza", "Pizza", 2}, {{}, " espresso", 2}})));
  // The job holds 2 pizzas and 2 espressos. Part one uses 1 of each, part two uses the last
  // espresso and sends 1, part three uses the last pizza and sends 1, and part four finds nothing
  // left and sends its espresso.
  const struct {
    std::vector<pos::TicketLine> lines;
    const char* added;
  } kParts[] = {
      {{{"pizza", 1}, {"espresso", 1}}, ""},
      // One pizza and one espresso of the job are left; the second espresso was added.
      {{{"espresso", 2}}, "kueche: Espresso 1"},
      {{{"pizza", 2}}, "kueche: Pizza 1"},
      {{{"espresso", 1}}, "kueche: Espresso 1"},
  };
  // The parts build on each other through booked_qty and must run in this order.
  for (size_t i = 0; i < std::size(kParts); ++i) {
    SCOPED_TRACE(i);
    pos::OrderTerms terms = Paid({Card(100000)});
    terms.guest_job_id = "o1";
    auto sale = Book(kParts[i].lines, terms);
    ASSERT_TRUE(sale) << sale.error();
    EXPECT_EQ(BookingTickets(sale->receipt_no), kParts[i].added);
  }
  // 3 pizzas and 4 espressos were sold, but booked_qty stops at the 2 ordered of each. The space
  // before "espresso" belongs to the stored name.
  EXPECT_EQ(Rows("SELECT name || ' ' || booked_qty FROM guest_job_items ORDER BY id"),
            "Pizza 2| espresso 2");
  // A part whose booking fails notes nothing.
  Sql("UPDATE guest_job_items SET booked_qty = 0");
  Sql("CREATE TRIGGER no_tickets BEFORE INSERT ON kds_tickets BEGIN SELECT RAISE(ABORT, 'Küche "
      "voll'); END");
  pos::OrderTerms terms = Paid({Card(100000)});
  terms.guest_job_id = "o1";
  // Three pizzas against the job's two leave one for the kitchen. With two there would be no
  // ticket to write and the trigger would not fire.
  auto failed = Book({{"pizza", 3}}, terms);
  EXPECT_EQ(failed ? "" : failed.error(), "Küche voll");
  // The quantities used up by the failed sale are undone with it, so a second try would leave them
  // out again.
  EXPECT_EQ(Int("SELECT SUM(booked_qty) FROM guest_job_items"), 0);
}

TEST_F(JobsTest, FinishesAnOpenJobOnce) {
  ASSERT_TRUE(jobs::CreateGuestJob(db_, Order("o1", "pickup", {{"pizza", "Pizza", 1}})));
  ASSERT_TRUE(jobs::FinishGuestJob(db_, "o1"));
  // In LIKE each "_" stands for one character, and "%" leaves room for fractions of a second. The
  // end pins a UTC time.
  EXPECT_EQ(
      Rows("SELECT status || '/' || (done_at LIKE '____-__-__T__:__:__%+00:00') FROM guest_jobs"),
      "done/1");
  EXPECT_EQ(Items("o1"), "pizza Pizza 1");
  // A job that is already done and one that does not exist get the same answer.
  for (const char* id : {"o1", "nobody"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(jobs::FinishGuestJob(db_, id).error(), "Auftrag nicht gefunden oder schon erledigt.");
  }
  // Finishing leaves no audit entry, unlike discarding.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

TEST_F(JobsTest, DiscardsAJobWithItsItemsAndAnAuditEntry) {
  JobIn anna = Order("anna", "delivery", {{"pizza", "Pizza", 1}, {{}, "Cola", 2}});
  anna.contact_name = "Anna";
  ASSERT_TRUE(jobs::CreateGuestJob(db_, anna));
  ASSERT_TRUE(jobs::CreateGuestJob(db_, Order("anon", "pickup", {{"pils", "Pils", 1}})));
  // Shows that a done job can be discarded as well as an open one.
  ASSERT_TRUE(jobs::FinishGuestJob(db_, "anon"));

  // Discarding an unknown id also succeeds and is logged.
  for (const char* id : {"anna", "anon", "nobody"})
    ASSERT_TRUE(jobs::DeleteGuestJob(db_, id)) << id;
  EXPECT_EQ(Int("SELECT COUNT(*) FROM guest_jobs") + Int("SELECT COUNT(*) FROM guest_job_items"),
            0);
  // A job without a name and an unknown id both appear as "Gast".
  EXPECT_EQ(Rows("SELECT action || ': ' || details FROM audit_log ORDER BY id"),
            "abholung_verworfen: Auftrag von Anna verworfen (nicht kassiert)|"
            "abholung_verworfen: Auftrag von Gast verworfen (nicht kassiert)|"
            "abholung_verworfen: Auftrag von Gast verworfen (nicht kassiert)");
  // The kitchen keeps its tickets.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM kds_tickets"), 2);
}

TEST_F(JobsTest, AFailedDiscardKeepsTheJobWholeAndWritesNoAuditEntry) {
  ASSERT_TRUE(jobs::CreateGuestJob(db_, Order("o1", "pickup", {{"pizza", "Pizza", 1}})));
  // Blocks the deletion of the job row, so a discard that has already removed the items would have
  // to bring them back.
  Sql("CREATE TRIGGER keep_jobs BEFORE DELETE ON guest_jobs BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
      "END");
  EXPECT_EQ(jobs::DeleteGuestJob(db_, "o1").error(), "gesperrt");
  // The item is still there and the log below is empty, so items, job and audit entry go together
  // or not at all.
  EXPECT_EQ(Items("o1"), "pizza Pizza 1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

// Adds a venue name and two priced items for the driver note. Jobs are inserted directly, which
// allows rows that CreateGuestJob would not produce, such as a quantity that is no number.
class DriverNoteTest : public JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    AddItem("margherita", "Margherita", 450);
    AddItem("cola", "Cola", 250);
    Meta("venue_name", "Pizzeria Roma");
  }
  // Columns and values are spliced into the statement, so both must be empty or begin with a
  // comma. The values are SQL and may use expressions such as char(13, 10).
  void Delivery(const std::string& id, const std::string& columns, const std::string& values) {
    Sql("INSERT INTO guest_jobs (id, kind, created_at" + columns + ") VALUES ('" + id +
        "', 'delivery', '2026-12-17T18:00:00+00:00'" + values + ")");
  }
  // Passes a fixed time, so the printed date never depends on the clock. 19:05 with its offset
  // prints as 19:05, not converted to UTC.
  Result<std::string> Note(const std::string& id) {
    return jobs::DriverNoteText(db_, id, "2026-12-17T19:05:00+01:00");
  }
};

TEST_F(DriverNoteTest, PricesByIdThenByNameOnBothPaperWidths) {
  Delivery("d1", ", contact_name, contact_phone, wished_time, address, note",
           ", 'Anna Beispiel', '0171 234', '18:30', 'Hauptstr. 1' || char(13, 10) || '12345 "
           "Musterstadt', "
           "'Bitte klingeln'");
  // Margherita is found by id and "cola" by name. "gone" is an unknown id, so its name decides.
  // The Tiramisu is in no menu and gets a "?", and the row with the quantity 'x' is left out.
  Sql("INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES "
      "('d1', 'margherita', 'Margherita', 3), ('d1', NULL, 'cola', 2), ('d1', 'gone', 'Cola', 1), "
      "('d1', NULL, 'Tiramisu mit extra viel Kakao', 1), ('d1', NULL, 'Kaputt', 'x')");
  // These lines break at the same places on both papers, so one text serves both cases.
  const std::string kTail =
      "Achtung: Positionen mit ? sind nicht\n"
      "in der Karte - Betrag an der Kasse\n"
      "pruefen.\n"
      "\n"
      "Anmerkung: Bitte klingeln\n"
      "\n"
      "Kein Beleg - der Bon wird an der\n"
      "Kasse gebucht.\n";
  // The widths are 42 and 32 columns. 3 x 4,50 and 2 x 2,50 and 2,50 make 21,00; the line with "?"
  // adds nothing. "1x Tiramisu mit extra viel Kakao" is exactly 32 characters long, so on the
  // narrow paper its "?" moves to a line of its own, still at the right edge.
  const struct {
    const char* setting;
    std::string text;
  } kCases[] = {
      {"80",
       "              FAHRER-ZETTEL\n"
       "              Pizzeria Roma\n"
       "             17.12.2026 19:05\n"
       "\n"
       "Lieferung an:                Anna Beispiel\n"
       "Telefon:                          0171 234\n"
       "Wunschzeit:                          18:30\n"
       "------------------------------------------\n"
       "Adresse:\n"
       "Hauptstr. 1\n"
       "12345 Musterstadt\n"
       "------------------------------------------\n"
       "3x Margherita                        13,50\n"
       "2x cola                               5,00\n"
       "1x Cola                               2,50\n"
       "1x Tiramisu mit extra viel Kakao         ?\n"
       "------------------------------------------\n"
       "Zu kassieren:                        21,00\n" +
           kTail},
      {"58",
       "         FAHRER-ZETTEL\n"
       "         Pizzeria Roma\n"
       "        17.12.2026 19:05\n"
       "\n"
       "Lieferung an:      Anna Beispiel\n"
       "Telefon:                0171 234\n"
       "Wunschzeit:                18:30\n"
       "--------------------------------\n"
       "Adresse:\n"
       "Hauptstr. 1\n"
       "12345 Musterstadt\n"
       "--------------------------------\n"
       "3x Margherita              13,50\n"
       "2x cola                     5,00\n"
       "1x Cola                     2,50\n"
       "1x Tiramisu mit extra viel Kakao\n"
       "                               ?\n"
       "--------------------------------\n"
       "Zu kassieren:              21,00\n" +
           kTail},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting);
    // Changes the setting for the same job, so the width is read anew for each note.
    Meta("receipt_width", c.setting);
    auto note = Note("d1");
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(*note, c.text);
  }
  // Only exactly "58" is the narrow paper.
  for (const char* setting : {"58 ", "57", "missing"}) {
    if (std::string(setting) == "missing") {
      Sql("DELETE FROM sync_meta WHERE key = 'receipt_width'");
    } else {
      Meta("receipt_width", setting);
    }
    // 46 characters take in the heading, its line break and the start of the venue line. The
    // heading has 13 characters, so the indent is 14 on 42 columns but would be 9 on 32.
    EXPECT_EQ(Note("d1")->substr(0, 46),
              std::string(14, ' ') + "FAHRER-ZETTEL\n" + std::string(14, ' ') + "Pizz")
        << setting;
  }
}

// The note prices each line as cashing the job books it, for every case of the page's
// table of names: the driver collects at the door what the ticket will say.
TEST_F(DriverNoteTest, PricesEachLineAsCashingTheJobBooksIt) {
  Json fixture = JobItemNames();
  ASSERT_FALSE(fixture.is_discarded());
  // Clears the fixture's own items and categories, so the menu consists of the table's entries
  // alone.
  Sql("DELETE FROM items");
  Sql("DELETE FROM categories");
  std::map<std::string, int64_t> price_of;
  int sort = 0;
  for (const auto& c : fixture["menu"]) {
    auto category =
        sql::Stmt::Prepare(db_, "INSERT INTO categories (id, name, sort) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(category);
    ASSERT_TRUE(category->Bind(1, c["id"].get<std::string>())
                    .Bind(2, c["name"].get<std::string>())
                    .Bind(3, sort++)
                    .Run());
    for (const auto& i : c["items"]) {
      // Every item its own price, so a line priced from another item shows.
      const int64_t price = 1000 + 10 * static_cast<int64_t>(price_of.size());
      price_of[i["id"]] = price;
      auto item = sql::Stmt::Prepare(db_,
                                     "INSERT INTO items (id, category_id, name, price_cents, "
                                     "tax_rate, sort) VALUES (?1, ?2, ?3, ?4, 19, ?5)");
      ASSERT_TRUE(item);
      // The running sort number keeps categories and items in the order of the file, which matters
      // where a name could fit several items.
      ASSERT_TRUE(item->Bind(1, i["id"].get<std::string>())
                      .Bind(2, c["id"].get<std::string>())
                      .Bind(3, i["name"].get<std::string>())
                      .Bind(4, price)
                      .Bind(5, sort++)
                      .Run());
    }
  }
  // An item the menu leaves out (its category is missing) is not cashed: no price either.
  Sql("INSERT INTO items (id, category_id, name, price_cents, tax_rate) VALUES ('geist', 'fehlt', "
      "'Suppe', 700, 7)");

  int n = 0;
  for (const auto& c : fixture["cases"]) {
    SCOPED_TRACE(c["why"].get<std::string>());
    const std::string id = "n" + std::to_string(++n);
    // Each case gets a delivery of its own, so its total comes from a single line.
    Delivery(id, "", "");
    auto line = sql::Stmt::Prepare(
        db_, "INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES (?1, ?2, ?3, 2)");
    ASSERT_TRUE(line);
    std::optional<std::string> item_id;
    // Left empty for null, so the column becomes NULL and the name alone decides.
    if (!c["item_id"].is_null()) item_id = c["item_id"].get<std::string>();
    ASSERT_TRUE(line->Bind(1, id).Bind(2, item_id).Bind(3, c["name"].get<std::string>()).Run());

    auto note = Note(id);
    ASSERT_TRUE(note) << note.error();
    const bool priced = !c["match"].is_null();
    // The quantity is 2, so an item at 1010 must give a total of 20,20. An unmatched line adds
    // nothing, and the total is 0,00. at() throws if a case names an item the menu lacks, which
    // would show an error in the table itself.
    const int64_t expected = priced ? 2 * price_of.at(c["match"]) : 0;
    const std::string total = "Zu kassieren:";
    const size_t at = note->find(total);
    ASSERT_NE(at, std::string::npos) << *note;
    const std::string line_text = note->substr(at, note->find('\n', at) - at);
    // The amount is set at the right edge, so it is whatever follows the last space of the line.
    EXPECT_EQ(line_text.substr(line_text.find_last_of(' ') + 1), FormatCents(expected)) << *note;
    // The warning must appear exactly when the line has no price: a missing warning fails, and so
    // does a needless one.
    EXPECT_EQ(note->find("Achtung: Positionen mit ? sind nicht") != std::string::npos, !priced)
        << *note;
  }
}

TEST_F(DriverNoteTest, ABareDeliveryShowsItsDefaults) {
  // This job leaves its optional columns NULL, the next one fills them with empty texts. The two
  // differ in some places on the note.
  Delivery("bare", "", "");
  Delivery("empty", ", contact_name, contact_phone, wished_time, address, note",
           ", '', '', '', '', ''");
  Meta("venue_name", "");
  // The two rules in a row enclose the empty list of items. There are no rows for phone, wished
  // time or note, neither for NULL nor for an empty text.
  const std::string kBody =
      "------------------------------------------\n"
      "Adresse:\n"
      "{address}\n"
      "------------------------------------------\n"
      "------------------------------------------\n"
      "Zu kassieren:" +
      std::string(25, ' ') +
      "0,00\n"
      "\n"
      "Kein Beleg - der Bon wird an der\n"
      "Kasse gebucht.\n";
  // A missing name prints as "Gast" after 25 spaces, while an empty one leaves 29 spaces; both
  // lines are 42 wide. A missing address prints the hint, an empty one a blank line.
  const struct {
    const char* id;
    std::string to;
    const char* address;
  } kCases[] = {
      {"bare", "Lieferung an:" + std::string(25, ' ') + "Gast\n", "(keine Adresse hinterlegt!)"},
      {"empty", "Lieferung an:" + std::string(29, ' ') + "\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    std::string body = kBody;
    // 9 is the length of the placeholder.
    body.replace(body.find("{address}"), 9, c.address);
    auto note = Note(c.id);
    ASSERT_TRUE(note) << note.error();
    // The empty venue name still takes a line: centred on 42 columns it is 21 spaces.
    EXPECT_EQ(*note, "              FAHRER-ZETTEL\n" + std::string(21, ' ') + "\n" +
                         "             17.12.2026 19:05\n\n" + c.to + body);
  }
}

TEST_F(DriverNoteTest, IsOnlyForDeliveriesThatExist) {
  ASSERT_TRUE(jobs::CreateGuestJob(db_, Order("p1", "pickup", {{"pizza", "Pizza", 1}})));
  ASSERT_TRUE(jobs::CreateGuestJob(db_, Order("k1", "kiosk", {{"pizza", "Pizza", 1}})));
  // A delivery that is already done, to show that the state of the job does not matter for the
  // note.
  Delivery("done", ", status", ", 'done'");
  // The kind is stored as bytes, not text. The row cannot be read as a job, so it is reported as
  // not found and not as the wrong kind.
  Sql("INSERT INTO guest_jobs (id, kind, created_at) VALUES ('odd', X'01', 'x')");
  const struct {
    const char* id;
    const char* error;
  } kCases[] = {
      {"p1", "Einen Fahrer-Zettel gibt es nur für Lieferungen."},
      {"k1", "Einen Fahrer-Zettel gibt es nur für Lieferungen."},
      {"nobody", "Auftrag nicht gefunden."},
      {"odd", "Auftrag nicht gefunden."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Note(c.id).error(), c.error);
  }
  EXPECT_TRUE(Note("done"));
}

}  // namespace
}  // namespace wk
