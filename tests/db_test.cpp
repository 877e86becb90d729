/*
 * Runs the SQLite store against real files in a temporary folder: first opening, schema creation
 * and migration, then the text settings kept in sync_meta. Opening a connection creates no tables;
 * the schema comes from a separate step, which Open() and OpenWithSchema include and OpenDb and
 * OpenDbAt leave out. Migration tests begin with MakeOldDatabase, which writes an early layout to
 * a path, and then open that path so that the missing parts are added. Names, Columns and Schema
 * turn what SQLite reports about itself into plain values that can be compared. The settings tests
 * write raw text with MetaSet or remove it with MetaDel, then read it back through the typed
 * readers.
 */
#include "store/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "menu/master.h"
#include "store/schema.h"
#include "store/settings.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

using test::RegisterTest;

// Collects the first column of every row as text. The loop condition stays true once the statement
// is prepared, so the break ends it, on the end of the rows or on a failed step. A query that
// cannot be prepared fails the test and gives an empty list.
std::vector<std::string> Names(sql::Db& db, const std::string& query) {
  std::vector<std::string> out;
  auto stmt = sql::Stmt::Prepare(db, query);
  EXPECT_TRUE(stmt) << stmt.error();
  while (stmt) {
    auto row = stmt->Step();
    if (!row || !*row) break;
    out.push_back(stmt->Text(0));
  }
  return out;
}

// Ordering by cid gives the columns in table order, and ALTER TABLE appends, so added columns show
// up last. A table that does not exist gives an empty list, not an error.
std::vector<std::string> Columns(sql::Db& db, const std::string& table) {
  return Names(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

// Text of the whole schema, for comparing two moments of one database. The indexes SQLite makes
// itself for UNIQUE or PRIMARY KEY have a NULL sql, and NULL joined with || would turn the entire
// line into NULL, hence the coalesce. Sorting by name keeps the text independent of creation
// order.
std::string Schema(sql::Db& db) {
  std::string all;
  for (auto& s :
       Names(db, "SELECT type || name || coalesce(sql, '') FROM sqlite_master ORDER BY name"))
    all += s + "\n";
  return all;
}

class DbTest : public RegisterTest {};

TEST_F(DbTest, FreshFolderGetsWalDatabaseWithEveryTableAndIndex) {
  // The data folder is several levels down and does not exist yet.
  setenv("XDG_DATA_HOME", (dir_.path() + "/a/b").c_str(), 1);
  // The environment variable has to be set before this call, because the data folder is derived
  // from it.
  sql::Db db = Open();
  EXPECT_EQ(DbFile(), dir_.path() + "/a/b/de.wenu.kasse/wenukasse.sqlite");
  // The name filter leaves out SQLite's own tables, such as sqlite_sequence. The totals here and
  // below are exact, so adding a table or an index means changing them too.
  EXPECT_EQ(
      Names(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
          .size(),
      33u);
  EXPECT_EQ(
      Names(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'")
          .size(),
      24u);
  // Totals alone would not show a wrong name, so each listed object is also looked up by itself
  // and must be found exactly once.
  for (auto object : db::kSchemaObjects)
    EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = '" +
                                     std::string(object) + "'"),
              1)
        << object;

  // Any later connection sees WAL; durability is set on every connection.
  auto other = db::OpenDb(app_);
  ASSERT_TRUE(other);
  EXPECT_EQ(Names(*other, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(*sql::QueryInt(*other, "PRAGMA synchronous"), 2);  // FULL
  EXPECT_EQ(*sql::QueryInt(*other, "PRAGMA foreign_keys"), 1);
}

TEST_F(DbTest, SchemaListNamesExactlyWhatTheScriptsCreate) {
  // The up-to-date check trusts this list: an object missing from it would never be
  // created in an older database.
  sql::Db db = Open();
  // Both sides become sets, so the comparison below ignores order and catches a name missing on
  // either side.
  std::set<std::string> created;
  for (auto& name : Names(db,
                          "SELECT name FROM sqlite_master WHERE type IN ('table', 'index') "
                          "AND name NOT LIKE 'sqlite_%' ORDER BY name"))
    created.insert(name);
  std::set<std::string> listed(std::begin(db::kSchemaObjects), std::end(db::kSchemaObjects));
  // A set swallows duplicates: if a name stood in the list twice, the set would be one smaller
  // than the array.
  EXPECT_EQ(listed.size(), std::size(db::kSchemaObjects)) << "the list names an object twice";
  EXPECT_EQ(created, listed);
  // Each migration must name a column that a finished database really has. A misspelled table
  // gives no columns at all, so the search fails for that as well.
  for (const auto& m : db::kMigrations) {
    auto cols = Columns(db, std::string(m.table));
    EXPECT_NE(std::find(cols.begin(), cols.end(), m.column), cols.end())
        << m.table << "." << m.column;
  }
}

TEST_F(DbTest, OpeningAloneCreatesNoTables) {
  // OpenDb is called directly here, without the schema step, so even SQLite's own catalogue has to
  // be empty.
  auto db = db::OpenDb(app_);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(*sql::QueryInt(*db, "SELECT COUNT(*) FROM sqlite_master"), 0);
}

TEST_F(DbTest, FolderThatCannotBeCreatedIsReported) {
  // A regular file stands where the data folder should be. Creating a folder beneath a file fails
  // for every user, whereas missing permissions would not stop root.
  std::string blocker = dir_.File("blocker");
  FILE* f = fopen(blocker.c_str(), "w");
  fclose(f);
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  auto db = db::OpenDb(app_);
  ASSERT_FALSE(db);
  // rfind with start position 0 matches at the beginning or not at all, so this tests for a
  // prefix. The system's reason after it is left open.
  EXPECT_EQ(db.error().rfind("Ordner nicht anlegbar: ", 0), 0u) << db.error();
}

// The oldest layout: the tables as first created, before any later column, and
// without the tables that came later still.
void MakeOldDatabase(const std::string& path) {
  // Opened without the schema step, so that the script below runs on its own and no migration adds
  // later columns.
  auto db = db::OpenDbAt(path);
  // A failed ASSERT leaves this helper but not the test that called it, which then goes on with an
  // incomplete database.
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE(db->Exec(db::kSchemaScript));
  ASSERT_TRUE(
      db->Exec("DROP TABLE suppliers; DROP TABLE table_layout; DROP INDEX idx_shifts_pending; DROP "
               "INDEX idx_cm_pending;"));
  // Rows whose values are checked again after the migration: one order of 450 cents, three recipe
  // lines and one item without a station.
  ASSERT_TRUE(
      db->Exec("INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents) "
               "VALUES ('o1', 'KASSE-1', '2026-01-02T10:00:00Z', 450);"
               "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES "
               "('i1', 'g1', 1), ('i1', 'g2', 2), ('i2', 'g1', 3);"
               "INSERT INTO items (id, name, price_cents) VALUES ('i1', 'Kaffee', 250);"));
}

// The old layout is written to the register's own path, so the Open() that follows finds an
// existing file and has to upgrade it in place.
TEST_F(DbTest, OldDatabaseIsBroughtUpToDateAndKeepsItsData) {
  MakeOldDatabase(DbFile());
  sql::Db db = Open();

  // The full list in order is compared, which pins both the set of added columns and the sequence
  // in which they are appended.
  EXPECT_EQ(
      Columns(db, "orders"),
      (std::vector<std::string>{"client_uuid", "receipt_no", "sold_at", "total_cents", "item_count",
                                "payment_method", "dine_in", "table_label", "status", "synced",
                                "discount_cents", "tip_cents", "storno_of", "cash_given_cents",
                                "shift_uuid", "training", "staff_name", "customer_id"}));
  // Here the last two columns are enough, since added ones end up at the back.
  auto items = Columns(db, "items");
  EXPECT_EQ(std::vector<std::string>(items.end() - 2, items.end()),
            (std::vector<std::string>{"station", "made_here"}));
  EXPECT_EQ(Columns(db, "recipe_items"),
            (std::vector<std::string>{"id", "item_id", "ingredient_id", "amount", "dirty",
                                      "updated_at"}));
  EXPECT_EQ(
      *sql::QueryInt(
          db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('suppliers', 'table_layout')"),
      2);
  // The indexes on later columns come after the columns themselves.
  EXPECT_EQ(
      *sql::QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_orders_storno_of'"),
      1);
  EXPECT_EQ(
      *sql::QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_orders_shift'"), 1);
  // An older database gets the indexes behind the upload count of every reload.
  EXPECT_EQ(*sql::QueryInt(db,
                           "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                           "('idx_shifts_pending', 'idx_cm_pending')"),
            2);

  EXPECT_EQ(*sql::QueryInt(db, "SELECT total_cents FROM orders WHERE client_uuid = 'o1'"), 450);
  // One sum covers both added columns: a NULL in either would make the result NULL, so 0 needs a
  // filled-in default for the existing row.
  EXPECT_EQ(*sql::QueryInt(db, "SELECT discount_cents + training FROM orders"), 0);
  // The item was inserted before the column existed, so its value comes from the column's default.
  EXPECT_EQ(Names(db, "SELECT station FROM items"), std::vector<std::string>{"kueche"});
  // Recipe lines from before the two-way sync are marked once for the next push.
  EXPECT_EQ(*sql::QueryInt(
                db, "SELECT COUNT(*) FROM recipe_items WHERE dirty = 1 AND updated_at IS NULL"),
            3);

  // The dirty marks are cleared as a push would do, then the schema step runs a second time. It
  // must change nothing: the same schema text, and no recipe line marked again, or each start
  // would push all of them anew.
  ASSERT_TRUE(db.Exec("UPDATE recipe_items SET dirty = 0"));
  std::string before = Schema(db);
  ASSERT_TRUE(db::InitDb(db));
  EXPECT_EQ(Schema(db), before);
  EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM recipe_items WHERE dirty = 1"), 0);
}

// All tables are present here, so a check that looked for tables alone would call this database
// complete.
TEST_F(DbTest, OneMissingColumnOrIndexIsNoticed) {
  {
    // The inner scope closes this connection before the database is opened again.
    sql::Db db = Open();
    ASSERT_TRUE(db.Exec("ALTER TABLE orders DROP COLUMN customer_id; DROP INDEX idx_gji_job;"));
  }
  sql::Db db = Open();
  // customer_id was the last column before it was dropped, and adding it again puts it back at the
  // end.
  EXPECT_EQ(Columns(db, "orders").back(), "customer_id");
  EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_gji_job'"), 1);
}

// The two ways to a current database must agree in column names and order. Columns returns no
// types or defaults, so those are not compared.
TEST_F(DbTest, FreshAndMigratedDatabasesEndWithTheSameColumns) {
  sql::Db fresh = Open();
  std::string old_path = dir_.File("old.sqlite");
  MakeOldDatabase(old_path);
  auto old = db::OpenWithSchema(old_path);
  ASSERT_TRUE(old) << old.error();
  for (const char* table : {"orders", "items", "order_items", "guest_jobs", "kds_tickets",
                            "kds_ticket_items", "tab_items", "ingredients", "recipe_items"})
    EXPECT_EQ(Columns(fresh, table), Columns(*old, table)) << table;
}

TEST_F(DbTest, ExistingColumnWithOtherDeclarationIsLeftAlone) {
  sql::Db db = Open();
  // The column exists as INTEGER and TEXT is asked for. The call succeeds because the name
  // decides, and the declared type stays INTEGER.
  ASSERT_TRUE(db::AddColumnIfMissing(db, "orders", "tip_cents", "TEXT"));
  EXPECT_EQ(Names(db, "SELECT type FROM pragma_table_info('orders') WHERE name = 'tip_cents'"),
            std::vector<std::string>{"INTEGER"});
  auto bad = db::AddColumnIfMissing(db, "nope", "x", "TEXT");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("Spalte nope.x nicht anlegbar: ", 0), 0u) << bad.error();
}

// Four connections in four threads upgrade the same file at the same time, and none of them may
// report an error.
TEST_F(DbTest, ConnectionsMigratingAnOldDatabaseAtOnceBothSucceed) {
  for (int round = 0; round < 5; ++round) {
    std::string path = dir_.File("race" + std::to_string(round) + ".sqlite");
    // Each round needs a new old file, since after one round the database is up to date and
    // nothing is left to race for.
    MakeOldDatabase(path);
    // Sized before the threads start and never resized. Each thread writes to its own element, so
    // no lock is needed.
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // t is captured by value because the loop changes it while the threads run. Everything else
      // is captured by reference, which holds because all threads are joined before the round
      // ends.
      threads.emplace_back([&, t] {
        auto db = db::OpenDbAt(path);
        if (!db) {
          errors[t] = db.error();
          return;
        }
        if (Status s = db::InitDb(*db); !s) errors[t] = s.error();
      });
    }
    for (auto& th : threads) th.join();
    for (auto& e : errors) EXPECT_EQ(e, "");
  }
}

TEST_F(DbTest, SecondWriterWaitsForTheFirst) {
  sql::Db a = Open();
  sql::Db b = Open();
  // BEGIN IMMEDIATE takes the write lock at once, so b cannot write until a commits.
  ASSERT_TRUE(a.Exec("BEGIN IMMEDIATE; INSERT INTO sync_meta VALUES ('k', 'a');"));
  // The commit comes from another thread because this one is held up in MetaSet below. About 300
  // ms pass before b can get the lock, so an attempt that gave up at once would fail.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)a.Exec("COMMIT");
  });
  Status s = db::MetaSet(b, "k", "b");
  // Joined before the checks, since destroying a running thread object ends the process.
  release.join();
  EXPECT_TRUE(s) << s.error();
  // b wrote after a had committed, so its value replaces the 'a' stored under the same key.
  EXPECT_EQ(db::MetaGet(b, "k"), "b");
}

class SettingsStoreTest : public RegisterTest {};

TEST_F(SettingsStoreTest, ValuesAreStoredReplacedAndDeleted) {
  sql::Db db = Open();
  EXPECT_EQ(db::MetaGet(db, "venue_name"), std::nullopt);
  ASSERT_TRUE(db::MetaSet(db, "venue_name", "Café Süd"));
  ASSERT_TRUE(db::MetaSet(db, "venue_name", "Bar Nord"));
  EXPECT_EQ(db::MetaGet(db, "venue_name"), "Bar Nord");
  // The second MetaSet replaced the value in place; one row is left, not two.
  EXPECT_EQ(*sql::QueryInt(db, "SELECT COUNT(*) FROM sync_meta WHERE key = 'venue_name'"), 1);
  ASSERT_TRUE(db::MetaSet(db, "biz_tax_id", ""));
  EXPECT_EQ(db::MetaGet(db, "biz_tax_id"), "");  // empty text is a value, not none
  ASSERT_TRUE(db::MetaDel(db, "venue_name"));
  ASSERT_TRUE(db::MetaDel(db, "venue_name"));  // deleting what is not there is fine
  EXPECT_EQ(db::MetaGet(db, "venue_name"), std::nullopt);
}

// The strict read tells a failed read from no value; the lenient one reads both as none.
TEST_F(SettingsStoreTest, TheStrictReadTellsAFailedReadFromNoValue) {
  // fails applies to the strict read. value serves both reads, because the failing cases hold no
  // value and that is what the lenient read returns for them.
  const struct {
    const char* name;
    const char* setup;
    bool fails;
    std::optional<std::string> value;
  } kCases[] = {
      {"no row", "", false, std::nullopt},
      {"a text", "INSERT INTO sync_meta VALUES ('k', 'v')", false, "v"},
      {"an empty text", "INSERT INTO sync_meta VALUES ('k', '')", false, ""},
      {"a value that is not text", "INSERT INTO sync_meta VALUES ('k', X'00')", true, {}},
      {"no table (last)", "DROP TABLE sync_meta", true, {}},
  };
  sql::Db db = Open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row of the previous case is deleted first. Once the last case has dropped the table this
    // DELETE would fail too, so no case can follow it.
    ASSERT_TRUE(db.Exec(std::string("DELETE FROM sync_meta WHERE key = 'k';") + c.setup));
    auto read = db::MetaRead(db, "k");
    ASSERT_EQ(!read, c.fails);
    if (read) {
      EXPECT_EQ(*read, c.value);
    }
    EXPECT_EQ(db::MetaGet(db, "k"), c.value);
  }
}

// A flag that is on by default is turned off by exactly "0", the others are turned on by exactly
// "1". Any other text counts as not set: "1 " with its trailing blank leaves pay_cash on and
// kds_enabled off.
TEST_F(SettingsStoreTest, FlagRules) {
  const struct {
    std::optional<std::string> stored;
    bool default_on;  // pay_cash, pay_card, printer_drawer
    bool on;          // every other flag
  } kCases[] = {
      {std::nullopt, true, false}, {"1", true, true},      {"0", false, false},
      {"", true, false},           {"false", true, false}, {"true", true, false},
      {"1 ", true, false},         {" 1", true, false},    {"10", true, false},
  };
  sql::Db db = Open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored.value_or("<missing>"));
    for (const char* key : {"pay_cash", "kds_enabled"}) {
      if (c.stored) {
        ASSERT_TRUE(db::MetaSet(db, key, *c.stored));
      } else {
        // The key may still hold the value of an earlier case, so "missing" has to be produced by
        // deleting it.
        ASSERT_TRUE(db::MetaDel(db, key));
      }
    }
    EXPECT_EQ(db::ReadFlag(db, meta::kPayCash), c.default_on);
    EXPECT_EQ(db::ReadFlag(db, meta::kKdsEnabled), c.on);
  }
}

// Nothing is written here, so a new database shows each flag's own default.
TEST_F(SettingsStoreTest, OnlyPaymentMethodsAndTheDrawerAreOnWhenNeverSet) {
  const struct {
    meta::Flag flag;
    bool on_when_missing;
  } kCases[] = {
      {meta::kPayCash, true},     {meta::kPayCard, true},       {meta::kPrinterDrawer, true},
      {meta::kKdsEnabled, false}, {meta::kTrainingMode, false}, {meta::kLoyaltyEnabled, false},
      {meta::kPinLock, false},    {meta::kStandalone, false},
  };
  sql::Db db = Open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.flag.name));
    EXPECT_EQ(db::ReadFlag(db, c.flag), c.on_when_missing);
  }
}

// Numbers are limited to 0 through 200, so "250" gives 200 and "-3" gives 0. Text that is not
// entirely a number gives 0, and so does one too large for 64 bits: the twenty nines are not cut
// down to 200.
TEST_F(SettingsStoreTest, TableCountIsClamped) {
  const struct {
    std::optional<std::string> stored;
    int64_t count;
  } kCases[] = {{std::nullopt, 0}, {"12", 12},   {"500", 200},   {"200", 200},
                {"-3", 0},         {"abc", 0},   {"", 0},        {" 5", 0},
                {"7x", 0},         {"+7", 7},    {"+12", 12},    {"7.0", 0},
                {"5 ", 0},         {"250", 200}, {"-999999", 0}, {"99999999999999999999", 0},
                {"+", 0},          {"1e2", 0}};
  sql::Db db = Open();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored.value_or("<missing>"));
    if (c.stored) {
      ASSERT_TRUE(db::MetaSet(db, "table_count", *c.stored));
    } else {
      ASSERT_TRUE(db::MetaDel(db, "table_count"));
    }
    EXPECT_EQ(master::ReadTableCount(db), c.count);
  }
}

// Every number setting reads by the counters' rule, "+" included; the parse itself is
// tested with the text helpers.
TEST_F(SettingsStoreTest, NumberSettingsReadByTheCounterRule) {
  const struct {
    std::optional<std::string> stored;
    std::optional<int64_t> value;
  } kCases[] = {{std::nullopt, std::nullopt},
                {"41", 41},
                {"+41", 41},
                {"-2", -2},
                {"", std::nullopt},
                {"4 1", std::nullopt},
                {"0x10", std::nullopt},
                {"1e2", std::nullopt}};
  sql::Db db = Open();
  // One table of cases runs for all four keys. "-2" comes back as -2 even for the table count,
  // because ReadNumber does not limit the value as ReadTableCount does.
  for (meta::Number key :
       {meta::kReceiptCounter, meta::kTrainingCounter, meta::kZCounter, meta::kTableCount}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(key.name) + " = " + c.stored.value_or("<missing>"));
      if (c.stored) {
        ASSERT_TRUE(db::MetaSet(db, key, *c.stored));
      } else {
        ASSERT_TRUE(db::MetaDel(db, key));
      }
      EXPECT_EQ(db::ReadNumber(db, key), c.value);
    }
  }
}

TEST_F(SettingsStoreTest, WriteFailureIsReportedWithPrefix) {
  sql::Db db = Open();
  // Without the table each write has to fail, which brings out the separate prefixes for setting
  // and deleting.
  ASSERT_TRUE(db.Exec("DROP TABLE sync_meta"));
  auto s = db::MetaSet(db, "k", "v");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().rfind("meta_set fehlgeschlagen: ", 0), 0u);
  auto d = db::MetaDel(db, "k");
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().rfind("meta_del fehlgeschlagen: ", 0), 0u);
  EXPECT_EQ(db::MetaGet(db, "k"), std::nullopt);  // reads never fail
}

}  // namespace
}  // namespace wk
