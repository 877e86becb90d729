// The shift commands as the front end meets them: through a real wk-invoke process.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/answers.h"
#include "support/invoke.h"
#include "support/report_lines.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// The report text of an answer line, clock times and dates masked.
std::string ReportOf(const std::string& line) {
  // Parsing runs with exceptions off, so a line that is not JSON gives a discarded value instead
  // of a throw. Such a line, an "err" answer and an "ok" that holds an object all come back
  // unchanged, which puts the raw answer into the failure message.
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.contains("ok") || !j["ok"].is_string()) return line;
  // The two patterns cannot overlap, since a date has dots and a clock time a colon: "07.03.2026
  // 21:05" becomes "DD.MM.YYYY HH:MM". Both are static because building a std::regex is costly.
  static const std::regex kDate("\\d\\d\\.\\d\\d\\.\\d{4}");
  static const std::regex kClock("\\d\\d:\\d\\d");
  return std::regex_replace(std::regex_replace(j["ok"].get<std::string>(), kDate, "DD.MM.YYYY"),
                            kClock, "HH:MM");
}

// ReportOf masks report texts only. The open shift_state answer carries an object with a fresh
// uuid and opening time, so it goes through this one instead.
constexpr auto Masked = test::MaskIdsAndTimes;

// The fixture's settings and SQL helpers work on the same data directory that is handed to the
// wk-invoke process, so a test can prepare settings before the process starts and read the tables
// after it has finished.
class ShiftInvokeTest : public test::SaleTest {
 protected:
  static std::string FileBytes(const std::string& path) { return test::FileBytes(path); }
  // The text of an answer line, unmasked.
  static std::string TextOf(const std::string& line) { return test::OkTextOrLine(line); }
};

// A plain document as the printer receives it: reset, code page, left aligned, the text,
// feed and cut, then the drawer pulse when asked for.
std::string Document(const std::string& text, bool pulse) {
  // The lengths are spelled out because the sequences contain zero bytes; built from a plain
  // literal, the string would end at the first of them. A changed sequence needs its count changed
  // too.
  std::string job = std::string("\x1B\x40\x1B\x74\x00\x1B\x61\x00", 8) + text +
                    std::string("\n\n\n\n\x1D\x56\x42\x00", 8);
  // The pulse comes after the cut, at the very end of the job, and its five bytes also include a
  // zero.
  if (pulse) job += std::string("\x1B\x70\x00\x19\xFA", 5);
  return job;
}

// The file printer turns each job into bytes that can be compared with the answer text, so one
// test covers both the report and what reaches the device.
TEST_F(ShiftInvokeTest, ReportsReachTheConfiguredPrinter) {
  const std::string out = dir_.File("drucker.bin");
  Meta("printer_kind", "file");
  Meta("printer_target", out);
  // The Z report opens the drawer whatever the drawer setting says.
  Meta("printer_drawer", "0");
  Meta("venue_name", "Eck-Cafe");
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("open_shift", R"({"openingFloatCents":1000})"), R"({"ok":"Schicht geöffnet."})");

  // This has to run before the first printed report: the file does not exist yet, so its absence
  // proves that print false sends nothing.
  std::string quiet = TextOf(wk.Cmd("x_report", R"({"print":false})"));
  EXPECT_NE(quiet.find("X-BERICHT"), std::string::npos) << quiet;
  EXPECT_FALSE(std::filesystem::exists(out));

  std::string x = TextOf(wk.Cmd("x_report", R"({"print":true})"));
  EXPECT_NE(x.find("X-BERICHT"), std::string::npos) << x;
  EXPECT_EQ(FileBytes(out), Document(x, false));

  // The count uses the pair form [denomination, count]: one note of 1000 cents matches the opening
  // float of 1000.
  std::string z = TextOf(wk.Cmd("close_shift", R"({"counting":[[1000,1]]})"));
  EXPECT_NE(z.find("Z-BON Nr. 1\n"), std::string::npos) << z;
  // The file equals the Z document alone, so the second job replaced the X report instead of being
  // added behind it. The pulse is expected although printer_drawer is 0.
  EXPECT_EQ(FileBytes(out), Document(z, true));
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(ShiftInvokeTest, AFailedPrintNeverUndoesAClose) {
  Meta("printer_kind", "file");
  // The folder in this path does not exist, so opening the file for writing fails.
  Meta("printer_target", dir_.File("fehlt/drucker.bin"));
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("open_shift", R"({"openingFloatCents":0})"), R"({"ok":"Schicht geöffnet."})");
  // The X report still answers with its text, not with the print error.
  EXPECT_NE(TextOf(wk.Cmd("x_report", R"({"print":true})")).find("X-BERICHT"), std::string::npos);
  std::string z = TextOf(wk.Cmd("close_shift", R"({"counting":[]})"));
  EXPECT_NE(z.find("Z-BON Nr. 1\n"), std::string::npos) << z;
  EXPECT_EQ(wk.Finish(), 0);
  // The folder is still missing, so the print did fail and the close was tested under that
  // condition.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("fehlt")));
  // The close is checked in the tables as well as in the answer: the row has its closing time and
  // number 1, and the key that marks an open shift is gone.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts WHERE closed_at IS NOT NULL AND z_number = 1"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM sync_meta WHERE key = 'current_shift'"), 0);
}

TEST_F(ShiftInvokeTest, AShiftFromOpeningToTheZReport) {
  // The figures; tests/printed/ holds the reports' layout. The times are masked.
  const std::vector<std::string> kBody = {"Bons = 0",
                                          "Umsatz = 0,00",
                                          "Bar = 0,00",
                                          "Karte = 0,00",
                                          "Anfangsbestand = 50,00",
                                          "Barumsatz = 0,00",
                                          "Ein-/Auszahlungen = -1,50",
                                          "SOLL-BARBESTAND = 48,50"};
  // Both reports share kBody, so a figure that differs between the X and the Z report of this
  // shift fails one of the two comparisons.
  const std::vector<std::string> kX = test::JoinedLines(
      {{"X-BERICHT (Zwischenstand)", "Kasse", "Schicht seit = HH:MM", "Gedruckt = HH:MM"},
       kBody,
       {"Kein Abschluss - nur Information"}});
  // The count is 2 x 2000 + 1 x 500 = 4500 against 4850 expected, which leaves -350. The 50 cent
  // line with count 0 does not appear in the report.
  const std::vector<std::string> kZ = test::JoinedLines(
      {{"Z-BON Nr. 1", "Kasse", "Abschluss = DD.MM.YYYY HH:MM", "Schicht seit = HH:MM"},
       kBody,
       {"Zaehlprotokoll", "20 EUR x 2 = 40,00", "5 EUR x 1 = 5,00", "GEZAEHLT = 45,00",
        "SOLL = 48,50", "DIFFERENZ (Fehlbetrag) = -3,50", "!! KEIN STEUERLICHER BELEG !!",
        "TSE nicht aktiv - Testbetrieb"}});
  test::InvokeProcess wk(dir_.path());
  // The same text is expected before the opening and after the close, so no figure of the closed
  // shift may linger in the state.
  const std::string kClosed =
      R"({"ok":{"open":false,"uuid":null,"opened_at":null,"opening_float_cents":0,"sales_count":0,)"
      R"("sales_total_cents":0,"cash_total_cents":0,"card_total_cents":0,"movements_cents":0,)"
      R"("expected_cash_cents":0}})";
  EXPECT_EQ(wk.Cmd("shift_state"), kClosed);
  // The amount 0 would be refused as well, but the missing shift is reported first.
  EXPECT_EQ(wk.Cmd("cash_movement", R"({"kind":"in","amountCents":0,"reason":""})"),
            R"({"err":"Keine Schicht geöffnet."})");
  EXPECT_EQ(wk.Cmd("x_report", R"({"print":false})"), R"({"err":"Keine Schicht geöffnet."})");
  EXPECT_EQ(wk.Cmd("close_shift", R"({"counting":[]})"), R"({"err":"Keine Schicht geöffnet."})");

  EXPECT_EQ(wk.Cmd("open_shift", R"({"openingFloatCents":5000})"), R"({"ok":"Schicht geöffnet."})");
  EXPECT_EQ(wk.Cmd("open_shift", R"({"openingFloatCents":5000})"),
            R"({"err":"Es läuft bereits eine Schicht."})");
  EXPECT_EQ(wk.Cmd("cash_movement", R"({"kind":"out","amountCents":250,"reason":"Einkauf"})"),
            R"({"ok":"Entnahme gebucht."})");
  // Only the exact lower-case "out" is a withdrawal. "OUT" is booked as a deposit of 100, so the
  // movements come to -250 + 100 = -150.
  EXPECT_EQ(wk.Cmd("cash_movement", R"({"kind":"OUT","amountCents":100,"reason":""})"),
            R"({"ok":"Einlage gebucht."})");
  // With a shift open the amount checks are reached: 0 is too small, and 100000001 lies one cent
  // above the largest amount accepted.
  EXPECT_EQ(wk.Cmd("cash_movement", R"({"kind":"out","amountCents":0,"reason":""})"),
            R"({"err":"Betrag muss größer als 0 sein."})");
  EXPECT_EQ(wk.Cmd("cash_movement", R"({"kind":"in","amountCents":100000001,"reason":""})"),
            R"({"err":"Der Betrag ist zu groß."})");
  // Expected cash is the float plus cash sales plus movements: 5000 + 0 - 150 = 4850.
  EXPECT_EQ(Masked(wk.Cmd("shift_state")),
            R"({"ok":{"open":true,"uuid":"<uuid>","opened_at":"<time>","opening_float_cents":5000,)"
            R"("sales_count":0,"sales_total_cents":0,"cash_total_cents":0,"card_total_cents":0,)"
            R"("movements_cents":-150,"expected_cash_cents":4850}})");
  EXPECT_EQ(test::ReportLines(ReportOf(wk.Cmd("x_report", R"({"print":false})"))), kX);
  // The list mixes the object form and the pair form, which must be accepted side by side in one
  // count.
  EXPECT_EQ(
      test::ReportLines(ReportOf(wk.Cmd(
          "close_shift",
          R"({"counting":[{"denom_cents":2000,"count":2},[500,1],{"denom_cents":50,"count":0}]})"))),
      kZ);
  EXPECT_EQ(wk.Cmd("shift_state"), kClosed);
  EXPECT_EQ(wk.Cmd("close_shift", R"({"counting":[]})"), R"({"err":"Keine Schicht geöffnet."})");
  EXPECT_EQ(wk.Finish(), 0);

  // The tables are read after the process has ended, so this sees what was really stored.
  sql::Db db = Open();
  EXPECT_EQ(*sql::QueryInt(db, "SELECT z_number FROM shifts WHERE closed_at IS NOT NULL"), 1);
  auto counting = sql::Stmt::Prepare(db, "SELECT counting_json FROM shifts");
  // Both the statement and its first row are checked before a column is read from it.
  ASSERT_TRUE(counting && *counting->Step());
  // The pair [500,1] is stored in the object form like its neighbours, and the line with count 0
  // is kept although the report leaves it out.
  EXPECT_EQ(
      counting->Text(0),
      R"([{"denom_cents":2000,"count":2},{"denom_cents":500,"count":1},{"denom_cents":50,"count":0}])");
}

// No shift is open during these calls, yet the answers speak of the arguments: they are read
// before the command looks at the shift.
TEST_F(ShiftInvokeTest, ArgumentsAreReadAsTheBridgeReadsThem) {
  test::InvokeProcess wk(dir_.path());
  // The cases cover a missing key, a wrong type and a wrong shape. Whole-valued 2.0 is refused
  // because it is written as a floating point number, and one bad line refuses the whole count
  // even after a good one.
  const struct {
    const char* cmd;
    const char* args;
    const char* answer;
  } kCases[] = {
      {"open_shift", "{}",
       "invalid args `openingFloatCents` for command `open_shift`: command open_shift missing "
       "required key openingFloatCents"},
      {"open_shift", R"({"openingFloatCents":"50"})",
       "invalid args `openingFloatCents` for command `open_shift`: invalid type: string \"50\", "
       "expected i64"},
      {"open_shift", R"({"openingFloatCents":50.5})",
       "invalid args `openingFloatCents` for command `open_shift`: invalid type: floating point "
       "`50.5`, expected i64"},
      {"cash_movement", R"({"amountCents":1,"reason":""})",
       "invalid args `kind` for command `cash_movement`: command cash_movement missing required "
       "key kind"},
      {"cash_movement", R"({"kind":"in","amountCents":1})",
       "invalid args `reason` for command `cash_movement`: command cash_movement missing required "
       "key reason"},
      {"cash_movement", R"({"kind":"in","amountCents":null,"reason":""})",
       "invalid args `amountCents` for command `cash_movement`: invalid type: null, expected i64"},
      {"x_report", "{}",
       "invalid args `print` for command `x_report`: command x_report missing required key print"},
      {"x_report", R"({"print":1})",
       "invalid args `print` for command `x_report`: invalid type: integer `1`, expected a "
       "boolean"},
      {"close_shift", "{}",
       "invalid args `counting` for command `close_shift`: command close_shift missing required "
       "key counting"},
      {"close_shift", R"({"counting":null})",
       "invalid args `counting` for command `close_shift`: invalid type: null, expected a "
       "sequence"},
      {"close_shift", R"({"counting":{"denom_cents":200,"count":1}})",
       "invalid args `counting` for command `close_shift`: invalid type: map, expected a sequence"},
      {"close_shift", R"({"counting":[{"denom_cents":200}]})",
       "invalid args `counting` for command `close_shift`: missing field `count`"},
      {"close_shift", R"({"counting":[{"count":1,"denom_cents":2.0}]})",
       "invalid args `counting` for command `close_shift`: invalid type: floating point `2.0`, "
       "expected i64"},
      {"close_shift", R"({"counting":[[200,1],[200]]})",
       "invalid args `counting` for command `close_shift`: invalid length 1, expected struct "
       "CountLine with 2 elements"},
      {"close_shift", R"({"counting":[[200,1,0]]})",
       "invalid args `counting` for command `close_shift`: invalid length 3, expected fewer "
       "elements in array"},
      {"close_shift", R"({"counting":["200"]})",
       "invalid args `counting` for command `close_shift`: invalid type: string \"200\", expected "
       "struct CountLine"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    // The expected line is built by the JSON library so that quotes inside a message are escaped
    // as in the answer. The extra parentheses keep the comma in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(wk.Cmd(c.cmd, c.args), (nlohmann::json{{"err", c.answer}}.dump()));
  }
  // Refused calls did no work: a shift opened afterwards is the only one.
  EXPECT_EQ(wk.Cmd("open_shift", R"({"openingFloatCents":0})"), R"({"ok":"Schicht geöffnet."})");
  EXPECT_EQ(wk.Finish(), 0);
  sql::Db db = Open();
  EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM shifts"), 1);
}

}  // namespace
}  // namespace wk
