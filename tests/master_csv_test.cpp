// The menu CSV file: its parsers, the export's bytes, the import's rules and line errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "base/text.h"
#include "menu/master.h"
#include "platform/uuid.h"
#include "store/sql.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

// ---- Parsers ----

TEST(CsvParserTest, FieldQuoting) {
  // A separator, a quote or a line feed forces quotes, and inner quotes are doubled. A carriage
  // return does so just at the start of a field. The guard looks at the first character alone,
  // which is why "a=b+c" is written as it is. A leading apostrophe gets a second one, so that the
  // import can take one off again without losing a real one.
  const std::pair<std::string, std::string> kCases[] = {
      {"Cola", "Cola"},
      {"", ""},
      {" Tee ", " Tee "},
      {"Bier; dunkel", "\"Bier; dunkel\""},
      {"Saft \"frisch\"", "\"Saft \"\"frisch\"\"\""},
      {"Zwei\nZeilen", "\"Zwei\nZeilen\""},
      {"Wagen\rRücklauf", "Wagen\rRücklauf"},
      {"Käse-Spätzle", "Käse-Spätzle"},
      // Names a spreadsheet would run get an apostrophe in front, inside quotes.
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+SUM(1+1)", "\"'+SUM(1+1)\""},
      {"-5 %", "\"'-5 %\""},
      {"@SUM(1)", "\"'@SUM(1)\""},
      {"\tTab", "\"'\tTab\""},
      {"\rCR", "\"'\rCR\""},
      {"'Zitat", "\"''Zitat\""},
      {"a=b+c", "a=b+c"},
  };
  for (const auto& [in, out] : kCases) EXPECT_EQ(master::CsvField(in), out) << in;
}

TEST(CsvParserTest, SplittingALine) {
  using V = std::vector<std::string>;
  // Quotes switch between inside and outside wherever they stand, and a doubled quote inside is
  // one quote character. Splitting never fails: an empty line gives one empty field, and an open
  // quote runs to the end of the text. Trimming comes last, so it also removes spaces that stood
  // inside the quotes.
  const std::pair<std::string, V> kCases[] = {
      {"a;b;c", V{"a", "b", "c"}},
      {"a;b;", V{"a", "b", ""}},
      {"nur eins", V{"nur eins"}},
      {"", V{""}},
      {" a ; b\t;  c  ", V{"a", "b", "c"}},
      {"\"a;b\";c", V{"a;b", "c"}},
      {"\"Saft \"\"frisch\"\"\";2", V{"Saft \"frisch\"", "2"}},
      {"ab\"c;d\"e;f", V{"abc;de", "f"}},  // a quote in the middle opens quotes too
      {"\"x\"y;z", V{"xy", "z"}},          // after the closing quote, outside again
      {"\"x\";\"\"", V{"x", ""}},
      {"\"offen;bis zum Ende", V{"offen;bis zum Ende"}},
      {"\"ende\"", V{"ende"}},
      {"\" a \";b", V{"a", "b"}},  // trimmed after the quotes are gone
      {"\"\"\"\"", V{"\""}},
  };
  for (const auto& [line, fields] : kCases) EXPECT_EQ(master::SplitCsvLine(line), fields) << line;
}

TEST(CsvParserTest, Prices) {
  // The result is in cents, rounded to the nearest: "0,125" is 12.5 and gives 13. "1,005" gives
  // 100 because the nearest binary fraction lies slightly below 1.005. The range is 0 to 1,000,000
  // inclusive. "1e-400" shrinks to zero and is accepted, while "1e400" is too large for a number
  // and is refused.
  const std::pair<std::string, std::optional<int64_t>> kCases[] = {
      {"2,50", 250},
      {"2,50 €", 250},
      {"€ 2,50", 250},
      {"2.50", 250},
      {"2,5", 250},
      {"2", 200},
      {"0,125", 13},
      {"1,005", 100},
      {"1000000", 100000000},
      {"1000000,00", 100000000},
      {"1e3", 100000},
      {"+2,50", 250},
      {"2.", 200},
      {",5", 50},
      {"0", 0},
      {"-0", 0},
      {"2 500", 250000},
      {"0,004", 0},
      {"0,005", 1},
      {"1e-400", 0},
      {"1.234,50", std::nullopt},
      {"", std::nullopt},
      {"€", std::nullopt},
      {"-0,01", std::nullopt},
      {"1000000,01", std::nullopt},
      {"1e400", std::nullopt},
      {"abc", std::nullopt},
      {"2,50 EUR", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"0x10", std::nullopt},
      {"++1", std::nullopt},
      {"2,50\u00a0€", std::nullopt},  // only ASCII spaces are removed
  };
  for (const auto& [field, cents] : kCases) EXPECT_EQ(master::ParseCsvPrice(field), cents) << field;
}

TEST(CsvParserTest, TaxRates) {
  // This parser checks the form and not the range: 250 and -5 pass here and are refused later,
  // when the import saves the item. Percent signs are dropped at the end only. The last case is
  // one above the largest 64-bit number and must fail rather than wrap round.
  const std::pair<std::string, std::optional<int64_t>> kCases[] = {
      {"19", 19},
      {"19%", 19},
      {"19 %", 19},
      {"+19", 19},
      {"7%%", 7},
      {"250", 250},
      {"-5", -5},
      {"0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"19,0", std::nullopt},
      {"%19", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"%", std::nullopt},
      {"+-5", std::nullopt},
      {"1 9", std::nullopt},
      {"sieben", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& [field, rate] : kCases) EXPECT_EQ(master::ParseCsvRate(field), rate) << field;
}

TEST(CsvParserTest, PricesAreWrittenWithADecimalComma) {
  // Cents are padded to two digits and there is no thousands separator, because ParseCsvPrice
  // would refuse "1.000.000,00". For -250 the sign appears once, in front of the whole amount.
  const std::pair<int64_t, std::string> kCases[] = {{1250, "12,50"}, {0, "0,00"},
                                                    {5, "0,05"},     {100000000, "1000000,00"},
                                                    {-250, "-2,50"}, {1005, "10,05"}};
  for (const auto& [cents, text] : kCases) EXPECT_EQ(master::CsvPrice(cents), text);
}

// The character at position 14 is the version and must be 4. The one at 19 carries the variant in
// its two highest bits, binary 10, which leaves 8, 9, a or b. Counting the set at the end catches
// a batch that hands out the same random bytes twice.
TEST(CsvParserTest, NewRowsGetDistinctVersion4Uuids) {
  UuidBatch batch;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {  // more than one block of random bytes
    std::string id = batch.Next();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// ---- Files ----

class MenuCsvTest : public test::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    db_ = Open();
  }
  std::string Write(const std::string& content, const std::string& name = "menu.csv") {
    // The default name is the same for each call, so a second import in a test replaces the file
    // of the first.
    std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Import(const std::string& content) {
    // The prefix keeps a refusal apart from a success, since both are plain German sentences.
    auto r = master::ApplyMenuCsv(db_, Write(content));
    return r ? *r : "ERR " + r.error();
  }
  // Every item as "category|item|price|rate|takeaway|available|sort|station".
  std::vector<std::string> Menu() {
    std::vector<std::string> out;
    // A missing takeaway rate is shown as "-", because joining with NULL would turn the whole line
    // into NULL. Sorting by the sort columns first lets the tests check the order the import
    // assigned, with names deciding ties.
    auto st = sql::Stmt::Prepare(
        db_,
        "SELECT c.name || '|' || i.name || '|' || i.price_cents || '|' || i.tax_rate || '|' || "
        "ifnull(i.takeaway_tax_rate, '-') || '|' || i.available || '|' || i.sort || '|' || "
        "i.station "
        "FROM items i JOIN categories c ON c.id = i.category_id ORDER BY c.sort, c.name, i.sort, "
        "i.name");
    while (st) {
      auto row = st->Step();
      // The end of the rows and a failed step both end the loop, so an error shows up as a list
      // that is too short.
      if (!row || !*row) break;
      out.push_back(st->Text(0));
    }
    return out;
  }
  std::string Save(const std::string& category, const std::string& name, master::SaleTerms terms,
                   std::optional<std::string> station = std::nullopt) {
    master::ItemInput in;
    in.category_id = category;
    in.name = name;
    // The terms are given in the order price in cents, rate, takeaway rate, available: {250, 19,
    // 7, true} is exported as 2,50;19;7;1.
    in.terms = terms;
    in.station = std::move(station);
    auto id = master::UpsertItem(db_, in);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : "";
  }
  std::string Category(const std::string& name) {
    return *master::UpsertCategory(db_, std::nullopt, name);
  }
  // A failed query gives -999, which matches none of the counts, prices or sort values expected in
  // these tests, so it cannot pass for a result.
  int64_t Int(const std::string& query) { return sql::QueryInt(db_, query).value_or(-999); }

  sql::Db db_;
};

// The file starts with a byte order mark and ends its lines with CR LF, while the line feed inside
// "Wasser" stays a single byte within quotes. A missing takeaway rate becomes an empty field. The
// category "Leer" has no items and therefore does not appear, nor does the station "bar".
TEST_F(MenuCsvTest, ExportWritesTheFileByteForByte) {
  std::string drinks = Category("Getränke; kalt");
  std::string food = Category("Speisen \"Süd\"");
  Category("Leer");
  Save(drinks, "Cola", {250, 19, 7, true});
  Save(drinks, "Wasser\nstill", {0, 7, std::nullopt, false});
  Save(food, "Käse-Spätzle", {1250, 19, std::nullopt, true}, "bar");
  std::string path = dir_.File("export.csv");
  auto r = master::WriteMenuCsv(db_, path);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "3 Artikel exportiert nach " + path);
  EXPECT_EQ(Read(path),
            "\xEF\xBB\xBF"
            "Kategorie;Artikel;Preis;Steuersatz;Steuersatz ausser Haus;Verfuegbar\r\n"
            "\"Getränke; kalt\";Cola;2,50;19;7;1\r\n"
            "\"Getränke; kalt\";\"Wasser\nstill\";0,00;7;;0\r\n"
            "\"Speisen \"\"Süd\"\"\";Käse-Spätzle;12,50;19;;1\r\n");
}

TEST_F(MenuCsvTest, AnEmptyMenuExportsTheHeaderAlone) {
  std::string path = dir_.File("leer.csv");
  EXPECT_EQ(*master::WriteMenuCsv(db_, path), "0 Artikel exportiert nach " + path);
  EXPECT_EQ(Read(path),
            "\xEF\xBB\xBFKategorie;Artikel;Preis;Steuersatz;Steuersatz ausser Haus;Verfuegbar\r\n");
  // Replaces what was there.
  Write(std::string(1000, 'x'), "leer.csv");
  EXPECT_TRUE(master::WriteMenuCsv(db_, path));
  // 3 bytes of byte order mark, 68 of column names and 2 of line end make 73. A longer remainder
  // would mean that the 1000 characters written before were overwritten only in part.
  EXPECT_EQ(Read(path).size(), 73u);
  auto bad = master::WriteMenuCsv(db_, dir_.File("fehlt/menu.csv"));
  EXPECT_EQ(bad.error(), "Datei nicht schreibbar: No such file or directory (os error 2)");
  EXPECT_EQ(master::WriteMenuCsv(db_, dir_.path()).error(),
            "Datei nicht schreibbar: keine reguläre Datei");
}

TEST_F(MenuCsvTest, RoundTripOfAMenuWithQuotesSeparatorsUmlautsAndOddPrices) {
  std::string a = Category("Getränke; \"kalt\"");
  std::string b = Category("Süßes");
  Save(a, "Saft \"frisch\"", {350, 7, 19, true});
  Save(a, "Bier; dunkel", {0, 19, std::nullopt, false}, "bar");
  Save(b, "Äpfel-Crème", {100000000, 0, 100, true});
  Save(b, "Öl", {13, 19, 7, true});
  Save(b, "Zwei\nZeilen; \"mit\"\r\nallem\n\"", {250, 7, std::nullopt, true});
  // Includes the station, so the import over the existing menu is also checked for leaving "bar"
  // on "Bier; dunkel", although the file has no column for it.
  const auto before = Menu();
  std::string path = dir_.File("menu.csv");
  ASSERT_TRUE(master::WriteMenuCsv(db_, path));
  // Marks the rows as synced and old, so the count below shows that the import wrote the five
  // items again even though none of their values differ.
  ASSERT_TRUE(db_.Exec("UPDATE items SET dirty = 0, updated_at = 'alt'"));
  EXPECT_EQ(*master::ApplyMenuCsv(db_, path), "0 Artikel neu angelegt, 5 aktualisiert.");
  EXPECT_EQ(Menu(), before);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE dirty = 1 AND updated_at <> 'alt'"), 5);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 2);

  // Into an empty register: the same menu again, in the same order.
  ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
  EXPECT_EQ(*master::ApplyMenuCsv(db_, path), "5 Artikel neu angelegt, 0 aktualisiert.");
  auto again = Menu();
  // Cuts the line at its last bar, which removes the station. Items created from the file get the
  // default station "kueche", so the full lines would differ for "Bier; dunkel".
  for (auto& line : again) line = line.substr(0, line.rfind('|'));
  auto expected = before;
  for (auto& line : expected) line = line.substr(0, line.rfind('|'));
  EXPECT_EQ(again, expected);  // all but the station, which the file does not carry
}

TEST_F(MenuCsvTest, RoundTripOfNamesThatBeginLikeFormulas) {
  // name as saved | as an older file wrote it, imported now (one apostrophe less when a
  // formula character follows it)
  const struct {
    std::string name;
    std::string older_file_gives;
  } kCases[] = {
      {"=HYPERLINK(\"http://x\";\"y\")", "=HYPERLINK(\"http://x\";\"y\")"},
      {"+SUM(1+1)", "+SUM(1+1)"},
      {"-Rabatt", "-Rabatt"},
      {"@SUM(1)", "@SUM(1)"},
      {"'=schon maskiert", "=schon maskiert"},
      {"''doppelt", "'doppelt"},
      {"'Zitat", "'Zitat"},
      {"'", "'"},
      {"'a", "'a"},
      {"Mitte=+@", "Mitte=+@"},
  };
  // The category begins with a formula character as well, so the guard and its removal are checked
  // in both name columns.
  std::string cat = Category("=Kategorie");
  std::string older = "Kategorie;Artikel;Preis\r\n";
  for (const auto& c : kCases) {
    Save(cat, c.name, {100, 19, std::nullopt, true});
    std::string quoted;
    // Builds the older form by hand: inner quotes doubled, but no apostrophe added in front.
    for (char ch : c.name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    older += "Alt;\"" + quoted + "\";1,00\r\n";
  }
  const auto before = Menu();
  std::string path = dir_.File("formeln.csv");
  ASSERT_TRUE(master::WriteMenuCsv(db_, path));
  ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
  EXPECT_EQ(*master::ApplyMenuCsv(db_, path), "10 Artikel neu angelegt, 0 aktualisiert.");
  // The present export must lose nothing: "'=schon maskiert" is written with two apostrophes and
  // comes back with one. Only in the older form, which lacks the added one, does the import take
  // off an apostrophe that belonged to the name.
  EXPECT_EQ(Menu(), before);
  // No line of the file begins a cell with a formula character.
  std::string text = Read(path);
  for (const char* cell : {";=", ";+", ";-", ";@", "\n=", "\n+", "\n@"})
    EXPECT_EQ(text.find(cell), std::string::npos) << cell;

  ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
  EXPECT_EQ(Import(older), "10 Artikel neu angelegt, 0 aktualisiert.");
  std::vector<std::string> names;
  for (const auto& line : Menu()) {
    // The name stands between the first and the second bar of the line; this works because no
    // category or name here contains a bar itself.
    size_t from = line.find('|') + 1;
    names.push_back(line.substr(from, line.find('|', from) - from));
  }
  std::vector<std::string> expected;
  for (const auto& c : kCases) expected.push_back(c.older_file_gives);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Five lines create items; COLA and the second Tee update. An update replaces what the line leaves
// out as well: Cola loses its takeaway rate and becomes available again, yet keeps its station. A
// missing rate means 19. "NEIN" and "False" switch an item off, but "no" and "n" do not. Columns
// after the sixth are ignored, and blank lines are skipped.
TEST_F(MenuCsvTest, ImportCreatesAndUpdates) {
  std::string drinks = Category("Getränke");
  Save(drinks, "Cola", {250, 19, 7, false}, "bar");
  ASSERT_TRUE(db_.Exec("UPDATE categories SET sort = 5"));
  EXPECT_EQ(Import("kategorie;artikel\n"
                   "GETRÄNKE;Fanta;2,80 €\n"  // ASCII case only: a new category
                   "getränke;COLA;3\n"        // NOCASE: the existing Cola, rates reset
                   "Getränke;Tee;€ 2,50;7 %;19%;NEIN\n"
                   "Getränke;Kaffee;2.5;+19;;False\n"
                   "  \t \n"
                   "\n"
                   "Getränke;Wasser;1,005;7;;no;extra;felder\n"
                   "Getränke;Saft;0,125;7;;n\n"
                   "Getränke;Tee;2,60;7;;ja\n"),  // the same item twice: updated
            "5 Artikel neu angelegt, 2 aktualisiert.");
  EXPECT_EQ(Menu(), (std::vector<std::string>{
                        "Getränke|Cola|300|19|-|1|1|bar",
                        "Getränke|Tee|260|7|-|1|2|kueche",
                        "Getränke|Kaffee|250|19|-|0|3|kueche",
                        "Getränke|Wasser|100|7|-|1|4|kueche",
                        "Getränke|Saft|13|7|-|1|5|kueche",
                        "GETRÄNKE|Fanta|280|19|-|1|1|kueche",
                    }));
  // The existing category was set to 5, so a new one is placed after the highest, at 6.
  EXPECT_EQ(Int("SELECT sort FROM categories WHERE name = 'GETRÄNKE'"), 6);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE dirty = 1"), 6);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM audit_log"), 0);
}

// The header is known by its first column alone, in either case, and may be missing altogether.
// Two byte order marks and a doubled carriage return do no harm. All five forms must give the same
// two items.
TEST_F(MenuCsvTest, ImportReadsOtherFormsOfTheSameFile) {
  const std::string kBody = "Kaffee;Espresso;2,20;19;7;1\nKaffee;Latte;3,50;19;;0\n";
  const std::string kForms[] = {
      "\xEF\xBB\xBF"
      "Kategorie;Artikel;Preis;Steuersatz;Steuersatz ausser Haus;Verfuegbar\r\n"
      "Kaffee;Espresso;2,20;19;7;1\r\nKaffee;Latte;3,50;19;;0\r\n",
      "KATEGORIE;ARTIKEL\n" + kBody,
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "Kategorie\n" +
          kBody,
      "Kategorie;x\r\r\n" + kBody,
      kBody,
  };
  for (const auto& form : kForms) {
    ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
    EXPECT_EQ(Import(form), "2 Artikel neu angelegt, 0 aktualisiert.") << form;
    EXPECT_EQ(Menu(), (std::vector<std::string>{"Kaffee|Espresso|220|19|7|1|1|kueche",
                                                "Kaffee|Latte|350|19|-|0|2|kueche"}));
  }
}

TEST_F(MenuCsvTest, ImportLineErrorsLeaveTheDatabaseAsItWas) {
  std::string drinks = Category("Getränke");
  Save(drinks, "Cola", {250, 19, 7, true});
  const std::string kGood = "Getränke;Cola;9,99\nNeu;Neu;1\n";
  const std::pair<std::string, std::string> kCases[] = {
      {kGood + "nur;zwei\n",
       "Zeile 3: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „nur;zwei“"},
      {kGood + "  eins  \r\n",
       "Zeile 3: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „  eins  “"},
      {kGood + " ;Tee;1\n", "Zeile 3: Kategorie und Artikel dürfen nicht leer sein."},
      {kGood + "Tee;\"\";1\n", "Zeile 3: Kategorie und Artikel dürfen nicht leer sein."},
      {kGood + "Tee;Tee;\n", "Zeile 3: Preis „“ nicht lesbar (z. B. 2,50)."},
      {kGood + "Tee;Tee; 1.234,50 \n", "Zeile 3: Preis „1.234,50“ nicht lesbar (z. B. 2,50)."},
      {kGood + "Tee;Tee;-1\n", "Zeile 3: Preis „-1“ nicht lesbar (z. B. 2,50)."},
      {kGood + "Tee;Tee;1000000,01\n", "Zeile 3: Preis „1000000,01“ nicht lesbar (z. B. 2,50)."},
      {kGood + "Tee;Tee;1;19,0\n", "Zeile 3: Steuersatz „19,0“ nicht lesbar (7 oder 19)."},
      {kGood + "Tee;Tee;1;7;x\n", "Zeile 3: Steuersatz außer Haus „x“ nicht lesbar."},
      // The item save's own range check holds for the import too.
      {kGood + "Tee;Tee;1;250\n", "Zeile 3: Steuersatz muss zwischen 0 und 100 liegen."},
      {kGood + "Tee;Tee;1;-100\n", "Zeile 3: Steuersatz muss zwischen 0 und 100 liegen."},
      {kGood + "Tee;Tee;1;7;101\n",
       "Zeile 3: Steuersatz außer Haus muss zwischen 0 und 100 liegen."},
      {kGood + "Tee;Tee;1;7;-5\n",
       "Zeile 3: Steuersatz außer Haus muss zwischen 0 und 100 liegen."},
      {"\nKategorie;Artikel;Preis\n" + kGood, "Zeile 2: Preis „Preis“ nicht lesbar (z. B. 2,50)."},
      {"Kategorie;Artikel;Preis\n" + kGood + "Kategorie;Artikel;Preis\n",
       "Zeile 4: Preis „Preis“ nicht lesbar (z. B. 2,50)."},
      {"Kategorie;Artikel;Preis\r\n", "Die Datei enthielt keine Artikel."},
      {"\n \n\r\n", "Die Datei enthielt keine Artikel."},
      {"", "Die Datei enthielt keine Artikel."},
      {"\xEF\xBB\xBF", "Die Datei enthielt keine Artikel."},
  };
  for (const auto& [content, error] : kCases) EXPECT_EQ(Import(content), "ERR " + error) << content;
  EXPECT_EQ(Menu(), std::vector<std::string>{"Getränke|Cola|250|19|7|1|1|kueche"});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 1);
}

// "SPEISEN" matches both categories and goes to "Speisen", which has no Suppe, so a second Suppe
// is created although "speisen" has one. Together with X and Y that makes three new items.
// SQLite's NOCASE folds ASCII letters only, so "Ärger" and "ärger" become two categories. The
// empty takeaway field of Brot clears the stored 19.
TEST_F(MenuCsvTest, ImportEdgeCases) {
  std::string a = Category("Speisen");
  std::string b = Category("speisen");  // equal in NOCASE: lines go to the first found
  Save(b, "Suppe", {450, 7, 19, false});
  Save(a, "Brot", {300, 7, 19, false});
  EXPECT_EQ(Import("SPEISEN;Suppe;5\n"
                   "Speisen;Brot;3,20;7;\n"
                   "Ärger;X;1\närger;Y;1\n"),
            "3 Artikel neu angelegt, 1 aktualisiert.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE name = 'Suppe'"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE name = 'Brot' AND takeaway_tax_rate IS NULL AND "
                "available = 1"),
            1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 4);  // Ä and ä differ

  // Two items equal in that comparison: every line goes to the first one.
  std::string tea = Save(a, "Tee", {100, 7, std::nullopt, true});
  std::string tea2 = Save(a, "TEE", {100, 7, std::nullopt, true});
  EXPECT_EQ(Import("speisen;tee;2\nSpeisen;tEe;3\n"), "0 Artikel neu angelegt, 2 aktualisiert.");
  // Both lines reach the first item one after the other, so it ends at the price of the second
  // line, 300, and its twin keeps 100.
  EXPECT_EQ(Int("SELECT price_cents FROM items WHERE id = '" + tea + "'"), 300);
  EXPECT_EQ(Int("SELECT price_cents FROM items WHERE id = '" + tea2 + "'"), 100);

  // An item name from another category creates a new item in the named one.
  EXPECT_EQ(Import("Neu;Brot;1\n"), "1 Artikel neu angelegt, 0 aktualisiert.");
  // A line feed inside a quoted field belongs to the field.
  EXPECT_EQ(Import("Neu;\"Zwei\nZeilen\";1\n"), "1 Artikel neu angelegt, 0 aktualisiert.");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE name = 'Zwei' || char(10) || 'Zeilen'"), 1);
}

TEST_F(MenuCsvTest, QuotedFieldsRunOverLineEndsAndErrorsNameTheRecordsFirstLine) {
  const struct {
    std::string content;
    std::string answer;
  } kCases[] = {
      {"K;\"A\nB\";1\n", "1 Artikel neu angelegt, 0 aktualisiert."},
      {"K;\"Saft \"\"frisch\"\"\r\nneu\";2\r\nK;Y;3", "2 Artikel neu angelegt, 0 aktualisiert."},
      {"K;\"A\n\nB\nC\";abc\n", "ERR Zeile 1: Preis „abc“ nicht lesbar (z. B. 2,50)."},
      {"K;\"A\nB\";1\nK;Y;abc\n", "ERR Zeile 3: Preis „abc“ nicht lesbar (z. B. 2,50)."},
      {"\n\"K\nL\";\"A\nB\";1\nK;;2\n",
       "ERR Zeile 5: Kategorie und Artikel dürfen nicht leer sein."},
      // A quote that never closes ends at the line's end, and the next line is a record.
      {"K;A;\"2,50\nK;B;3,00\n", "2 Artikel neu angelegt, 0 aktualisiert."},
      {"K;A;\"2,50\r\nK;B;3,00", "2 Artikel neu angelegt, 0 aktualisiert."},
      {"K;Y;1;\"19\nK;Z;2\n", "2 Artikel neu angelegt, 0 aktualisiert."},
      {"K;X;1\nK;\"offen;2\r\n",
       "ERR Zeile 2: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „K;\"offen;2“"},
      {"K;X;1\nK;\"offen;2",
       "ERR Zeile 2: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „K;\"offen;2“"},
      // A quote opened inside a field still ends at the line's end.
      {"K;ab\"c\nK;Y;1\n",
       "ERR Zeile 1: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „K;ab\"c“"},
      {"K;X;1\nK;\"offen;2\nK;Y;1\nK;Z;1\n",
       "ERR Zeile 2: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „K;\"offen;2“"},
      // A record over several lines that is too short is quoted by its first line.
      {"K;\"A\r\nB\nC\"\nK;Y;1\n",
       "ERR Zeile 1: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „K;\"A“"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.content);
    // Starts each case with an empty menu, because the cases share names and a leftover item would
    // turn "neu angelegt" into "aktualisiert".
    ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
    EXPECT_EQ(Import(c.content), c.answer);
  }
  ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
  ASSERT_EQ(Import("K;A;\"2,50\nK;B;3,00\n"), "2 Artikel neu angelegt, 0 aktualisiert.");
  // 250 + 300 = 550: the price with the unclosed quote is still read in full, and the next line
  // keeps its own.
  EXPECT_EQ(Int("SELECT SUM(price_cents) FROM items WHERE name IN ('A', 'B')"), 550);
  // Thousands of lines after a quote that never closes: the message quotes one line.
  std::string many = "K;X;1\nK;\"offen;2\n";
  for (int i = 0; i < 3000; ++i) many += "K;Artikel " + std::to_string(i) + ";1,00\n";
  auto refused = Import(many);
  EXPECT_EQ(refused,
            "ERR Zeile 2: erwartet mindestens Kategorie;Artikel;Preis — gefunden: „K;\"offen;2“");
  ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
  // Imports the second case again, because the loop and the long file have replaced its data; the
  // name must keep both bytes of the CR LF inside the quotes.
  ASSERT_EQ(Import(kCases[1].content), kCases[1].answer);
  EXPECT_EQ(
      Int("SELECT COUNT(*) FROM items WHERE name = 'Saft \"frisch\"' || char(13, 10) || 'neu'"), 1);
}

TEST_F(MenuCsvTest, ImportOfOtherEncodingsAndUnreadableFiles) {
  // "Käse" in a Windows code page: the ä becomes U+FFFD.
  EXPECT_EQ(Import("K\xE4se;Br\xF6tchen;1\n"), "1 Artikel neu angelegt, 0 aktualisiert.");
  EXPECT_EQ(Menu(),
            std::vector<std::string>{"K\xEF\xBF\xBDse|Br\xEF\xBF\xBDtchen|100|19|-|1|1|kueche"});
  // Well-formed text stays as it is; every ill-formed sequence is decoded as ICU does it.
  const std::string kNames[] = {"Pizza \xF0\x9F\x8D\x95",
                                "\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                                "a\xED\xA0\x80"
                                "b",
                                "c\xC0\xAF"
                                "d",
                                "e\xE2\x82",
                                "f\xF4\x90\x80\x80",
                                "g\x80",
                                "h\xF5\x80"};
  // Some of the names are split into two literals because a \x escape takes in as many hex digits
  // as follow: "\x80b" would be read as one number. The expected menu is built with ValidUtf8
  // itself, so the two checks after the loop pin down separately that well-formed text passes
  // through it unchanged.
  for (const auto& name : kNames) {
    ASSERT_TRUE(db_.Exec("DELETE FROM items; DELETE FROM categories"));
    EXPECT_EQ(Import("K;" + name + ";1\n"), "1 Artikel neu angelegt, 0 aktualisiert.");
    EXPECT_EQ(Menu(), std::vector<std::string>{"K|" + ValidUtf8(name) + "|100|19|-|1|1|kueche"});
  }
  EXPECT_EQ(ValidUtf8(kNames[0]), kNames[0]);
  EXPECT_EQ(ValidUtf8(kNames[1]), kNames[1]);

  EXPECT_EQ(master::ApplyMenuCsv(db_, dir_.File("fehlt.csv")).error(),
            "Datei nicht lesbar: No such file or directory (os error 2)");
  EXPECT_EQ(master::ApplyMenuCsv(db_, dir_.path()).error(),
            "Datei nicht lesbar: keine reguläre Datei");
  EXPECT_EQ(master::ApplyMenuCsv(db_, "/dev/zero").error(),
            "Datei nicht lesbar: keine reguläre Datei");
  // Up to 50 MB are read; one byte more is refused before anything is imported.
  std::string big(50u << 20, ' ');
  // The record is exactly 6 bytes long and replaces 6 spaces, which keeps the size at 50 * 1024 *
  // 1024 bytes. The rest is one blank line, so just a single item is imported.
  big.replace(0, 6, "K;X;1\n");
  EXPECT_EQ(Import(big), "1 Artikel neu angelegt, 0 aktualisiert.");
  // The item exists by now, so reading this file would answer with an update; the error shows that
  // the size is checked first.
  EXPECT_EQ(Import(big + " "), "ERR Datei nicht lesbar: größer als 50 MB");
}

TEST_F(MenuCsvTest, PathsAreFileNamesNeverUris) {
  // Taken as a URI, this name would mean a file called menu.csv opened read-only. The export has
  // to create a file with the full literal name, question mark included.
  std::string path = dir_.File("file:menu.csv?mode=ro");
  ASSERT_TRUE(master::WriteMenuCsv(db_, path));
  // Skips the three bytes of the byte order mark.
  EXPECT_EQ(Read(path).substr(3, 9), "Kategorie");
  // The apostrophe would end a string early if the path were pasted into an SQL text; the import
  // must find the file under just this name.
  std::string quoted = dir_.File("a'b; DROP TABLE items;.csv");
  std::ofstream(quoted) << "X;Y;1\n";
  EXPECT_EQ(*master::ApplyMenuCsv(db_, quoted), "1 Artikel neu angelegt, 0 aktualisiert.");
}

}  // namespace
}  // namespace wk
