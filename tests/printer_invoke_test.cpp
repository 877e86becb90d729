// The printer commands as the front end meets them: through a real wk-invoke process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Runs the printer commands in a separate wk-invoke process and compares its JSON answers as exact
// text. The process is started on the fixture's directory, so it works on the database the test
// has filled through its own connection, such as the sale booked before the process starts. State
// carries over from command to command: the settings stored by set_printer decide what later
// print, drawer and queue commands answer, so the order of the commands within a test matters.
class PrinterInvokeTest : public test::SaleTest {
 protected:
  // Points the CUPS client at a socket path nothing here creates, so the answers do not depend on
  // the printers of the machine running the tests.
  std::vector<std::string> Env() { return {"CUPS_SERVER=" + dir_.File("no-cupsd.sock")}; }
  static std::string Ok(const std::string& text) {
    return R"({"ok":)" + DumpJson(Json(text)) + "}";
  }
  static std::string Err(const std::string& text) {
    return R"({"err":)" + DumpJson(Json(text)) + "}";
  }
  // The argument key is openDrawerOnCash, while get_printer answers the same setting as
  // open_drawer_on_cash.
  static std::string Printer(const std::string& kind, const std::string& target, bool drawer) {
    return DumpJson(Json{{"kind", kind}, {"target", target}, {"openDrawerOnCash", drawer}});
  }
  // Opening at the end makes the read position the file's size. If the file cannot be opened,
  // tellg gives -1, which turns into a huge size_t that matches no real answer.
  static size_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<size_t>(in.tellg());
  }
};

TEST_F(PrinterInvokeTest, SettingsDrawerAndTestPage) {
  test::InvokeProcess wk(dir_.path(), Env());
  EXPECT_EQ(wk.Cmd("get_printer"),
            R"({"ok":{"kind":"none","target":"","open_drawer_on_cash":true}})");
  EXPECT_EQ(wk.Cmd("test_print"), Err("Bitte zuerst einen Drucker auswählen und speichern."));
  EXPECT_EQ(wk.Cmd("open_drawer"),
            Err("Kein Drucker eingerichtet — die Lade hängt am Bondrucker."));
  EXPECT_EQ(wk.Cmd("set_printer", R"({"kind":"file","target":"x"})"),
            Err("invalid args `openDrawerOnCash` for command `set_printer`: command set_printer "
                "missing required key openDrawerOnCash"));
  // Kinds match by exact case: "USB" is stored as "none", while the target and the drawer setting
  // are kept as sent.
  EXPECT_EQ(wk.Cmd("set_printer", Printer("USB", "Bon", false)), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("get_printer"),
            R"({"ok":{"kind":"none","target":"Bon","open_drawer_on_cash":false}})");

  std::string path = dir_.File("drucker.bin");
  EXPECT_EQ(wk.Cmd("set_printer", Printer("file", path, true)), R"({"ok":null})");
  // The command runs in a statement of its own because the expected text needs the size of the
  // file this command writes.
  std::string answer = wk.Cmd("test_print");
  EXPECT_EQ(answer, Ok("In Datei geschrieben: " + path + " (" + std::to_string(FileSize(path)) +
                       " Bytes)."));
  EXPECT_EQ(wk.Cmd("open_drawer"), Ok("Kassenlade geöffnet."));
  // The drawer job replaced the test page instead of being appended to it, so just its five bytes
  // are left.
  EXPECT_EQ(FileSize(path), 5u);

  EXPECT_EQ(wk.Cmd("set_printer", Printer("file", DbFile(), true)), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("open_drawer"), Err("Datei nicht schreibbar: das ist die Datenbank der Kasse"));
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(PrinterInvokeTest, ReceiptPrintAndQueue) {
  AddItem("kaffee", "Kaffee", 250);
  auto sale = Book({{"kaffee", 1, {}}}, Paid({Cash(250)}));
  ASSERT_TRUE(sale) << sale.error();
  std::string order = R"({"orderUuid":")" + sale->client_uuid + R"("})";
  test::InvokeProcess wk(dir_.path(), Env());
  EXPECT_EQ(wk.Cmd("print_receipt", R"({"orderUuid":"nix"})"), Err("Bon nicht gefunden."));
  EXPECT_EQ(wk.Cmd("print_receipt", "{}"),
            Err("invalid args `orderUuid` for command `print_receipt`: command print_receipt "
                "missing required key orderUuid"));
  // The print of the unknown order above failed without leaving a queue row.
  EXPECT_EQ(wk.Cmd("retry_prints"), Ok("Keine Bons in der Warteschlange."));
  EXPECT_EQ(wk.Cmd("print_receipt", order), Ok("Kein Drucker eingerichtet — nur Vorschau."));

  std::string missing = dir_.File("weg/bon.bin");
  EXPECT_EQ(wk.Cmd("set_printer", Printer("file", missing, true)), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("print_receipt", order),
            Err("Datei nicht schreibbar: No such file or directory (os error 2) — Bon liegt in der "
                "Druck-Warteschlange (Nachdruck über den Drucker-Bereich)."));
  EXPECT_EQ(wk.Cmd("print_queue_count"), R"({"ok":1})");
  // A retry that prints nothing is still a successful command; the receipt stays queued for the
  // next one.
  EXPECT_EQ(wk.Cmd("retry_prints"),
            Ok("0 nachgedruckt, 1 weiterhin fehlgeschlagen — Drucker prüfen."));

  std::string path = dir_.File("bon.bin");
  EXPECT_EQ(wk.Cmd("set_printer", Printer("file", path, true)), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("retry_prints"), Ok("1 Bon(s) nachgedruckt."));
  EXPECT_EQ(wk.Cmd("print_queue_count"), R"({"ok":0})");
  EXPECT_EQ(wk.Cmd("print_receipt", order), Ok("In Datei geschrieben: " + path + " (" +
                                               std::to_string(FileSize(path) + 5) + " Bytes)."));
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(PrinterInvokeTest, PrinterListWithoutASpoolerIsEmpty) {
  test::InvokeProcess wk(dir_.path(), Env());
  EXPECT_EQ(wk.Cmd("list_printers"), R"({"ok":[]})");
  // Unlike a missing key, an unknown one is no error.
  EXPECT_EQ(wk.Cmd("list_printers", R"({"x":1})"), R"({"ok":[]})");
  EXPECT_EQ(wk.Finish(), 0);
}

}  // namespace
}  // namespace wk
