/*
 * Drives the SQLite wrapper against real files in a temporary directory and pins down how failures
 * come back to the caller. The row tests share a small table and prepare a new statement per read,
 * so that one helper's stepping cannot influence the next. The fault-text test builds one filled
 * file, closes it, and then reopens or copies it in states that make the engine refuse, comparing
 * the full message. The last test writes through a second connection from inside the callback of
 * the checked copy, which shows when the lock is taken.
 */
#include "store/sql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace wk {
namespace {

// A database whose list query reads two rows and then fails on the third: abs() of the
// smallest 64-bit integer overflows while stepping.
class RowLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = sql::Db::Open(dir_.File("t.sqlite"), 0x6 /* READWRITE | CREATE */);
    ASSERT_TRUE(db) << db.error();
    db_ = std::move(*db);
    ASSERT_TRUE(
        db_.Exec("CREATE TABLE t (v INTEGER); "
                 "INSERT INTO t VALUES (1), (2), (-9223372036854775808), (4);"));
  }
  // Preparing succeeds because abs() runs while stepping; ordering by rowid keeps insertion order,
  // so 1 and 2 come out before the failure.
  sql::Stmt FailingOnThirdRow() {
    auto st = sql::Query(db_, "SELECT abs(v) FROM t ORDER BY rowid");
    EXPECT_TRUE(st) << st.error();
    return std::move(*st);
  }
  static std::optional<int64_t> ReadInt(const sql::Stmt& s) { return s.Int(0); }

  // Declared before db_, because members are destroyed in reverse order and the database has to
  // close before its directory object goes.
  test::TempDir dir_;
  sql::Db db_;
};

TEST_F(RowLoopTest, ASteppingErrorInTheMiddleFailsEveryListRead) {
  {
    auto st = FailingOnThirdRow();
    auto all = sql::AllRows(st, "unlesbar", ReadInt);
    ASSERT_FALSE(all);
    EXPECT_NE(all.error().find("overflow"), std::string::npos) << all.error();
  }
  {
    auto st = FailingOnThirdRow();
    // Leniency covers rows the reader rejects; a failed step still fails the list, since a
    // shortened result would look complete.
    auto readable = sql::ReadableRows(st, ReadInt);
    ASSERT_FALSE(readable);
    EXPECT_NE(readable.error().find("overflow"), std::string::npos) << readable.error();
  }
  {
    auto st = FailingOnThirdRow();
    int seen = 0;
    Status s = sql::EachRow(st, [&](const sql::Stmt&) { ++seen; });
    EXPECT_FALSE(s);
    // The callback has run for 1 and 2 by the time the third step fails, so a caller has to
    // discard what it gathered.
    EXPECT_EQ(seen, 2);
  }
}

TEST_F(RowLoopTest, UnreadableRowsFailTheStrictReadAndAreLeftOutOfTheLenientOne) {
  ASSERT_TRUE(db_.Exec("DELETE FROM t; INSERT INTO t VALUES (1), (NULL), (3);"));
  auto read = [](const sql::Stmt& s) -> std::optional<int64_t> {
    // SQLite converts NULL to 0 when asked for an integer, so without the type check the empty row
    // would pass as a real zero.
    if (!s.IsInt(0)) return std::nullopt;
    return s.Int(0);
  };
  auto strict = sql::Query(db_, "SELECT v FROM t ORDER BY rowid");
  ASSERT_TRUE(strict);
  auto all = sql::AllRows(*strict, "eine Zeile ist nicht lesbar", read);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "eine Zeile ist nicht lesbar");

  auto lenient = sql::Query(db_, "SELECT v FROM t ORDER BY rowid");
  ASSERT_TRUE(lenient);
  auto some = sql::ReadableRows(*lenient, read);
  ASSERT_TRUE(some) << some.error();
  EXPECT_EQ(*some, (std::vector<int64_t>{1, 3}));
}

// No row and a wrong type both fail QueryInt. QueryOptText succeeds with an empty value for no row
// and for NULL, and fails for the integer 5.
TEST_F(RowLoopTest, SingleValueReadsTellNoRowFromAWrongType) {
  EXPECT_EQ(*sql::QueryInt(db_, "SELECT v FROM t WHERE v = ?1", 2), 2);
  EXPECT_FALSE(sql::QueryInt(db_, "SELECT v FROM t WHERE v = ?1", 99));
  EXPECT_FALSE(sql::QueryInt(db_, "SELECT 'x'"));
  EXPECT_EQ(*sql::QueryOptText(db_, "SELECT ?1", "a"), std::optional<std::string>("a"));
  EXPECT_EQ(*sql::QueryOptText(db_, "SELECT v FROM t WHERE v = 99"), std::nullopt);
  EXPECT_EQ(*sql::QueryOptText(db_, "SELECT NULL"), std::nullopt);
  EXPECT_FALSE(sql::QueryOptText(db_, "SELECT 5"));
  auto changed = sql::Write(db_, "UPDATE t SET v = v + ?1 WHERE v > ?2", 10, 1);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, 2);  // 2 and 4; the overflowing row is below 1
}

// Faults the owner can act on reach them in German, with the engine's text kept.
TEST(SqlFaultTextTest, FullReadOnlyBusyAndDamagedDatabasesAreToldInGerman) {
  test::TempDir dir;
  const std::string path = dir.File("k.sqlite");
  {
    auto db = sql::Db::Open(path, 0x6);
    ASSERT_TRUE(db);
    // 400 rows of 300 characters make about 120,000 bytes, some 30 pages of 4096. Later blocks
    // need that bulk: copying t into u must ask for new pages, and the eleventh page must belong
    // to t.
    ASSERT_TRUE(
        db->Exec("CREATE TABLE t (v TEXT); CREATE TABLE u (v TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                 "WHERE i < 400) INSERT INTO t SELECT printf('%0300d', i) FROM n;"));
  }
  const std::string full = "Speicher voll — bitte Platz schaffen (database or disk is full)";
  const std::string read_only =
      "Datenbank ist schreibgeschützt (attempt to write a readonly database)";
  const std::string damaged =
      "Datenbank beschädigt — bitte eine Sicherung wiederherstellen (database disk image is "
      "malformed)";
  const std::string no_db =
      "Datenbank beschädigt — bitte eine Sicherung wiederherstellen (file is not a database)";

  {  // a disk that is full: the database may not grow
    auto db = sql::Db::Open(path, 0x6);
    ASSERT_TRUE(db);
    auto pages = sql::QueryInt(*db, "PRAGMA page_count");
    ASSERT_TRUE(pages);
    ASSERT_TRUE(db->Exec("PRAGMA max_page_count = " + std::to_string(*pages)));
    Status batch = db->Exec("INSERT INTO u SELECT v FROM t");
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error(), full);
    Status one = sql::Run(*db, "INSERT INTO u SELECT v FROM t");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error(), full);
  }
  {  // a read-only database
    auto db = sql::Db::Open(path, 0x1 /* READONLY */);
    ASSERT_TRUE(db);
    Status s = sql::Run(*db, "INSERT INTO u VALUES (?1)", "x");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), read_only);
  }
  {  // another connection holds the write lock; a table a running read still uses
    auto holder = sql::Db::Open(path, 0x6);
    auto db = sql::Db::Open(path, 0x6);
    ASSERT_TRUE(holder && db);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would hold nothing until the first
    // write.
    ASSERT_TRUE(holder->Exec("BEGIN IMMEDIATE"));
    const std::string busy =
        "Kasse beschäftigt — bitte gleich noch einmal versuchen (database is locked)";
    Status batch = db->Exec("INSERT INTO u VALUES ('x')");
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error(), busy);
    Status one = sql::Run(*db, "INSERT INTO u VALUES (?1)", "x");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error(), busy);
    ASSERT_TRUE(holder->Exec("ROLLBACK"));

    // One step leaves the read of t unfinished, and SQLite refuses to drop a table, even u, while
    // a statement on the same connection is still reading.
    auto reading = sql::Stmt::Prepare(*db, "SELECT v FROM t");
    ASSERT_TRUE(reading);
    auto row = reading->Step();
    ASSERT_TRUE(row && *row);
    Status drop = db->Exec("DROP TABLE u");
    ASSERT_FALSE(drop);
    EXPECT_EQ(drop.error(),
              "Kasse beschäftigt — bitte gleich noch einmal versuchen (database table is "
              "locked)");
  }
  // A damaged page in the middle of the table, and a file that is no database at all.
  const std::string broken = dir.File("kaputt.sqlite");
  std::filesystem::copy_file(path, broken);
  {
    // Opening for reading and writing keeps the existing bytes; output alone would truncate the
    // file.
    std::fstream f(broken, std::ios::in | std::ios::out | std::ios::binary);
    // Offset 40968 skips ten pages and the first 8 bytes of the eleventh; the 4088 bytes written
    // end exactly at the page's end, so the schema on page one stays readable.
    f.seekp(4096 * 10 + 8);
    f << std::string(4096 - 8, '\x55');
  }
  {
    auto db = sql::Db::Open(broken, 0x6);
    ASSERT_TRUE(db);
    auto n = sql::QueryInt(*db, "SELECT COUNT(*) FROM t WHERE v LIKE '%9%'");
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), damaged);
  }
  const std::string text = dir.File("notiz.sqlite");
  std::ofstream(text) << std::string(8192, 'x');
  {
    // SQLite does not read the header on opening, so the fault appears with the first statement.
    auto db = sql::Db::Open(text, 0x6);
    ASSERT_TRUE(db);
    auto n = sql::QueryInt(*db, "SELECT COUNT(*) FROM sqlite_master");
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), no_db);
    Status s = db->Exec("SELECT 1 FROM sqlite_master");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), no_db);
  }
  // Every other fault keeps the engine's text alone.
  auto db = sql::Db::Open(path, 0x6);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Exec("SELECT nix FROM t").error(), "no such column: nix");
}

// The checked copy holds the target's write lock before its question and copies only
// after a yes: a writer in between cannot slip in, and a no leaves the target as it was.
TEST(CheckedCopyTest, TheTargetIsLockedBeforeTheQuestionAndUnchangedAfterANo) {
  test::TempDir dir;
  auto open = [&](const std::string& name) {
    auto db = sql::Db::Open(dir.File(name), 0x6);
    EXPECT_TRUE(db && db->Exec("PRAGMA journal_mode = WAL"));
    return db ? std::move(*db) : sql::Db();
  };
  sql::Db from = open("von.sqlite");
  ASSERT_TRUE(from.Exec("CREATE TABLE t (v); INSERT INTO t VALUES ('neu')"));
  sql::Db to = open("nach.sqlite");
  ASSERT_TRUE(to.Exec("CREATE TABLE t (v); INSERT INTO t VALUES ('alt')"));
  sql::Db other = open("nach.sqlite");

  // The no comes first because a yes replaces 'alt' and would leave nothing to compare.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    // Stays empty if the question is not asked, so the comparison below also proves the call.
    std::optional<std::string> writer;
    auto out = sql::CopyDatabaseChecked(from, to, 10000, [&]() -> Status {
      Status s = other.Exec("INSERT INTO t VALUES ('dazwischen')");
      writer = s ? "ok" : s.error();
      if (!yes) return Fail("nein");
      return Ok();
    });
    ASSERT_TRUE(out.started);
    EXPECT_FALSE(out.error) << *out.error;
    EXPECT_EQ(writer,
              "Kasse beschäftigt — bitte gleich noch einmal versuchen (database is locked)");
    EXPECT_EQ(out.refused, yes ? std::nullopt : std::optional<std::string>("nein"));
    EXPECT_EQ(*sql::QueryOptText(other, "SELECT group_concat(v) FROM t"), yes ? "neu" : "alt");
  }
}

}  // namespace
}  // namespace wk
