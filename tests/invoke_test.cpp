// The command layer as the front end meets it: through a real wk-invoke process.
#include "support/invoke.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/json.h"
#include "store/settings.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

// Talks to a real wk-invoke process in single JSON lines and compares the answers as text, so key
// order, escaping and error wording are all pinned. A test starts the process on the temporary
// directory dir_, sends commands through Cmd or raw lines through Call, and ends it with Finish,
// which returns the exit code. Several tests also open or overwrite the same database file
// directly, before the process starts or behind its back. The answer to a later command then shows
// what the process made of that.
class InvokeTest : public test::RegisterTest {
 protected:
  // Uses the product's own JSON writer to quote a path or message, so expected answers escape
  // special characters the same way. The surrounding quotes are part of the result, and callers
  // must not add their own.
  std::string Escaped(const std::string& s) { return DumpJson(Json(s)); }
};

// Nothing is written beforehand, so this pins how missing settings look: flags are false, names
// are null and counts are zero, with no error for the empty tables. The database lies in a fixed
// subfolder of the directory handed to the process.
TEST_F(InvokeTest, StatusOfAFreshDatabase) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(
      wk.Cmd("status"),
      R"({"ok":{"paired":false,"standalone":false,"venue_name":null,"register_name":null,)"
      R"("location_name":null,"last_pull":null,"counts":{"categories":0,"items":0,"customers":0,"staff":0},)"
      R"("db_path":)" +
          Escaped(dir_.path() + "/de.wenu.kasse/wenukasse.sqlite") +
          R"(,"pin_lock":false,"staff_name":null,"training":false}})");
}

TEST_F(InvokeTest, StatusOfAFilledDatabase) {
  sql::Db db = Open();
  // The flags compare the stored text exactly. '1' turns standalone and training on, while '1 '
  // with a trailing space leaves pin_lock off. The quotes in the venue name must come back escaped
  // in the answer.
  ASSERT_TRUE(
      db.Exec("INSERT INTO sync_meta VALUES ('standalone', '1'), ('venue_name', 'Café \"Süd\"'),"
              " ('register_name', 'Kasse 1'), ('pin_lock', '1 '), ('training_mode', '1'),"
              " ('current_staff', 'Anna');"
              "INSERT INTO categories (id, name) VALUES ('c1', 'A'), ('c2', 'B'), ('c3', 'C');"
              "INSERT INTO items (id, name) VALUES ('i1', 'x'), ('i2', 'y');"
              "INSERT INTO staff (id, name, pin_hash) VALUES ('s1', 'Anna', 'h');"));
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(
      wk.Cmd("status"),
      R"({"ok":{"paired":false,"standalone":true,"venue_name":"Café \"Süd\"","register_name":"Kasse 1",)"
      R"("location_name":null,"last_pull":null,"counts":{"categories":3,"items":2,"customers":0,"staff":1},)"
      R"("db_path":)" +
          Escaped(DbFile()) + R"(,"pin_lock":false,"staff_name":"Anna","training":true}})");
}

// The name is looked up and echoed exactly as sent, without trimming or case folding: "status "
// yields two spaces before "not found". An id comes back after the error with its JSON type kept,
// 7 as a number and "a" as a string. Without an id in the request, as in a line that is no JSON,
// the answer has no id key.
TEST_F(InvokeTest, NamesThatAreNoCommandAreRefused) {
  test::InvokeProcess wk(dir_.path());
  const struct {
    std::string line;
    std::string answer;
  } kCases[] = {
      {R"({"cmd":"Status"})", R"({"err":"Command Status not found"})"},
      {R"({"cmd":"status "})", R"({"err":"Command status  not found"})"},
      {R"({"cmd":"status\n"})", R"({"err":"Command status\n not found"})"},
      {R"({"cmd":"abcde","id":7})", R"({"err":"Command abcde not found","id":7})"},
      {R"({"cmd":""})", R"({"err":"Command  not found"})"},
      {R"({"cmd":"book_orders"})", R"({"err":"Command book_orders not found"})"},
      {R"({"cmd":"plugin:dialog|open"})", R"({"err":"Command plugin:dialog|open not found"})"},
      {R"(kein json)", R"({"err":"Nachricht ist kein JSON."})"},
      {"", R"({"err":"Nachricht ist kein JSON."})"},
      {"  \t ", R"({"err":"Nachricht ist kein JSON."})"},
      {"\r", R"({"err":"Nachricht ist kein JSON."})"},
      {R"([1,2])", R"({"err":"Nachricht ist kein JSON-Objekt."})"},
      {R"({"args":{},"id":"a"})", R"({"err":"Feld \"cmd\" fehlt.","id":"a"})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    // Call sends the line as it stands, which is what lets the broken and empty lines reach the
    // process. Cmd takes a command name and arguments instead.
    EXPECT_EQ(wk.Call(c.line), c.answer);
  }
  // The host goes on after every refusal.
  EXPECT_EQ(wk.Call(R"({"cmd":"print_queue_count","id":"z"})"), R"({"ok":0,"id":"z"})");
}

TEST_F(InvokeTest, ListPrintersIgnoresItsArguments) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("list_printers", R"({"stray":1})"), R"({"ok":[]})");
  // The arguments here are a bare string, not even an object. A command that reads no argument
  // must not refuse them.
  EXPECT_EQ(wk.Cmd("list_printers", R"("nonsense")"), R"({"ok":[]})");
}

// Categories sort by number and then by name with capitals first: both drinks categories have sort
// 1, and 'G' comes before 'g' in byte order. Items follow the same rule, so Bier precedes Saft at
// sort 1. A category without items is still listed.
TEST_F(InvokeTest, MenuIsOrderedBySortThenNameAndEscaped) {
  sql::Db db = Open();
  // Saft has the flag 0 and Bier 2, and both must come out as not available; the items with 1 are
  // available. The negative price must pass through unchanged. The line break and the control
  // character are real bytes here, while the expected answer holds their JSON escapes.
  ASSERT_TRUE(db.Exec(
      "INSERT INTO categories (id, name, sort) VALUES ('c-b', 'getränke', 1), ('c-a', 'Getränke', "
      "1),"
      " ('c-z', 'Zuerst', 0), ('c-e', 'Leer', 5);"
      "INSERT INTO items (id, category_id, name, price_cents, tax_rate, available, sort) VALUES"
      " ('i3', 'c-a', 'Wasser', 200, 7, 1, 2), ('i1', 'c-a', 'Saft \"frisch\"', 350, 19, 0, 1),"
      " ('i2', 'c-a', 'Bier\\dunkel', 400, 19, 2, 1), ('i4', 'c-z', 'Zeile\n\u0001', -50, 19, 1, "
      "0),"
      // Left out, as the master data leaves them out: a price, rate or flag that is a real
      // number would be listed cut off and could not be booked.
      " ('i5', 'c-a', 'Halb', 2.5, 19, 1, 3), ('i6', 'c-a', 'Satz', 100, 7.5, 1, 4),"
      " ('i7', 'c-a', 'Flagge', 100, 7, 0.5, 5);"
      "INSERT INTO option_groups (id, item_id, name) VALUES ('g1', 'i3', 'Größe');"));
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(
      wk.Cmd("menu"),
      R"({"ok":[{"id":"c-z","name":"Zuerst","items":[{"id":"i4","name":"Zeile\n\u0001","price_cents":-50,"tax_rate":19,"available":true,"has_options":false}]},)"
      R"({"id":"c-a","name":"Getränke","items":[)"
      R"({"id":"i2","name":"Bier\\dunkel","price_cents":400,"tax_rate":19,"available":false,"has_options":false},)"
      R"({"id":"i1","name":"Saft \"frisch\"","price_cents":350,"tax_rate":19,"available":false,"has_options":false},)"
      R"({"id":"i3","name":"Wasser","price_cents":200,"tax_rate":7,"available":true,"has_options":true}]},)"
      R"({"id":"c-b","name":"getränke","items":[]},{"id":"c-e","name":"Leer","items":[]}]})");
}

TEST_F(InvokeTest, StaffLogoutRecordsWhoLeft) {
  sql::Db db = Open();
  // Set before the process starts, so the first logout finds Anna on duty and the second finds
  // nobody. Both answer the same null.
  ASSERT_TRUE(db::MetaSet(db, "current_staff", "Anna"));
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("staff_logout"), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("staff_logout"), R"({"ok":null})");
  std::string audit = wk.Cmd("audit_list");
  // This check has to come before the next one. If no entry existed, find would return npos, npos
  // + 1 would wrap to 0, and the search for a second entry would pass without proving anything.
  EXPECT_NE(audit.find(R"("actor":"Anna","action":"abmeldung","details":"Anna"})"),
            std::string::npos)
      << audit;
  // Starts one character after the first hit, so npos means the second logout wrote no entry of
  // its own.
  EXPECT_EQ(audit.find("abmeldung", audit.find("abmeldung") + 1), std::string::npos) << audit;
  EXPECT_NE(wk.Cmd("status").find(R"("staff_name":null)"), std::string::npos);
}

TEST_F(InvokeTest, BackupAndRestoreThroughCommands) {
  test::InvokeProcess wk(dir_.path());
  // A missing key and an explicit null are two different refusals. Both name the argument and the
  // command.
  EXPECT_EQ(
      wk.Cmd("backup_db"),
      R"({"err":"invalid args `path` for command `backup_db`: command backup_db missing required key path"})");
  EXPECT_EQ(
      wk.Cmd("backup_db", R"({"path":null})"),
      R"({"err":"invalid args `path` for command `backup_db`: invalid type: null, expected a string"})");
  std::string path = dir_.File("s.wkb");
  EXPECT_EQ(wk.Cmd("backup_db", "{\"path\":" + Escaped(path) + "}"),
            "{\"ok\":" + Escaped("Sicherung gespeichert: " + path) + "}");
  // Restores the backup just made into the database the running process is using.
  EXPECT_EQ(wk.Cmd("restore_db", "{\"path\":" + Escaped(path) + "}"),
            R"({"ok":"Sicherung wiederhergestellt."})");
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the next command reads it.
  std::ofstream(dir_.File("t.txt")) << "hallo";
  EXPECT_EQ(wk.Cmd("restore_db", "{\"path\":" + Escaped(dir_.File("t.txt")) + "}"),
            R"({"err":"Das ist keine Wenu-Kasse-Sicherung."})");
}

// Each command closes its own connection; the log outlives it (the host keeps one
// connection open), and at a clean exit it goes into the database file and is removed.
TEST_F(InvokeTest, TheLogOutlivesEachCommandAndGoesIntoTheFileAtTheExit) {
  // SQLite names its write-ahead log after the database file with "-wal" appended.
  const std::string log = DbFile() + "-wal";
  test::InvokeProcess wk(dir_.path());
  ASSERT_EQ(wk.Cmd("set_printer", R"({"kind":"file","target":"bon.bin","openDrawerOnCash":true})"),
            R"({"ok":null})");
  // The command has already answered here, so its own connection no longer explains why the log is
  // still there.
  EXPECT_TRUE(std::filesystem::exists(log));
  // Finish must come before the checks below, because the log is folded into the database file
  // only when the process ends.
  EXPECT_EQ(wk.Finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(log));
  // The file alone, without any log beside it, holds the setting.
  const std::string alone = dir_.File("allein.sqlite");
  // Copied under another name, so no log could be picked up along with it. A value found in the
  // copy must be in the database file itself.
  std::filesystem::copy_file(DbFile(), alone);
  auto db = sql::Db::Open(alone, 0x1 /* READONLY */);
  ASSERT_TRUE(db);
  auto kind = sql::QueryOptText(*db, "SELECT value FROM sync_meta WHERE key = 'printer_kind'");
  // The result has two layers: this line catches a failed query, and the optional compared below
  // is empty when the key is missing.
  ASSERT_TRUE(kind) << kind.error();
  EXPECT_EQ(*kind, std::optional<std::string>("file"));
}

TEST_F(InvokeTest, ALiveDatabaseTheSchemaStepFailsOnIsRepairedByARestore) {
  test::InvokeProcess wk(dir_.path());
  std::string good = dir_.File("gut.wkb");
  // The backup must be taken while the database is still good, as it is the way back at the end.
  // The first six characters, {"ok":, are enough to tell success from an error.
  ASSERT_EQ(wk.Cmd("backup_db", "{\"path\":" + Escaped(good) + "}").substr(0, 6), R"({"ok":)");
  // A foreign `orders` table: refused as a backup, and, put in by hand, it breaks the
  // schema step of every command.
  std::string foreign = dir_.File("fremd.sqlite");
  {
    // The enclosing block destroys this connection before the process is asked to read the file.
    auto db = sql::Db::Open(foreign, 0x6);
    ASSERT_TRUE(db && db->Exec("CREATE TABLE orders (id INTEGER); CREATE TABLE sync_meta (k, v);"));
  }
  EXPECT_EQ(wk.Cmd("restore_db", "{\"path\":" + Escaped(foreign) + "}"),
            R"({"err":"Das ist keine Wenu-Kasse-Sicherung."})");
  // The refused restore must leave the live database as it was and the process able to answer.
  EXPECT_EQ(wk.Cmd("status").substr(0, 6), R"({"ok":)");
  {
    // Changes the live file while the process is running. The replaced orders table keeps its name
    // but has just one column, which the schema step cannot work with.
    auto db = sql::Db::Open(DbFile(), 0x6);
    ASSERT_TRUE(db && db->Exec("DROP TABLE orders; CREATE TABLE orders (id INTEGER);"));
  }
  std::string broken = wk.Cmd("status");
  const std::string migration = R"({"err":"Migration fehlgeschlagen: )";
  // Only the fixed beginning is compared; the cause that follows it is left open and printed if
  // the check fails.
  EXPECT_EQ(broken.substr(0, migration.size()), migration) << broken;
  // The restore has to work although other commands stop at the schema step, or the register could
  // never be brought back from within.
  EXPECT_EQ(wk.Cmd("restore_db", "{\"path\":" + Escaped(good) + "}"),
            R"({"ok":"Sicherung wiederhergestellt."})");
  EXPECT_EQ(wk.Cmd("status").substr(0, 6), R"({"ok":)");
  EXPECT_EQ(wk.Cmd("print_queue_count"), R"({"ok":0})");
}

// A database file that is no database at all: the register keeps running for the restore,
// which moves the damaged file and its log aside before the backup comes in.
TEST_F(InvokeTest, ADamagedDatabaseWaitsForARestoreAndIsKeptBesideIt) {
  const std::string good = dir_.File("gut.wkb");
  {
    // The first process lives in its own block and is finished inside it, so nothing holds the
    // database when the file is overwritten below.
    test::InvokeProcess wk(dir_.path());
    ASSERT_EQ(wk.Cmd("start_standalone", R"({"venueName":"Café Zeit"})").substr(0, 6), R"({"ok":)");
    ASSERT_EQ(wk.Cmd("backup_db", "{\"path\":" + Escaped(good) + "}").substr(0, 6), R"({"ok":)");
    ASSERT_EQ(wk.Finish(), 0);
  }
  const std::string db_file = DbFile();
  const std::string folder = db_file.substr(0, db_file.rfind('/'));
  // These bytes lack the header a SQLite file begins with, so the engine refuses the file as a
  // whole and does not just miss tables.
  const std::string garbage(8192, 'x');
  const std::string log = "die neuesten Buchungen";
  std::ofstream(db_file, std::ios::binary | std::ios::trunc) << garbage;
  std::ofstream(dir_.File("t.txt")) << "hallo";
  // A file that is missing or cannot be opened reads as an empty string, so the comparisons with
  // non-empty content also prove that the file exists.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Collected into a set because a directory iterator gives its entries in no particular order.
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      out.insert(e.path().filename());
    return out;
  };

  test::InvokeProcess wk(dir_.path());
  const std::string damaged = wk.Cmd("status");
  // rfind with position 0 matches at the very start only, which makes it a prefix test.
  EXPECT_EQ(damaged.rfind(R"({"err":")", 0), 0u) << damaged;
  EXPECT_NE(damaged.find("Datenbank beschädigt — bitte eine Sicherung wiederherstellen (file is "
                         "not a database)"),
            std::string::npos)
      << damaged;
  const std::pair<const char*, const char*> kOthers[] = {
      {"menu", "{}"},
      {"backup_db", "{\"path\":\"/tmp/nie.wkb\"}"},
      {"book_order", R"({"lines":[],"payment":"bar"})"},
      {"print_queue_count", "{}"},
  };
  // Each of these must give the identical text that status gave, including the commands that would
  // write.
  for (const auto& [cmd, args] : kOthers) EXPECT_EQ(wk.Cmd(cmd, args), damaged) << cmd;
  // A log beside the damaged file (the engine's own start removes one it cannot use).
  std::ofstream(db_file + "-wal", std::ios::binary) << log;
  // The command name is checked before the database, so an unknown name keeps its own answer even
  // now.
  EXPECT_EQ(wk.Cmd("no_such_command"), R"({"err":"Command no_such_command not found"})");

  // A file that is no backup: refused, and the damaged files are where they were.
  EXPECT_EQ(wk.Cmd("restore_db", "{\"path\":" + Escaped(dir_.File("t.txt")) + "}"),
            R"({"err":"Das ist keine Wenu-Kasse-Sicherung."})");
  EXPECT_EQ(read(db_file), garbage);
  EXPECT_EQ(read(db_file + "-wal"), log);
  // The exact set of names shows that the refused restore left no half-moved or temporary file in
  // the folder.
  EXPECT_EQ(names(), (std::set<std::string>{"wenukasse.sqlite", "wenukasse.sqlite-wal"}));
  EXPECT_EQ(wk.Cmd("status"), damaged);

  EXPECT_EQ(wk.Cmd("restore_db", "{\"path\":" + Escaped(good) + "}"),
            R"({"ok":"Sicherung wiederhergestellt."})");
  const std::string status = wk.Cmd("status");
  // The name was set in the first process, so it can only have come back through the backup.
  EXPECT_NE(status.find(R"("venue_name":"Café Zeit")"), std::string::npos) << status;
  EXPECT_EQ(wk.Cmd("print_queue_count"), R"({"ok":0})");
  // Kept beside the new file under a name that says what it is, the log with it.
  std::string aside;
  // The log kept aside matches the prefix too. Skipping names that end in "-wal" leaves the
  // damaged database itself.
  for (const auto& name : names())
    if (name.starts_with("wenukasse.sqlite.beschaedigt-") && !name.ends_with("-wal")) aside = name;
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(read(folder + "/" + aside), garbage);
  // The log carries the new name of its database plus "-wal", so the two still belong together
  // after the move.
  EXPECT_EQ(read(folder + "/" + aside + "-wal"), log);
  EXPECT_EQ(wk.Finish(), 0);

  // The next start is a plain one.
  test::InvokeProcess next(dir_.path());
  EXPECT_EQ(next.Cmd("status").substr(0, 6), R"({"ok":)");
}

// The directory handed to the process is a plain file, so no database folder can be made below it.
// No command is sent: the process has to end by itself with this code.
TEST_F(InvokeTest, FailedStartEndsWithCode101) {
  std::string blocker = dir_.File("datei");
  std::ofstream(blocker) << "x";
  test::InvokeProcess wk(blocker);
  EXPECT_EQ(wk.Finish(), 101);
}

}  // namespace
}  // namespace wk
