// Malformed and hostile calls through a real wk-invoke: each gets its exact answer
// without hanging and leaves the database as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

// Goes through the project's own JSON writer, so quotes, NUL characters and umlauts in a message
// or path are escaped the same way on both sides of a comparison.
std::string Q(const std::string& s) { return DumpJson(Json(s)); }
// Builds the whole answer line, not a fragment: a call without an id must be answered with nothing
// besides "err".
std::string Err(const std::string& message) { return "{\"err\":" + Q(message) + "}"; }
std::string Path(const std::string& path) { return "{\"path\":" + Q(path) + "}"; }

class HostileInvokeTest : public test::SaleTest {
 protected:
  // The rows here are what the call builders below refer to: Item() names c1, Option() names size,
  // Sale() names kaffee and the voucher payment its code. With those references valid, a refused
  // amount is refused for its size and not for an unknown id.
  void SetUp() override {
    SaleTest::SetUp();
    Sql("INSERT INTO categories (id, name) VALUES ('c1', 'Getränke')");
    AddItem("kaffee", "Kaffee", 250);
    AddGroup("size", "kaffee", "single");
    AddOption("gross", "size", "Groß", 50);
    AddVoucher("v1", "GS-AAAA-BBBB", 1000, 1000);
  }

  // Every row of every table, each value quoted as SQL writes it.
  std::string Dump() {
    std::string out;
    // Table names come from the schema, so a new table is covered without touching this test.
    // SQLite's own tables are left out, and sorting by name keeps two dumps comparable.
    for (const std::string& table :
         Split(Rows("SELECT name FROM sqlite_master WHERE type = 'table' "
                    "AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
      std::string columns;
      // Joins the columns into one SQL expression, such as quote("id") || ',' || quote("name").
      // quote() keeps NULL apart from the text 'NULL', and a plain || would turn the whole row
      // into NULL as soon as one column is.
      for (const std::string& c :
           Split(Rows("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")))
        columns += (columns.empty() ? "quote(\"" : " || ',' || quote(\"") + c + "\")";
      // Ordering by rowid makes the dump repeatable; it needs every table to have a rowid, so a
      // WITHOUT ROWID table would break this query.
      out += table + ":\n" + Rows("SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid") +
             "\n";
    }
    return out;
  }
  // Cuts at every '|', so it suits only values that contain none, such as table and column names.
  // Empty input gives an empty list, not one empty part.
  static std::vector<std::string> Split(const std::string& joined) {
    std::vector<std::string> out;
    std::stringstream in(joined);
    for (std::string part; std::getline(in, part, '|');) out.push_back(part);
    return out;
  }
  // Nobody opens the other end of this FIFO, so a plain blocking open of it would wait forever.
  // That is what the FIFO cases are meant to catch.
  std::string Fifo(const std::string& name) {
    std::string path = dir_.File(name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
};

// A call with `levels` levels of arrays under `key`.
std::string Nested(const std::string& key, size_t levels) {
  // The brackets are balanced, so depth is the only thing wrong. The message object counts as a
  // level too: `levels` arrays give a depth of `levels` + 1.
  return R"({"cmd":"status",")" + key + "\":" + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

// A book_order call with `values` values in all, most of them empty objects in "args.a".
std::string Overfull(const std::string& key, size_t values) {
  std::string out = R"({"cmd":"book_order",")" + key + R"(":{"a":[)";
  // Four values are there already: the message object, the command string, the object under `key`
  // and the array "a". For 500,001 the loop adds 499,997 empty objects. Writing i + 4 < values
  // instead of subtracting keeps a small `values` from wrapping around.
  for (size_t i = 0; i + 4 < values; ++i) out += i ? ",{}" : "{}";
  return out + "]}}";
}

// `extra` lands inside "args" right after the payments, so it has to begin with its own comma.
std::string Sale(const std::string& payment, const std::string& extra = "") {
  return R"({"cmd":"book_order","args":{"lines":[{"item_id":"kaffee","qty":1}],"dineIn":true,)"
         R"("payments":[)" +
         payment + "]" + extra + "}}";
}

// Carries no id, so an accepted call creates a new item; the ceiling test counts on that.
std::string Item(int64_t price) {
  return R"({"cmd":"save_item","args":{"categoryId":"c1","name":"Teuer","priceCents":)" +
         std::to_string(price) + R"(,"taxRate":19,"available":true}})";
}

std::string Option(int64_t delta) {
  return R"({"cmd":"save_option","args":{"groupId":"size","name":"Riesig","priceDeltaCents":)" +
         std::to_string(delta) + "}}";
}

// Prices, option deltas, payments, cash given, discounts and tips share this one message.
constexpr char kTooLarge[] = "Der Betrag ist zu groß.";
// In cents, so 1,000,000.00 €, and inclusive: this amount passes and one cent more is refused. The
// Sale() cases spell the figure out inside their JSON and have to change along with it.
constexpr int64_t kCeiling = 100'000'000;

// A line far past the message limit is refused when its end comes, without being kept:
// the process stays small, and the next line is answered as usual.
TEST_F(HostileInvokeTest, AHugeLineIsDroppedAsItComesAndStillAnsweredOnce) {
  test::InvokeProcess wk(dir_.path());
  // 96 MB is six times the limit. The text stops inside a string, so the first call is also broken
  // JSON, while the second one below closes it properly. Both get the same answer, which shows
  // that length is judged before syntax.
  const std::string huge = R"({"cmd":"status","args":{"a":")" + std::string(96u << 20, 'x');
  EXPECT_EQ(wk.Call(huge), Err("Nachricht zu lang (mehr als 16 MB)."));
  EXPECT_EQ(wk.Call(huge + R"("}})"), Err("Nachricht zu lang (mehr als 16 MB)."));
  // Also proves that each huge line got exactly one answer: a surplus one would be read here in
  // place of this reply.
  EXPECT_EQ(wk.Call(R"({"cmd":"nope","id":7})"), R"({"err":"Command nope not found","id":7})");
  // Has to be read before Finish(), because the /proc entry goes away with the process. VmHWM is
  // the peak resident size in kB, so memory that was taken and given back still counts.
  std::ifstream status("/proc/" + std::to_string(wk.pid()) + "/status");
  std::string line;
  long peak_kb = -1;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) peak_kb = std::stol(line.substr(6));
  // Without this check a missing VmHWM line would leave -1, which passes the upper bound below.
  ASSERT_GT(peak_kb, 0);
  // Two lines of 96 MB each went through; only the first 16 MB of each were kept.
  EXPECT_LT(peak_kb, 64 * 1024);
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(HostileInvokeTest, RefusesHostileCallsWithoutHangingAndChangesNothing) {
  const std::string db = DbFile();
  const std::string fifo = Fifo("fifo");
  std::string huge =
      R"({"cmd":"status","args":{"a":")" + std::string((16u << 20) + 1, 'x') + R"("}})";
  const std::string deep = "Nachricht zu tief verschachtelt (mehr als 64 Ebenen).";
  const std::string kMany = "Nachricht hat zu viele Werte (mehr als 500.000).";
  const std::string live = "das ist die Datenbank der Kasse";
  const std::string no_file = "keine reguläre Datei";
  struct Case {
    std::string label;
    std::string line;
    std::string answer;
  };
  // Each case breaks one bound. The unclosed one must be refused for depth before its missing end
  // is noticed. The 16 MB of empty objects holds 5,592,385 values in 16,777,178 bytes, just below
  // the length limit of 16,777,216, so the value count has to stop it. The voucher sale exceeds
  // both its own limit and the general ceiling, and its own limit answers.
  std::vector<Case> cases = {
      {"deep args", Nested("args", 87000), Err(deep)},
      {"deep id", Nested("id", 87000), Err(deep)},
      {"deep and unclosed", R"({"cmd":"status","args":)" + std::string(100000, '['), Err(deep)},
      {"huge line", huge, Err("Nachricht zu lang (mehr als 16 MB).")},
      {"500,001 values in args", Overfull("args", 500001), Err(kMany)},
      {"500,001 values in the id", Overfull("id", 500001), Err(kMany)},
      {"16 MB of empty objects", Overfull("args", (16u << 20) / 3 - 20), Err(kMany)},

      {"price above", Item(kCeiling + 1), Err(kTooLarge)},
      {"price at int64 max", Item(INT64_MAX), Err(kTooLarge)},
      {"delta above", Option(kCeiling + 1), Err(kTooLarge)},
      {"delta below", Option(-kCeiling - 1), Err(kTooLarge)},
      {"payment above", Sale(R"({"method":"cash","amount_cents":100000001})"), Err(kTooLarge)},
      {"payment at int64 max", Sale(R"({"method":"card","amount_cents":9223372036854775807})"),
       Err(kTooLarge)},
      {"cash given above", Sale(R"({"method":"cash","amount_cents":300,"given_cents":100000001})"),
       Err(kTooLarge)},
      {"voucher payment above",
       Sale(R"({"method":"voucher","amount_cents":100000001,"voucher_code":"GS-AAAA-BBBB"})"),
       Err(kTooLarge)},
      {"discount above",
       Sale(R"({"method":"cash","amount_cents":300})", R"(,"discountCents":100000001)"),
       Err(kTooLarge)},
      {"discount below",
       Sale(R"({"method":"cash","amount_cents":300})", R"(,"discountCents":-100000001)"),
       Err(kTooLarge)},
      {"tip above", Sale(R"({"method":"cash","amount_cents":300})", R"(,"tipCents":100000001)"),
       Err(kTooLarge)},
      {"voucher above its own limit",
       R"({"cmd":"sell_voucher","args":{"amountCents":100000001,"payments":[{"method":"cash","amount_cents":100000001}]}})",
       Err("Höchstbetrag für einen Gutschein: 5.000,00 €.")},

      {"import from /dev/zero", R"({"cmd":"import_menu_csv","args":{"path":"/dev/zero"}})",
       Err("Datei nicht lesbar: " + no_file)},
      {"export to a folder", R"({"cmd":"export_menu_csv","args":)" + Path(dir_.path()) + "}",
       Err("Datei nicht schreibbar: " + no_file)},
  };
  // Every command that takes a file path, with each kind of bad path.
  const struct {
    const char* cmd;
    const char* prefix;
    // Selects the paths of the live database, which are tried only with commands that write to the
    // given path.
    bool writes;
  } kFileCommands[] = {
      {"export_menu_csv", "Datei nicht schreibbar: ", true},
      {"backup_db", "Zieldatei nicht anlegbar: ", true},
      {"import_menu_csv", "Datei nicht lesbar: ", false},
      {"restore_db", "Sicherung nicht lesbar: ", false},
      {"set_logo", "Datei nicht lesbar: ", false},
  };
  const struct {
    // The NUL path passes its length of 7, or the string would end after "a". The last entry
    // reaches the database through "/./" and "//", so comparing path texts would not be enough to
    // recognise it.
    std::string label;
    std::string path;
    std::string cause;
    bool only_writes;
  } kPaths[] = {
      {"empty", "", "kein Pfad angegeben", false},
      {"blank", " \t ", "kein Pfad angegeben", false},
      {"NUL", std::string("a\0b.csv", 7), "Pfad enthält ein NUL-Zeichen", false},
      {"FIFO", fifo, no_file, false},
      {"database", db, live, true},
      {"wal", db + "-wal", live, true},
      {"shm", db + "-shm", live, true},
      {"database spelt otherwise", dir_.path() + "/./de.wenu.kasse//wenukasse.sqlite", live, true},
  };
  // Two writing commands take all eight paths and three reading ones take the first four, which
  // adds 28 cases.
  for (const auto& f : kFileCommands) {
    for (const auto& p : kPaths) {
      if (p.only_writes && !f.writes) continue;
      cases.push_back({std::string(f.cmd) + " " + p.label,
                       R"({"cmd":")" + std::string(f.cmd) + R"(","args":)" + Path(p.path) + "}",
                       Err(f.prefix + p.cause)});
    }
  }

  test::InvokeProcess wk(dir_.path());
  // Asked before the snapshot, so whatever start-up and a first call write is already in it and
  // cannot look like damage done by a case.
  ASSERT_EQ(wk.Cmd("status").substr(0, 6), R"({"ok":)");
  const std::string before = Dump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Nothing waits on a FIFO or reads a device endlessly: such a call would never answer.
    // The bound only tells that apart from a slow answer on a loaded machine.
    std::string answer = wk.CallWithin(c.line, std::chrono::seconds(60));
    EXPECT_EQ(answer, c.answer);
    // A real answer is JSON and starts with '{'. Stopping here matters: with a stuck process, each
    // remaining case could wait out its full minute.
    ASSERT_FALSE(answer.starts_with('<')) << "the register no longer answers";
  }
  // Compared once after all cases, so a difference shows that some call wrote, but not which one.
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(wk.Cmd("status").substr(0, 6), R"({"ok":)");  // the register still answers
}

TEST_F(HostileInvokeTest, AcceptsAmountsAtTheCeiling) {
  test::InvokeProcess wk(dir_.path());
  const struct {
    std::string label;
    std::string line;
  } kCases[] = {
      {"price", Item(kCeiling)},
      {"delta up", Option(kCeiling)},
      {"delta down", Option(-kCeiling)},
      {"payment and cash given",
       Sale(R"({"method":"cash","amount_cents":100000000,"given_cents":100000000})")},
      {"discount and tip", Sale(R"({"method":"card","amount_cents":100000000})",
                                R"(,"discountCents":100000000,"tipCents":100000000)")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Only the start is compared, as what follows "ok" differs between these commands.
    EXPECT_EQ(wk.Call(c.line).substr(0, 6), R"({"ok":)");
  }
  // The coffee costs 250, so only the item saved by the price case can match.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items WHERE price_cents = 100000000"), 1);
  // One order for each of the two Sale() cases.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM orders"), 2);
  // A nesting at the bound is still a call, and its id is echoed.
  std::string id = std::string(63, '[') + std::string(63, ']');
  // 63 arrays inside the message object make 64 levels, the deepest nesting allowed.
  EXPECT_EQ(wk.Call(R"({"cmd":"nope","id":)" + id + "}"),
            R"({"err":"Command nope not found","id":)" + id + "}");
  // So is a message of as many values as may be, and its id comes back whole.
  // 499,994 numbers; with the id's array and the rest of the call, 500,000 values.
  std::string many = "[0";
  // The loop appends 499,993 zeros to the first one. The other six values are the message object,
  // the command, "args", its array, the 1 in it and the id's array.
  for (int i = 1; i < 499994; ++i) many += ",0";
  many += "]";
  std::string answer = wk.Call(R"({"cmd":"nope","args":{"a":[1]},"id":)" + many + "}");
  // EXPECT_EQ would print both strings on failure, about a megabyte each; this way 200 characters
  // are shown.
  EXPECT_TRUE(answer == R"({"err":"Command nope not found","id":)" + many + "}")
      << answer.substr(0, 200);
}

TEST_F(HostileInvokeTest, ExportedMenuWithOddNamesImportsAgainThroughCommands) {
  // The names carry a semicolon, double quotes and a line break, which a CSV field survives only
  // if it is quoted on export and read back across lines.
  Sql("INSERT INTO categories (id, name) VALUES ('c2', 'Speisen; \"warm\"\nund kalt')");
  Sql("INSERT INTO items (id, category_id, name, price_cents, tax_rate) VALUES "
      "('i2', 'c2', 'Suppe \"Tag\";' || char(10) || 'mit Brot', 450, 7)");
  test::InvokeProcess wk(dir_.path());
  std::string path = dir_.File("menu.csv");
  // The two items are i2 and the coffee from SetUp().
  EXPECT_EQ(wk.Cmd("export_menu_csv", Path(path)),
            "{\"ok\":" + Q("2 Artikel exportiert nach " + path) + "}");
  const std::string before = Rows(
      "SELECT c.name || '/' || i.name || '/' || i.price_cents FROM items AS i "
      "JOIN categories AS c ON c.id = i.category_id ORDER BY i.rowid");
  // Imported into the same database, so both rows must find their existing items. A name altered
  // on the way would count as new.
  EXPECT_EQ(wk.Cmd("import_menu_csv", Path(path)),
            R"({"ok":"0 Artikel neu angelegt, 2 aktualisiert."})");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM items"), 2);
  // A category name that came back changed would show up as a third category.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM categories"), 2);
  EXPECT_EQ(Rows("SELECT c.name || '/' || i.name || '/' || i.price_cents FROM items AS i "
                 "JOIN categories AS c ON c.id = i.category_id ORDER BY i.rowid"),
            before);
}

}  // namespace
}  // namespace wk
