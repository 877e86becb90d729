#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "store/db.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

class BackupTest : public test::RegisterTest {
 protected:
  int64_t Orders(sql::Db& db) { return *sql::QueryInt(db, "SELECT COUNT(*) FROM orders"); }
  void AddOrder(sql::Db& db, const std::string& id) {
    auto s = sql::Stmt::Prepare(
        db, "INSERT INTO orders (client_uuid, receipt_no, sold_at) VALUES (?1, 'B-1', 'now')");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->Bind(1, id).Run());
  }
};

TEST_F(BackupTest, RoundTripRestoresTheBackedUpContent) {
  sql::Db db = Open();
  AddOrder(db, "a");
  ASSERT_TRUE(db::MetaSet(db, "current_shift", "s-1"));
  std::string path = dir_.File("sicherung.wkb");
  auto saved = db::WriteBackup(db, path);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "Sicherung gespeichert: " + path);

  AddOrder(db, "b");
  ASSERT_TRUE(db::MetaDel(db, "current_shift"));
  ASSERT_TRUE(db::MetaSet(db, "venue_name", "Neu"));

  auto restored = db::RestoreBackup(db, path);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(*restored, "Sicherung wiederhergestellt.");
  sql::Db other = Open();
  EXPECT_EQ(Orders(other), 1);
  EXPECT_EQ(db::MetaGet(other, "current_shift"), "s-1");
  EXPECT_EQ(db::MetaGet(other, "venue_name"), std::nullopt);
}

TEST_F(BackupTest, RefusedFilesLeaveTheLiveDataUnchanged) {
  std::string text = dir_.File("notiz.txt");
  std::ofstream(text) << "Das ist keine Datenbank, sondern eine Notiz.\n";
  std::string empty = dir_.File("leer.sqlite");
  std::ofstream(empty).close();
  auto make_db = [&](const std::string& name, const char* sql) {
    std::string path = dir_.File(name);
    auto other = sql::Db::Open(path, 0x6 /* read-write, create */);
    EXPECT_TRUE(other && other->Exec(sql));
    return path;
  };
  std::string no_meta =
      make_db("ohne_meta.sqlite", "CREATE TABLE orders (x); CREATE TABLE sync_metax (y);");
  std::string no_orders = make_db("ohne_orders.sqlite", "CREATE TABLE sync_meta (key, value);");

  sql::Db db = Open();
  AddOrder(db, "live");
  for (const auto& path : {text, empty, no_meta, no_orders}) {
    SCOPED_TRACE(path);
    auto r = db::RestoreBackup(db, path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Das ist keine Wenu-Kasse-Sicherung.");
    EXPECT_EQ(Orders(db), 1);
  }
}

TEST_F(BackupTest, MissingFileIsNotCreated) {
  sql::Db db = Open();
  std::string path = dir_.File("gibt-es-nicht.sqlite");
  auto r = db::RestoreBackup(db, path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Sicherung nicht lesbar: ", 0), 0u) << r.error();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BackupTest, TargetThatCannotBeCreatedIsReported) {
  sql::Db db = Open();
  auto r = db::WriteBackup(db, dir_.File("fehlt/ordner/b.sqlite"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Zieldatei nicht anlegbar: ", 0), 0u) << r.error();
}

TEST_F(BackupTest, BackupReplacesAnExistingFileWholeAndLeavesNoTemporaryFiles) {
  sql::Db db = Open();
  AddOrder(db, "a");
  std::filesystem::create_directory(dir_.File("ziel"));
  std::string path = dir_.File("ziel/b.sqlite");
  std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'x');  // no database at all
  auto r = db::WriteBackup(db, path);
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.File("ziel")))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"b.sqlite"});
  auto copy = db::OpenDbAt(path);
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(Orders(*copy), 1);
}

TEST_F(BackupTest, PathBeginningWithFileIsAPlainFileName) {
  sql::Db db = Open();
  AddOrder(db, "a");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  // As a URI this would ask for an in-memory database and write nothing to disk.
  std::string path = "file:kopie.sqlite?mode=memory";
  auto r = db::WriteBackup(db, path);
  bool written = std::filesystem::exists(dir_.File(path));
  auto back = db::RestoreBackup(db, path);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(written);
  EXPECT_TRUE(back) << back.error();
}

TEST_F(BackupTest, BackupFinishesWhileAnotherThreadKeepsWriting) {
  sql::Db db = Open();
  ASSERT_TRUE(db.Exec("BEGIN"));
  for (int i = 0; i < 20000; ++i) AddOrder(db, "seed" + std::to_string(i));
  ASSERT_TRUE(db.Exec("COMMIT"));

  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    sql::Db w = Open();
    for (int i = 0; !stop; ++i) {
      auto s = sql::Stmt::Prepare(
          w, "INSERT INTO orders (client_uuid, receipt_no, sold_at) VALUES (?1, 'W', 'now')");
      if (s && s->Bind(1, "w" + std::to_string(i)).Run()) ++writes;
    }
  });
  while (writes < 50) std::this_thread::yield();
  auto start = std::chrono::steady_clock::now();
  auto r = db::WriteBackup(db, dir_.File("busy.sqlite"));
  auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  writer.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_LT(took, std::chrono::seconds(10));
  auto copy = db::OpenDbAt(dir_.File("busy.sqlite"));
  ASSERT_TRUE(copy);
  EXPECT_GE(Orders(*copy), 20050);
}

TEST_F(BackupTest, RestoredOlderBackupIsUpdatedByTheNextSchemaStep) {
  std::string old_path = dir_.File("alt.sqlite");
  {
    auto old = sql::Db::Open(old_path, 0x6);
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->Exec(
        "CREATE TABLE sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE orders (client_uuid TEXT PRIMARY KEY, receipt_no TEXT NOT NULL, sold_at TEXT "
        "NOT NULL,"
        " total_cents INTEGER NOT NULL DEFAULT 0, item_count INTEGER NOT NULL DEFAULT 0,"
        " payment_method TEXT NOT NULL DEFAULT 'cash', dine_in INTEGER NOT NULL DEFAULT 1,"
        " table_label TEXT, status TEXT NOT NULL DEFAULT 'paid', synced INTEGER NOT NULL DEFAULT "
        "0);"
        "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents) VALUES ('x', 'A-1', "
        "'t', 99);"));
  }
  sql::Db db = Open();
  ASSERT_TRUE(db::RestoreBackup(db, old_path));
  sql::Db next = Open();  // the next command's schema step
  EXPECT_EQ(*sql::QueryInt(next, "SELECT total_cents + tip_cents FROM orders"), 99);
}

}  // namespace
}  // namespace wk
