#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  // The names in a folder, sorted.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A database file made by `sql` alone, without the register's schema step.
  std::string MakeDb(const std::string& name, const std::string& sql) {
    std::string path = dir_.File(name);
    auto db = sql::Db::Open(path, 0x6 /* read-write, create */);
    EXPECT_TRUE(db && db->Exec(sql));
    return path;
  }
  // A good backup of a register with `orders` orders, written by the register.
  std::string GoodBackup(const std::string& name, int orders) {
    sql::Db db = Open();
    EXPECT_TRUE(db.Exec("BEGIN"));
    for (int i = 0; i < orders; ++i) AddOrder(db, name + std::to_string(i));
    EXPECT_TRUE(db.Exec("COMMIT"));
    std::string path = dir_.File(name);
    EXPECT_TRUE(db::WriteBackup(db, path));
    EXPECT_TRUE(db.Exec("DELETE FROM orders"));
    return path;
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

TEST_F(BackupTest, OnlyABackupThatPassesEveryCheckReplacesTheLiveData) {
  // Damaged: one 4 KB page of the orders overwritten (the table's root, which points to
  // the rest).
  std::string damaged = GoodBackup("beschaedigt.sqlite", 2000);
  {
    auto db = sql::Db::Open(damaged, 0x6);
    ASSERT_TRUE(db);
    auto root = sql::QueryInt(*db, "SELECT rootpage FROM sqlite_master WHERE name = 'orders'");
    ASSERT_TRUE(root);
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(4096 * (*root - 1)) + 8);
    f << std::string(4096 - 8, '\x55');
  }
  // Foreign: the two tables the first check looks for, and nothing of the register.
  std::string foreign = MakeDb("fremd.sqlite",
                               "CREATE TABLE orders (id INTEGER, betrag REAL);"
                               "CREATE TABLE sync_meta (k TEXT, v TEXT);"
                               "INSERT INTO orders VALUES (1, 2.5);");
  // Newer: the register's schema and one more column that every insert must fill.
  std::string newer = MakeDb(
      "neuer.sqlite",
      "CREATE TABLE orders (client_uuid TEXT PRIMARY KEY, receipt_no TEXT NOT NULL, sold_at TEXT "
      "NOT NULL, total_cents INTEGER NOT NULL DEFAULT 0, item_count INTEGER NOT NULL DEFAULT 0, "
      "payment_method TEXT NOT NULL DEFAULT 'cash', dine_in INTEGER NOT NULL DEFAULT 1, "
      "table_label TEXT, status TEXT NOT NULL DEFAULT 'paid', synced INTEGER NOT NULL DEFAULT 0, "
      "signature TEXT NOT NULL);");
  {
    auto db = db::OpenDbAt(newer);
    ASSERT_TRUE(db && db::InitDb(*db));
    ASSERT_TRUE(db->Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  // Newer in another way: a column of this register is gone.
  std::string renamed = GoodBackup("umbenannt.sqlite", 1);
  {
    auto db = sql::Db::Open(renamed, 0x6);
    ASSERT_TRUE(db && db->Exec("ALTER TABLE items RENAME COLUMN barcode TO gtin"));
  }
  const struct {
    std::string path;
    std::string expect;  // ending in "…": a prefix
  } kCases[] = {
      {damaged, "Sicherung beschädigt: …"},
      {foreign, "Das ist keine Wenu-Kasse-Sicherung."},
      {newer, "Die Sicherung stammt von einer neueren Version der Kasse."},
      {renamed, "Die Sicherung stammt von einer neueren Version der Kasse."},
  };
  sql::Db db = Open();
  AddOrder(db, "live");
  const auto data_folder = Names(dir_.File("de.wenu.kasse"));
  const auto user_folder = Names(dir_.path());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    auto r = db::RestoreBackup(db, c.path);
    ASSERT_FALSE(r);
    if (c.expect.ends_with("…")) {
      std::string prefix = c.expect.substr(0, c.expect.size() - std::string("…").size());
      EXPECT_EQ(r.error().substr(0, prefix.size()), prefix) << r.error();
      EXPECT_GT(r.error().size(), prefix.size()) << "the first finding follows";
      EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.expect);
    }
    // The live data is untouched and whole, and it still takes bookings.
    sql::Db other = Open();
    EXPECT_EQ(*sql::QueryOptText(other, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Orders(other), 1);
    AddOrder(other, "nach " + c.path);
    ASSERT_TRUE(other.Exec("DELETE FROM orders WHERE client_uuid != 'live'"));
    EXPECT_EQ(Names(dir_.File("de.wenu.kasse")), data_folder) << "no copy is left behind";
    EXPECT_EQ(Names(dir_.path()), user_folder) << "nothing appears beside the backups";
  }
  // A good backup still goes in after all of them.
  std::string good = GoodBackup("gut.sqlite", 3);
  ASSERT_TRUE(db::RestoreBackup(db, good));
  EXPECT_EQ(Orders(db), 4);  // its three and the live one it was taken with
}

TEST_F(BackupTest, ABackupIsOneSelfContainedFile) {
  std::string path = GoodBackup("b.sqlite", 1);
  // Bytes 18 and 19 of the header: 1 for the rollback journal, 2 for WAL.
  std::ifstream f(path, std::ios::binary);
  std::string header(20, '\0');
  f.read(header.data(), 20);
  EXPECT_EQ(header[18], 1);
  EXPECT_EQ(header[19], 1);
}

// Restores from a folder that nobody can write to: a read-only bind mount in a mount
// namespace of a child process of its own (root may write anywhere else).
TEST_F(BackupTest, BackupsOnAReadOnlyMediumAreRestoredAndNothingIsWrittenThere) {
  std::filesystem::create_directory(dir_.File("stick"));
  std::string fresh = GoodBackup("stick/neu.sqlite", 2);
  // One written the old way, with the live database's WAL flag in its header.
  std::string wal_flagged = dir_.File("stick/alt.sqlite");
  {
    sql::Db db = Open();
    AddOrder(db, "w1");
    ASSERT_TRUE(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::filesystem::copy_file(DbFile(), wal_flagged);
    ASSERT_TRUE(db.Exec("DELETE FROM orders"));
  }
  const std::string stick = dir_.File("stick");
  const auto names = Names(stick);
  for (const auto& [path, orders] : {std::pair{fresh, 2}, std::pair{wal_flagged, 1}}) {
    SCOPED_TRACE(path);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      bool mounted =
          unshare(CLONE_NEWNS) == 0 &&
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
          mount(stick.c_str(), stick.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
          mount(nullptr, stick.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      if (!mounted) _exit(77);
      // Proof that the medium is read-only for this process.
      if (access(stick.c_str(), W_OK) == 0 || errno != EROFS) _exit(78);
      auto db = db::OpenDbAt(DbFile());
      if (!db) _exit(79);
      auto restored = db::RestoreBackup(*db, path);
      std::string said = restored ? "ok" : restored.error();
      (void)!write(out[1], said.data(), said.size());
      _exit(0);
    }
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no read-only bind mount possible here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, "ok");
    sql::Db db = Open();
    EXPECT_EQ(Orders(db), orders);
    EXPECT_EQ(Names(stick), names);
  }
}

}  // namespace
}  // namespace wk
