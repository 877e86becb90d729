// Raw jobs and the printer list against a private cupsd (run_with_private_cupsd.sh),
// whose queue "wk-raw" copies every job into $WK_CUPS_CAPTURE/job-<id>.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/spooler.h"
#include "printing/printer.h"
#include "printing/receipt.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// The bytes the printer got for job `id`, once the backend has written them.
std::string CapturedJob(const std::string& id) {
  const char* dir = std::getenv("WK_CUPS_CAPTURE");
  // A missing variable counts as an empty folder name, because building a string from a null
  // pointer is undefined.
  std::string path = std::string(dir ? dir : "") + "/job-" + id;
  // Printing goes on after the job was accepted, so this waits up to 500 times 10 ms, about five
  // seconds. If the file never appears, the stream does not open and the result is empty, which
  // fails the comparison in the caller.
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The job number of a success text "... gesendet (Auftrag N).".
std::string JobId(const std::string& answer) {
  std::smatch m;
  // Anchored to the end of the text, so a printer name that looks like a job number cannot match.
  // An answer without a number gives an empty id.
  if (!std::regex_search(answer, m, std::regex("\\(Auftrag (\\d+)\\)\\.$"))) return "";
  return m[1];
}

class CupsTest : public test::SaleTest {};

TEST_F(CupsTest, RawJobReachesThePrinterUnchanged) {
  std::string job;
  // Every byte value once, zero included, so a conversion of text or line ends on the way would
  // show.
  for (int b = 0; b < 256; ++b) job += static_cast<char>(b);
  auto r = printer::SendToPrinter(db_, "usb", "wk-raw", job);
  ASSERT_TRUE(r) << r.error();
  std::string id = JobId(*r);
  ASSERT_FALSE(id.empty()) << *r;
  EXPECT_EQ(*r, "256 Bytes an \"wk-raw\" gesendet (Auftrag " + id + ").");
  // Compared inside EXPECT_TRUE, which keeps the binary data out of the failure message.
  EXPECT_TRUE(CapturedJob(id) == job);
}

TEST_F(CupsTest, UnknownOrBlankPrinterNames) {
  auto r = printer::SendToPrinter(db_, "usb", "kein-drucker", "x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::regex_match(
      r.error(), std::regex("Drucker \"kein-drucker\" nicht ansprechbar: Diesen Drucker gibt es im "
                            "Druckdienst nicht — .* \\(0x00000406\\)")))
      << r.error();
  // A name of blanks alone counts as no printer chosen, with a message of its own.
  r = printer::SendToPrinter(db_, "usb", "  ", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Kein Drucker ausgewählt.");
  // The name is not trimmed: with a trailing blank it is another printer.
  r = printer::SendToPrinter(db_, "usb", "wk-raw ", "x");
  ASSERT_FALSE(r);
  // rfind with position 0 tests for a prefix; the reason after it is left open.
  EXPECT_EQ(r.error().rfind("Drucker \"wk-raw \" nicht ansprechbar: ", 0), 0u) << r.error();
}

TEST_F(CupsTest, ReceiptPrintsThroughTheSpoolerAndFailuresQueue) {
  AddItem("kaffee", "Kaffee", 250);
  auto sale = Book({{"kaffee", 2, {}}}, Paid({Cash(500)}));
  ASSERT_TRUE(sale) << sale.error();
  ASSERT_TRUE(printer::SetPrinter(db_, "usb", "wk-raw", true));
  auto r = printer::PrintReceipt(db_, sale->client_uuid, "2026-12-17T09:00:00+00:00");
  ASSERT_TRUE(r) << r.error();
  auto data = receipt::LoadReceiptOrder(db_, sale->client_uuid);
  ASSERT_TRUE(data);
  // The expected bytes are built anew from the stored order, so the captured job must match them
  // exactly.
  EXPECT_TRUE(CapturedJob(JobId(*r)) == receipt::EscposReceipt(*data, "", true));

  ASSERT_TRUE(printer::SetPrinter(db_, "usb", "weg", true));
  r = printer::PrintReceipt(db_, sale->client_uuid, "2026-12-17T09:01:00+00:00");
  ASSERT_FALSE(r);
  // Exactly one entry: the failed print was queued, and the successful one before it left nothing
  // behind.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM print_queue"), 1);
}

TEST_F(CupsTest, PrinterListNamesTheQueue) {
  EXPECT_EQ(printer::ListPrinters(), std::vector<std::string>{"wk-raw"});
  // The same list again through a separate process, this time as the JSON answer of the command.
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("list_printers"), R"({"ok":["wk-raw"]})");
  EXPECT_EQ(wk.Finish(), 0);
}

}  // namespace
}  // namespace wk
