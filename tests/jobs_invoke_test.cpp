// The guest job commands that need no cloud, through a real wk-invoke: the open list and
// the driver note on the printer.
#include <gtest/gtest.h>

#include "base/json.h"
#include "support/answers.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Runs the guest job commands and a sale that names a job through a real wk-invoke process. Jobs
// are inserted by SQL, which fixes their timestamps and writes no kitchen ticket of their own. The
// process then works on the same database, and the results are checked in its answers, in the
// ticket tables and in the bytes of a printer that writes to a file.
class JobsInvokeTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    Sql("INSERT INTO categories (id, name) VALUES ('c1', 'Speisen')");
    AddItem("pizza", "Pizza", 900);
    Meta("venue_name", "Roma");
  }
  static std::string ReadFile(const std::string& path) { return test::FileBytes(path); }
};

TEST_F(JobsInvokeTest, ListsOpenJobsAndRefusesTheNoteOfOtherKinds) {
  Sql("INSERT INTO guest_jobs (id, kind, contact_name, created_at, kiosk_no, dine_in) VALUES "
      "('k1', 'kiosk', NULL, '2026-05-04T11:00:00+00:00', 12, 1)");
  Sql("INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES ('k1', 'pizza', 'Pizza', "
      "2)");
  test::InvokeProcess wk(dir_.path());
  // Null columns appear as null and are not left out, and the stored 1 for dine_in becomes true.
  EXPECT_EQ(
      wk.Cmd("guest_jobs"),
      R"({"ok":[{"id":"k1","kind":"kiosk","contact_name":null,"contact_phone":null,"address":null,)"
      R"("wished_time":null,"note":null,"kiosk_no":12,"dine_in":true,"created_at":"2026-05-04T11:00:00+00:00",)"
      R"("items":[{"item_id":"pizza","name":"Pizza","qty":2}]}]})");
  // The job exists but is a kiosk order, so it gets another refusal than an unknown id.
  EXPECT_EQ(wk.Cmd("job_driver_note_print", R"({"id":"k1"})"),
            R"({"err":"Einen Fahrer-Zettel gibt es nur für Lieferungen."})");
  EXPECT_EQ(wk.Cmd("job_driver_note_print", R"({"id":"gone"})"),
            R"({"err":"Auftrag nicht gefunden."})");
  EXPECT_EQ(
      wk.Cmd("job_driver_note_print", "{}"),
      R"({"err":"invalid args `id` for command `job_driver_note_print`: command job_driver_note_print )"
      R"(missing required key id"})");
  // An unknown extra key is ignored: the command gets as far as looking up the job.
  EXPECT_EQ(wk.Cmd("job_driver_note_print", R"({"id":"gone","extra":1})"),
            R"({"err":"Auftrag nicht gefunden."})");
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(JobsInvokeTest, BookingWithTheJobIdLeavesItsItemsOutOfTheKitchenTicket) {
  Meta("kds_enabled", "1");
  // The job holds 2 pizzas. Since it is inserted directly, the ticket tables hold only what the
  // sales below write.
  Sql("INSERT INTO guest_jobs (id, kind, contact_name, created_at) VALUES "
      "('k1', 'pickup', 'Anna', '2026-05-04T11:00:00+00:00')");
  Sql("INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES ('k1', 'pizza', 'Pizza', "
      "2)");
  test::InvokeProcess wk(dir_.path());
  // Three pizzas at 900 make the 2700 paid. The braces are left off so that each case can append
  // its own job id.
  const std::string sale =
      R"("lines":[{"item_id":"pizza","qty":3}],"payments":[{"method":"card","amount_cents":2700}],)"
      R"("dineIn":false)";
  // The order matters for the receipt numbers. The first sale leaves out the job's 2 pizzas and
  // sends 1; an unknown id and null both send all 3.
  for (const char* job :
       {R"("guestJobId":"k1")", R"("guestJobId":"other")", R"("guestJobId":null)"}) {
    std::string answer = wk.Cmd("book_order", "{" + sale + "," + job + "}");
    EXPECT_NE(answer.find(R"("total_cents":2700)"), std::string::npos) << answer;
  }
  // A number as job id is refused before anything is booked, so the rows below show three tickets
  // and no fourth.
  EXPECT_EQ(wk.Cmd("book_order", "{" + sale + R"(,"guestJobId":7})"),
            R"({"err":"invalid args `guestJobId` for command `book_order`: invalid type: )"
            R"(integer `7`, expected a string"})");
  EXPECT_EQ(wk.Finish(), 0);
  EXPECT_EQ(Rows("SELECT t.source || ': ' || i.qty FROM kds_tickets t JOIN kds_ticket_items i "
                 "ON i.ticket_id = t.id ORDER BY t.id"),
            "Bon KASSE-000001: 1|Bon KASSE-000002: 3|Bon KASSE-000003: 3");
}

TEST_F(JobsInvokeTest, TheDriverNoteReachesThePrinterWithoutForeignControlBytes) {
  // A guest's text carries CR LF and lone CR line ends and an ESC sequence that would
  // reset the printer.
  Sql("INSERT INTO guest_jobs (id, kind, contact_name, address, note, created_at) VALUES "
      "('d1', 'delivery', 'Jörg', 'Weg 1' || char(13, 10) || 'Hinterhaus' || char(13) || 'oben', "
      "'Bitte ' || char(27) || '@ klingeln', '2026-05-04T11:00:00+00:00')");
  // char(7) is the bell, a control byte placed in an item name and not in the job's own fields.
  Sql("INSERT INTO guest_job_items (job_id, item_id, name, qty) VALUES ('d1', NULL, 'pizza' || "
      "char(7), 1)");
  test::InvokeProcess wk(dir_.path());
  // Without a printer the note is only previewed, as every document print.
  EXPECT_EQ(wk.Cmd("job_driver_note_print", R"({"id":"d1"})"),
            R"({"ok":"Kein Drucker eingerichtet — nur Vorschau."})");

  std::string path = dir_.File("note.bin");
  // The drawer is switched on for cash here, so that its absence from the note's bytes below means
  // something.
  ASSERT_EQ(wk.Cmd("set_printer",
                   DumpJson(Json{{"kind", "file"}, {"target", path}, {"openDrawerOnCash", true}})),
            R"({"ok":null})");
  std::string answer = wk.Cmd("job_driver_note_print", R"({"id":"d1"})");
  EXPECT_NE(answer.find("In Datei geschrieben: " + path), std::string::npos) << answer;
  const std::string bytes = ReadFile(path);

  // The length is given because the sequence contains zero bytes, which would otherwise end the
  // string early. In ESC/POS it is a reset, a code page choice and left alignment.
  const std::string kInitAndLeft("\x1B\x40\x1B\x74\x00\x1B\x61\x00", 8);
  ASSERT_EQ(bytes.substr(0, 8), kInitAndLeft);
  const std::string kFeedAndCut("\n\n\n\n\x1D\x56\x42\x00", 8);
  // Start and end sequence take 8 bytes each. With fewer than 16 the subtraction for the body
  // would wrap around.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), kFeedAndCut) << "no drawer pulse after the cut";
  const std::string body = bytes.substr(8, bytes.size() - 16);
  // Between the two sequences no ESC, GS, CR or bell may remain, so nothing from a guest's text
  // can act as a printer command.
  EXPECT_EQ(body.find_first_of(std::string("\x1B\x1D\r\x07", 4)), std::string::npos);
  // The umlaut is a single byte in the printer's code page. Label 13, gap 25 and name 4 fill the
  // 42 columns.
  EXPECT_NE(body.find("Lieferung an:" + std::string(25, ' ') + "J\x94rg\n"), std::string::npos)
      << body;
  // CR LF and a lone CR each become exactly one line break.
  EXPECT_NE(body.find("Adresse:\nWeg 1\nHinterhaus\noben\n---"), std::string::npos) << body;
  // Just the ESC byte is replaced. The "@" after it stays, as it is ordinary text on its own.
  EXPECT_NE(body.find("Anmerkung: Bitte ?@ klingeln\n"), std::string::npos) << body;
  // The bell in the item's name prints as "?".
  EXPECT_NE(body.find("1x pizza?"), std::string::npos) << body;
  EXPECT_EQ(wk.Finish(), 0);
}

}  // namespace
}  // namespace wk
