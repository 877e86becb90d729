// Every printed document byte for byte against its file in tests/printed/: the receipts
// with the logo, a cancellation, the printer's test page, the receipt preview, the X and Z
// reports on both paper widths, order proposals and a driver note, each from one register's
// fixed data. The files are the one check of the documents' layout; other tests check
// their figures.
//
// The files hold what the register printed when they were written; a change to the layout
// or printer code that is meant to change no document must leave every byte of them. They
// were made, and after a deliberate change of a document are made again, by
//   WK_WRITE_PRINTED=1 build/wk_tests --gtest_filter='PrintedDocumentsTest.*'
// which rewrites them instead of comparing; the difference then belongs in the review.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands/lib.h"
#include "inventory/inventory.h"
#include "printing/logo.h"
#include "printing/printer.h"
#include "sales/guest_jobs.h"
#include "shifts/shift.h"
#include "support/png.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

constexpr char kOpenedAt[] = "2026-03-07T17:00:00+00:00";
constexpr char kSoldAt[] = "2026-03-07T18:42:17+00:00";
constexpr char kCancelledAt[] = "2026-03-07T19:03:00+00:00";
constexpr char kXAt[] = "2026-03-07T20:15:00.123+00:00";
constexpr char kClosedAt[] = "2026-03-07T22:31:09+00:00";
constexpr char kLocalNow[] = "2026-03-07T19:05:00+01:00";

std::string PrintedFile(const std::string& name) {
  return std::string(WK_PRINTED_DIR) + "/" + name;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// Up to 24 bytes on each side of `at`, printable ASCII as it is, the rest escaped, and
// "[>" marking the offset.
std::string Context(std::string_view bytes, size_t at) {
  const size_t from = at < 24 ? 0 : at - 24;
  const size_t to = std::min(bytes.size(), at + 24);
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i == at) out += "[>";
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (at >= to) out += "[>(end)";
  return "\"" + out + "\"";
}

// Empty when both are the same; else the first differing offset with the bytes around it.
std::string FirstDifference(std::string_view want, std::string_view got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  if (at == want.size() && at == got.size()) return "";
  return "first difference at byte " + std::to_string(at) + " (file " +
         std::to_string(want.size()) + " bytes, printed " + std::to_string(got.size()) +
         " bytes)\n  file:    " + Context(want, at) + "\n  printed: " + Context(got, at);
}

TEST(PrintedDocumentsCompareTest, NamesTheFirstDifferingByte) {
  EXPECT_EQ(FirstDifference("abc", "abc"), "");
  EXPECT_EQ(FirstDifference("ab\ncd", "ab\nce"),
            "first difference at byte 4 (file 5 bytes, printed 5 bytes)\n"
            "  file:    \"ab\\nc[>d\"\n"
            "  printed: \"ab\\nc[>e\"");
  EXPECT_EQ(FirstDifference("ab", "ab\x1B"),
            "first difference at byte 2 (file 2 bytes, printed 3 bytes)\n"
            "  file:    \"ab[>(end)\"\n"
            "  printed: \"ab[>\\x1B\"");
}

// A register with a little of everything each document shows, its printer a file.
class PrintedDocumentsTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    job_file_ = dir_.File("printer.bin");
    ASSERT_NO_FATAL_FAILURE(SetUpVenue());
    ASSERT_NO_FATAL_FAILURE(SetUpMenu());
    ASSERT_NO_FATAL_FAILURE(SetUpStock());
    for (auto step :
         {&PrintedDocumentsTest::OpenShift, &PrintedDocumentsTest::BookSales,
          &PrintedDocumentsTest::BookShiftExtras, &PrintedDocumentsTest::TakeDelivery}) {
      Status s = (this->*step)();
      ASSERT_TRUE(s) << s.error();
    }
  }

  void SetUpVenue() {
    Meta("venue_name", "Café Straße");
    Meta("biz_address", "Hauptstr. 1\n12345 Berlin");
    Meta("biz_tax_id", "12/345/67890");
    Meta("location_name", "Mitte");
    Meta("register_name", "Kasse 1");
    Meta("receipt_header", "Willkommen!\nMo-Sa 8-22 Uhr");
    Meta("receipt_width", "80");
    Meta("current_staff", "Anna");
    Meta("loyalty_enabled", "1");
    ASSERT_TRUE(printer::SetPrinter(db_, "file", job_file_, true));
    // A logo of 50 × 16 dots, a width that leaves bits of its last byte unused: a frame, a
    // diagonal, and a chequered field whose grey crosses the threshold from left to right.
    const std::string png = test::PngBytes(50, 16, [](uint32_t x, uint32_t y) {
      if (x == 0 || y == 0 || x == 49 || y == 15 || x == 3 * y) return test::Grey(0);
      return test::Grey((x + y) % 2 ? 255 : static_cast<uint8_t>(150 + x / 3));
    });
    const std::string path = dir_.File("logo.png");
    ASSERT_TRUE(WriteBytes(path, png));
    auto size = logo::StoreLogo(db_, path);
    ASSERT_TRUE(size) << size.error();
  }

  void SetUpMenu() {
    Sql("INSERT INTO categories (id, name) VALUES ('c1', 'Karte')");
    AddItem("pizza", "Pizza Margherita", 900, 7);
    AddGroup("size", "pizza", "single", true);
    AddOption("gross", "size", "Groß", 200);
    AddOption("klein", "size", "Klein", -100);
    AddGroup("extra", "pizza", "multi");
    AddOption("kaese", "extra", "Extra Käse", 150);
    AddOption("oliven", "extra", "Oliven", 100);
    AddItem("kaffee", "Milchkaffee", 320, 19);
    AddGroup("milch", "kaffee", "single");
    AddOption("hafer", "milch", "Hafermilch", 40);
    AddItem("wasser", "Wasser still", 180, 19);
    AddItem("kuchen", "Apfelkuchen", 390, 7);
    AddCustomer("c1", "Max Müller", 340);
    AddCustomer("c2", "Jana Özdemir", 0);
    AddVoucher("v1", "GS-ACDE-3467", 2500, 2500);
    AddVoucher("v2", "GS-BCDF-2345", 1000, 1000);
  }

  // Low stock at two suppliers, one with and one without contacts, and at none; the
  // recipes that give the shift its goods cost; an open tab.
  void SetUpStock() {
    Sql("INSERT INTO suppliers (id, name, phone, email) VALUES "
        "('s1', 'Mühle Bauer', '0711 123', 'bestellung@muehle-bauer.de'), "
        "('s2', 'Molkerei Stille', NULL, NULL);"
        "INSERT INTO ingredients (id, name, unit, pack_size, pack_price_cents, stock, low_stock, "
        "supplier_id, reorder_target, updated_at, dirty) VALUES "
        "('mehl', 'Weizenmehl Type 550', 'g', 1000, 129, 1800, 2000, 's1', 5000, 'alt', 0), "
        "('zucker', 'Zucker', 'g', 1000, 99, 300, 500, 's1', NULL, 'alt', 0), "
        "('oel', 'Olivenöl', 'ml', 750, 899, 200, 250, 's1', 1500, 'alt', 0), "
        "('milch', 'Hafermilch', 'ml', 1000, 219, 400, 1000, 's2', 3000, 'alt', 0), "
        "('kaese', 'Mozzarella', 'g', 125, 89, 250, 500, 's2', NULL, 'alt', 0), "
        "('hefe', 'Frischhefe', 'g', 42, 15, 10, 42, NULL, NULL, 'alt', 0);"
        "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES "
        "('pizza', 'mehl', 200), ('pizza', 'kaese', 125), ('pizza', 'oel', 10), "
        "('kuchen', 'mehl', 150), ('kuchen', 'zucker', 80), ('kaffee', 'milch', 200);"
        "INSERT INTO tabs (client_uuid, table_label, opened_at) VALUES "
        "('t1', 'Tisch 2', '2026-03-07T19:40:00+00:00')");
  }

  Status OpenShift() {
    auto id = shift::StartShift(db_, 15000, kOpenedAt);
    return id ? Ok() : Fail(id.error());
  }

  // The sale of the receipts and the sale that is cancelled, each at a fixed time.
  Status BookSales() {
    pos::OrderTerms terms = Paid({Voucher(1000, "GS-ACDE-3467"), Card(1500), Cash(740, 1000)});
    terms.table_label = "Tisch 4";
    terms.discount_cents = 150;
    terms.tip_cents = 100;
    terms.customer = pos::CustomerUse{"c1", 100};
    auto sale = Book({{"pizza", 2, {"gross", "kaese"}, 1},
                      {"kaffee", 1, {"hafer"}, 1},
                      {"wasser", 3, {}, 1},
                      {"kuchen", 1, {}, 1}},
                     terms);
    if (!sale) return Fail("sale: " + sale.error());
    sale_ = sale->client_uuid;
    if (Status s = SoldAt(sale_, kSoldAt); !s) return s;

    pos::OrderTerms takeaway = Paid({Voucher(500, "GS-BCDF-2345"), Cash(1170, 1170)});
    takeaway.dine_in = false;
    takeaway.customer = pos::CustomerUse{"c2", 0};
    auto cancelled = Book({{"pizza", 1, {"klein", "oliven"}, 1}, {"kaffee", 2, {}, 1}}, takeaway);
    if (!cancelled) return Fail("cancelled sale: " + cancelled.error());
    if (Status s = SoldAt(cancelled->client_uuid, kSoldAt); !s) return s;
    Meta("current_staff", "Ben");
    auto storno = pos::BookStorno(db_, cancelled->client_uuid);
    if (!storno) return Fail("storno: " + storno.error());
    storno_ = storno->client_uuid;
    return SoldAt(storno_, kCancelledAt);
  }

  // Everything else the reports show: a voucher sold, cash in and out.
  Status BookShiftExtras() {
    if (auto sold = pos::SellVoucher(db_, 2000, {Card(2000)}); !sold) return Fail(sold.error());
    if (Status s = shift::BookCashMovement(db_, "in", 2000, "Wechselgeld", kOpenedAt); !s) return s;
    return shift::BookCashMovement(db_, "out", 650, "Einkauf Milch", kOpenedAt);
  }

  Status TakeDelivery() {
    jobs::JobIn job;
    job.id = "lieferung-1";
    job.kind = "delivery";
    job.contact_name = "Frau Müller";
    job.contact_phone = "0171 2345678";
    job.address = "Lindenweg 7\r\n2. OG links\r\n12345 Berlin";
    job.wished_time = "19:30";
    job.note = "Bitte nicht klingeln, Baby schläft";
    job.items = {{"pizza", "Pizza Margherita", 2},
                 {std::nullopt, "wasser still", 3},
                 {std::nullopt, "Tiramisu", 1}};
    return jobs::CreateGuestJob(db_, job);
  }

  // The booking stamps the clock's time; the receipts show a fixed one.
  Status SoldAt(const std::string& uuid, const char* at) {
    return sql::Run(db_, "UPDATE orders SET sold_at = ?1 WHERE client_uuid = ?2", at, uuid);
  }

  // What a print sends to the printer, which is the file `job_file_`: the bytes after
  // every step of the print path, from the stored settings and logo to the job's frame.
  std::string Sent(const std::function<Result<std::string>()>& print) {
    std::filesystem::remove(job_file_);
    auto answer = print();
    EXPECT_TRUE(answer) << answer.error();
    return ReadBytes(job_file_).value_or("<nothing printed>");
  }

  std::string Receipt(const std::string& uuid) {
    return Sent([&] { return printer::PrintReceipt(db_, uuid, kSoldAt); });
  }

  // A document text printed as the commands print it: the Z report opens the drawer.
  std::string Document(const Result<std::string>& text, bool drawer_pulse) {
    EXPECT_TRUE(text) << text.error();
    if (!text) return "<no text>";
    return Sent([&] { return printer::PrintDocument(db_, *text, drawer_pulse, false); });
  }

  // The text the preview command answers, as the till shows it.
  std::string Preview(const std::string& uuid) {
    std::string text = "<no answer>";
    const bool known = lib::Dispatch(app_, "receipt_preview", nlohmann::json{{"orderUuid", uuid}},
                                     [&](const lib::Reply& r) {
                                       EXPECT_TRUE(r) << r.error();
                                       if (r) text = nlohmann::json::parse(*r).get<std::string>();
                                     });
    EXPECT_TRUE(known);
    return text;
  }

  std::string OnPaper(const char* width, const std::function<std::string()>& print) {
    Meta("receipt_width", width);
    std::string bytes = print();
    Meta("receipt_width", "80");
    return bytes;
  }

  // A document, with the function that prints it, against its file.
  struct PrintedFileCase {
    const char* file;
    std::function<std::string()> bytes;
  };

  // Each document against its file in turn; with WK_WRITE_PRINTED=1 writes the files.
  void CheckAgainstFiles(const std::vector<PrintedFileCase>& documents) {
    const bool write =
        std::getenv("WK_WRITE_PRINTED") && std::string_view(std::getenv("WK_WRITE_PRINTED")) == "1";
    for (const auto& d : documents) {
      SCOPED_TRACE(d.file);
      const std::string printed = d.bytes();
      const std::string path = PrintedFile(d.file);
      if (write) {
        EXPECT_TRUE(WriteBytes(path, printed)) << "cannot write " << path;
        std::printf("wrote %zu bytes to %s\n", printed.size(), path.c_str());
        continue;
      }
      auto expected = ReadBytes(path);
      if (!expected) {
        ADD_FAILURE() << d.file << ": no file " << path << " (written with WK_WRITE_PRINTED=1)";
        continue;
      }
      if (const std::string difference = FirstDifference(*expected, printed); !difference.empty())
        ADD_FAILURE() << d.file << " prints other bytes than its file: " << difference;
    }
  }

  const std::vector<shift::CountLine> counting_ = {{5000, 2}, {2000, 3}, {1000, 1},
                                                   {200, 4},  {50, 7},   {10, 0}};
  std::string job_file_;
  std::string sale_;
  std::string storno_;
};

TEST_F(PrintedDocumentsTest, EveryDocumentPrintsTheBytesOfItsFile) {
  // In this order: the X reports before the close that ends the shift.
  CheckAgainstFiles({
      {"receipt_logo_80.bin", [&] { return Receipt(sale_); }},
      {"receipt_logo_58.bin", [&] { return OnPaper("58", [&] { return Receipt(sale_); }); }},
      {"storno_receipt.bin", [&] { return Receipt(storno_); }},
      {"receipt_preview.txt", [&] { return Preview(sale_); }},
      {"test_page.bin", [&] { return Sent([&] { return printer::TestPrint(db_); }); }},
      {"x_report.bin", [&] { return Document(shift::XReportText(db_, kXAt), false); }},
      {"x_report_58.bin",
       [&] {
         return OnPaper("58", [&] { return Document(shift::XReportText(db_, kXAt), false); });
       }},
      {"z_report.bin",
       [&] { return Document(shift::FinishShift(db_, counting_, kClosedAt), true); }},
      {"order_proposal_s1.bin",
       [&] {
         return Document(inventory::OrderProposalText(db_, std::string("s1"), kLocalNow), false);
       }},
      {"order_proposal_s2.bin",
       [&] {
         return Document(inventory::OrderProposalText(db_, std::string("s2"), kLocalNow), false);
       }},
      {"driver_note.bin",
       [&] { return Document(jobs::DriverNoteText(db_, "lieferung-1", kLocalNow), false); }},
  });
}

// The close on narrow paper, from a register of its own: a close ends the shift, and the
// same shift closed at 80 mm above gives its Z number 1 here too.
TEST_F(PrintedDocumentsTest, TheZReportOnNarrowPaperPrintsTheBytesOfItsFile) {
  CheckAgainstFiles({
      {"z_report_58.bin",
       [&] {
         return OnPaper(
             "58", [&] { return Document(shift::FinishShift(db_, counting_, kClosedAt), true); });
       }},
  });
}

}  // namespace
}  // namespace wk
