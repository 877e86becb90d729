#include "store/backup.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "commands/lib.h"
#include "platform/files.h"
#include "store/db.h"
#include "store/settings.h"
#include "support/sale_fixture.h"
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
  // Rewrites a table of a database file: `from` in its stored definition becomes `to`;
  // the rows and the table's indexes come along.
  void ReplaceInTable(const std::string& path, const std::string& table, const std::string& from,
                      const std::string& to) {
    auto db = sql::Db::Open(path, 0x6);
    ASSERT_TRUE(db);
    auto create = sql::QueryOptText(*db, "SELECT sql FROM sqlite_master WHERE name = ?1", table);
    ASSERT_TRUE(create && *create);
    std::string text = **create;
    ASSERT_NE(text.find(from), std::string::npos) << text;
    text.replace(text.find(from), from.size(), to);
    std::string indexes;
    auto stmt = sql::Query(*db,
                           "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                           "AND sql IS NOT NULL",
                           table);
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(sql::EachRow(*stmt, [&](const sql::Stmt& r) { indexes += r.Text(0) + ";"; }));
    Status s =
        db->Exec("ALTER TABLE " + table + " RENAME TO old_copy;" + text + ";" + "INSERT INTO " +
                 table + " SELECT * FROM old_copy; DROP TABLE old_copy;" + indexes);
    ASSERT_TRUE(s) << s.error();
  }
  // Runs `body` in a child process with a mount namespace of its own, once `set_up` has
  // mounted there what it needs; what `body` says. Skipped (none) where no such namespace
  // can be made.
  static std::optional<std::string> InOwnMountNamespace(const std::function<bool()>& set_up,
                                                        const std::function<std::string()>& body) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      bool mounted = unshare(CLONE_NEWNS) == 0 &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && set_up();
      if (!mounted) _exit(77);
      std::string said = body();
      (void)!write(out[1], said.data(), said.size());
      _exit(0);
    }
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    close(out[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) return std::nullopt;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return said;
  }
  // A process that holds a locked temporary file next to `next_to`, as a running backup or
  // restore does, until End; then it ends without removing the file, as if killed.
  struct LockedTempOwner {
    pid_t pid = -1;
    int hold = -1;
    std::string name;  // of the file, in its folder; empty when none was made
    void End() {
      close(hold);
      EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
    }
  };
  static LockedTempOwner HoldLockedTemp(const std::string& next_to) {
    int ready[2], hold[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      close(hold[1]);
      auto temp = platform::CreateLockedTemp(next_to);
      if (!temp) _exit(1);
      std::string name = temp->path().substr(temp->path().rfind('/') + 1);
      (void)!write(ready[1], name.data(), name.size());
      close(ready[1]);
      char c;
      (void)!read(hold[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char buf[256];
    ssize_t n = read(ready[0], buf, sizeof buf);
    close(ready[0]);
    return {pid, hold[1], n > 0 ? std::string(buf, static_cast<size_t>(n)) : ""};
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

TEST_F(BackupTest, ABackupMayHaveAsLongANameAsTheFileSystemAllows) {
  sql::Db db = Open();
  AddOrder(db, "a");
  std::filesystem::create_directory(dir_.File("ziel"));
  const std::string name = std::string(243, 's') + ".sqlite";
  ASSERT_EQ(name.size(), 250u);
  auto r = db::WriteBackup(db, dir_.File("ziel/" + name));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(Names(dir_.File("ziel")), std::vector<std::string>{name});
  AddOrder(db, "b");
  auto restored = db::RestoreBackup(db, dir_.File("ziel/" + name));
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(Orders(db), 1);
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

// What SQLite shows of the chosen file is what comes in: commits still in its log, and a
// transaction cut off in its journal rolled back. Nothing appears beside the chosen file.
TEST_F(BackupTest, TheChosenFileIsRestoredAsSQLiteReadsItWithItsLogOrJournal) {
  std::filesystem::create_directory(dir_.File("kopie"));
  std::filesystem::create_directory(dir_.File("quelle"));
  // A copy of a data folder: the last order and a changed venue name only in its log.
  std::string with_log = dir_.File("kopie/wenukasse.sqlite");
  {
    auto src = db::OpenWithSchema(dir_.File("quelle/a.sqlite"));
    ASSERT_TRUE(src);
    AddOrder(*src, "im-hauptteil");
    ASSERT_TRUE(src->Exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint = 0"));
    AddOrder(*src, "nur-im-log");
    ASSERT_TRUE(db::MetaSet(*src, "venue_name", "Neuer Name"));
    std::filesystem::copy_file(dir_.File("quelle/a.sqlite"), with_log);
    std::filesystem::copy_file(dir_.File("quelle/a.sqlite-wal"), with_log + "-wal");
  }
  // A file in rollback mode whose open transaction had already written into the file.
  std::string with_journal = dir_.File("kopie/halb.sqlite");
  {
    std::string path = dir_.File("quelle/b.sqlite");
    auto src = db::OpenWithSchema(path);
    ASSERT_TRUE(src);
    ASSERT_TRUE(src->Exec("PRAGMA journal_mode = DELETE"));
    AddOrder(*src, "bestaetigt");
    ASSERT_TRUE(
        src->Exec("PRAGMA cache_size = 5; BEGIN;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO orders (client_uuid, receipt_no, sold_at, table_label) "
                  "SELECT 'offen' || i, 'B', 'now', hex(randomblob(300)) FROM n"));
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
    std::filesystem::copy_file(path, with_journal);
    std::filesystem::copy_file(path + "-journal", with_journal + "-journal");
    ASSERT_TRUE(src->Exec("ROLLBACK"));
  }
  const auto names = Names(dir_.File("kopie"));
  sql::Db db = Open();
  AddOrder(db, "live");

  auto r = db::RestoreBackup(db, with_log);
  ASSERT_TRUE(r) << r.error();
  sql::Db other = Open();
  EXPECT_EQ(Orders(other), 2);
  EXPECT_EQ(*sql::QueryInt(other, "SELECT COUNT(*) FROM orders WHERE client_uuid = 'nur-im-log'"),
            1);
  EXPECT_EQ(db::MetaGet(other, "venue_name"), "Neuer Name");

  r = db::RestoreBackup(db, with_journal);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*sql::QueryOptText(other, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(*sql::QueryOptText(other, "SELECT group_concat(client_uuid) FROM orders"),
            "bestaetigt");

  EXPECT_EQ(Names(dir_.File("kopie")), names) << "nothing new beside the chosen files";
  EXPECT_EQ(Names(dir_.File("de.wenu.kasse")),
            (std::vector<std::string>{"wenukasse.sqlite", "wenukasse.sqlite-shm",
                                      "wenukasse.sqlite-wal"}));
}

// A backup may carry nothing of its own that would change what the register does: only
// the register's tables and indexes, each as the schema step makes it.
TEST_F(BackupTest, OnlyTheRegistersOwnSchemaComesIn) {
  const struct {
    const char* name;
    const char* sql;  // run on a good backup; empty: see `replace`
    const char* table = "";
    const char* from = "";
    const char* to = "";
  } kForeign[] = {
      {"trigger", "CREATE TRIGGER t AFTER INSERT ON payments BEGIN DELETE FROM orders; END"},
      {"raise", "CREATE TRIGGER r BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'nein'); END"},
      {"trigger named like an index",
       "DROP INDEX idx_orders_sold; CREATE TRIGGER "
       "idx_orders_sold AFTER INSERT ON orders BEGIN SELECT 1; END"},
      {"view", "CREATE VIEW v AS SELECT * FROM orders"},
      {"unique index of its own", "CREATE UNIQUE INDEX extra ON orders(sold_at)"},
      {"our index made unique",
       "DROP INDEX idx_orders_pending; CREATE UNIQUE INDEX idx_orders_pending ON orders(synced)"},
      {"our index on other columns",
       "DROP INDEX idx_items_cat; CREATE INDEX idx_items_cat ON items(name COLLATE NOCASE)"},
      {"table of its own", "CREATE TABLE extra (x)"},
      {"check", "", "items", "price_cents INTEGER NOT NULL DEFAULT 0",
       "price_cents INTEGER NOT NULL DEFAULT 0 CHECK (price_cents < 100)"},
      {"cascade", "", "payments", "order_uuid TEXT NOT NULL",
       "order_uuid TEXT NOT NULL REFERENCES orders(client_uuid) ON DELETE CASCADE"},
      {"unique column", "", "orders", "receipt_no TEXT NOT NULL",
       "receipt_no TEXT NOT NULL UNIQUE"},
      {"collation", "", "staff", "name TEXT NOT NULL", "name TEXT NOT NULL COLLATE NOCASE"},
  };
  std::vector<std::string> paths;
  for (const auto& c : kForeign) {
    SCOPED_TRACE(c.name);
    std::string path = GoodBackup(std::string(c.name) + ".sqlite", 1);
    paths.push_back(path);
    if (*c.sql) {
      auto b = sql::Db::Open(path, 0x6);
      ASSERT_TRUE(b);
      Status s = b->Exec(c.sql);
      ASSERT_TRUE(s) << s.error();
    } else {
      ReplaceInTable(path, c.table, c.from, c.to);
    }
  }
  sql::Db db = Open();
  AddOrder(db, "live");
  const auto data_folder = Names(dir_.File("de.wenu.kasse"));
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(kForeign[i].name);
    auto r = db::RestoreBackup(db, paths[i]);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Das ist keine Wenu-Kasse-Sicherung.");
    sql::Db other = Open();
    EXPECT_EQ(Orders(other), 1);
    EXPECT_EQ(*sql::QueryOptText(other, "SELECT client_uuid FROM orders"), "live");
    EXPECT_EQ(*sql::QueryInt(other,
                             "SELECT COUNT(*) FROM sqlite_master WHERE type IN "
                             "('trigger', 'view') OR name = 'extra'"),
              0);
    EXPECT_EQ(Names(dir_.File("de.wenu.kasse")), data_folder);
  }
  // The engine's own objects and another spelling of the register's own text come in.
  std::string own = GoodBackup("eigen.sqlite", 3);
  {
    auto b = sql::Db::Open(own, 0x6);
    ASSERT_TRUE(b && b->Exec("ANALYZE"));
    ASSERT_TRUE(*sql::QueryInt(*b,
                               "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                               "'sqlite_stat1'") == 1);
  }
  ReplaceInTable(own, "tabs", "status TEXT NOT NULL DEFAULT 'open'",
                 "status   text   not null /* offen */ DEFAULT 'open'");
  auto r = db::RestoreBackup(db, own);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(Orders(db), 4);
}

// Copies that a killed restore left in the data folder go at the next start and before
// the next restore, but only when their owner is gone: one in use by another process stays.
TEST_F(BackupTest, LeftoversOfAKilledRestoreAreRemovedOnlyWhenTheirOwnerIsGone) {
  sql::Db db = Open();
  const std::string data = dir_.File("de.wenu.kasse");
  auto make = [&](const std::string& name, int age_s) {
    std::ofstream(data + "/" + name) << std::string(4096, 'x');
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= age_s;
    times[1] = times[0];
    utimes((data + "/" + name).c_str(), times);
  };
  // A process that has ended.
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string gone = ".wenukasse.sqlite." + std::to_string(dead) + "-0.tmp";
  make(gone, 0);
  make(gone + "-wal", 0);
  make(gone + "-shm", 0);
  // Only a log of a copy whose file was already removed.
  const std::string orphan = ".wenukasse.sqlite." + std::to_string(dead) + "-1.tmp-journal";
  make(orphan, 0);
  // This process's id, no lock: a copy just being made is kept, an old one is not.
  const std::string fresh = ".wenukasse.sqlite." + std::to_string(getpid()) + "-900.tmp";
  const std::string stale = ".wenukasse.sqlite." + std::to_string(getpid()) + "-901.tmp";
  make(fresh, 0);
  make(stale, 600);
  // Not ours at all.
  make("notiz.tmp", 600);
  // A restore in another process that is still running: its copy is locked.
  LockedTempOwner owner = HoldLockedTemp(DbFile());
  const std::string& in_use = owner.name;
  ASSERT_FALSE(in_use.empty());
  make(in_use, 600);  // old, but held
  make(in_use + "-wal", 600);

  ASSERT_TRUE(lib::AppSetup(app_));  // the next start
  std::vector<std::string> kept = {fresh,
                                   in_use,
                                   in_use + "-wal",
                                   "notiz.tmp",
                                   "wenukasse.sqlite",
                                   "wenukasse.sqlite-shm",
                                   "wenukasse.sqlite-wal"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(data), kept);
  // A restore in this process meanwhile leaves the other's copy alone.
  AddOrder(db, "live");
  std::string good = GoodBackup("gut.sqlite", 2);
  ASSERT_TRUE(db::RestoreBackup(db, good));
  EXPECT_TRUE(std::filesystem::exists(data + "/" + in_use));

  // Its owner ends without removing it: the next restore removes it.
  owner.End();
  ASSERT_TRUE(db::RestoreBackup(db, good));
  EXPECT_FALSE(std::filesystem::exists(data + "/" + in_use));
  EXPECT_FALSE(std::filesystem::exists(data + "/" + in_use + "-wal"));
  EXPECT_TRUE(std::filesystem::exists(data + "/notiz.tmp"));
}

TEST_F(BackupTest, LeftoversOfAKilledBackupAreRemovedByTheNextBackupWhenTheirOwnerIsGone) {
  sql::Db db = Open();
  AddOrder(db, "a");
  const std::string folder = dir_.File("ziel");
  std::filesystem::create_directory(folder);
  const std::string target = folder + "/b.sqlite";
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string gone = ".b.sqlite." + std::to_string(dead) + "-3.tmp";
  for (const std::string& name : {gone, gone + "-journal"})
    std::ofstream(folder + "/" + name) << std::string(4096, 'x');
  // A backup to the same folder still running in another process.
  LockedTempOwner owner = HoldLockedTemp(target);
  const std::string& in_use = owner.name;
  ASSERT_FALSE(in_use.empty());
  std::ofstream(folder + "/" + in_use + "-journal") << "j";

  ASSERT_TRUE(db::WriteBackup(db, target));
  std::vector<std::string> kept = {"b.sqlite", in_use, in_use + "-journal"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(folder), kept);

  owner.End();
  ASSERT_TRUE(db::WriteBackup(db, target));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"b.sqlite"});
}

// A data folder with too little room for the copy: the answer names the full disk, not
// the backup, and nothing is left behind. A small file system of its own in a mount
// namespace of a child process.
TEST_F(BackupTest, AFullDiskIsNamedAsSuch) {
  // The fresh live database and its log take about a megabyte of the room.
  std::string big = GoodBackup("gross.sqlite", 80000);
  ASSERT_GT(std::filesystem::file_size(big), 4u << 20);
  const std::string data = dir_.File("de.wenu.kasse");
  std::filesystem::create_directories(data);
  auto said =
      InOwnMountNamespace([&] { return mount("tmpfs", data.c_str(), "tmpfs", 0, "size=3m") == 0; },
                          [&]() -> std::string {
                            auto db = db::OpenWithSchema(DbFile());
                            if (!db) return db.error();
                            auto restored = db::RestoreBackup(*db, big);
                            std::string out = restored ? "ok" : restored.error();
                            for (const auto& name : Names(data)) out += "\n" + name;
                            return out;
                          });
  if (!said) GTEST_SKIP() << "no file system of its own possible here";
  EXPECT_EQ(*said,
            "Wiederherstellung fehlgeschlagen: Speicher voll — bitte Platz schaffen (No space left "
            "on device (os error 28))\nwenukasse.sqlite\nwenukasse.sqlite-shm\n"
            "wenukasse.sqlite-wal");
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

// A backup keeps the page size of the database it was made from; the live file keeps its own.
TEST_F(BackupTest, BackupsOfAnyPageSizeAreRestored) {
  for (int page_size : {1024, 65536}) {
    SCOPED_TRACE(page_size);
    std::string path = GoodBackup("seiten-" + std::to_string(page_size) + ".sqlite", 3);
    int64_t in_backup = 0;
    {
      auto backup = sql::Db::Open(path, 0x2 /* read-write */);
      ASSERT_TRUE(backup);
      ASSERT_TRUE(backup->Exec("PRAGMA page_size = " + std::to_string(page_size) + "; VACUUM"));
      ASSERT_EQ(*sql::QueryInt(*backup, "PRAGMA page_size"), page_size);
      in_backup = Orders(*backup);
    }
    sql::Db db = Open();
    const int64_t live_page_size = *sql::QueryInt(db, "PRAGMA page_size");
    AddOrder(db, "live");
    auto r = db::RestoreBackup(db, path);
    ASSERT_TRUE(r) << r.error();
    sql::Db other = Open();
    EXPECT_GE(in_backup, 3);
    EXPECT_EQ(Orders(other), in_backup);
    EXPECT_EQ(*sql::QueryInt(other, "PRAGMA page_size"), live_page_size);
    auto check = sql::QueryOptText(other, "PRAGMA integrity_check");
    ASSERT_TRUE(check && *check);
    EXPECT_EQ(**check, "ok");
  }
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
    auto said = InOwnMountNamespace(
        [&] {
          return mount(stick.c_str(), stick.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                 mount(nullptr, stick.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
        },
        [&]() -> std::string {
          // Proof that the medium is read-only for this process.
          if (access(stick.c_str(), W_OK) == 0 || errno != EROFS) return "beschreibbar";
          auto db = db::OpenDbAt(DbFile());
          if (!db) return db.error();
          auto restored = db::RestoreBackup(*db, path);
          return restored ? "ok" : restored.error();
        });
    if (!said) GTEST_SKIP() << "no read-only bind mount possible here";
    EXPECT_EQ(*said, "ok");
    sql::Db db = Open();
    EXPECT_EQ(Orders(db), orders);
    EXPECT_EQ(Names(stick), names);
  }
}

// Bookings from other threads while a restore runs: each booking answered ok after the
// restore began is in the database afterwards, or the restore was refused and changed
// nothing.
class RestoreRaceTest : public test::SaleTest {};

TEST_F(RestoreRaceTest, NoBookingAnsweredDuringARestoreIsLost) {
  AddItem("kaffee", "Kaffee", 250);
  // A backup large enough that its copy and checks take a while.
  Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, table_label) "
      "SELECT 'alt' || i, 'B', 'now', hex(randomblob(200)) FROM n");
  std::string backup = dir_.File("gross.sqlite");
  ASSERT_TRUE(db::WriteBackup(db_, backup));
  Sql("DELETE FROM orders");

  using Clock = std::chrono::steady_clock;
  struct Booked {
    std::string id;
    Clock::time_point answered;
  };
  std::mutex m;
  std::vector<Booked> booked;
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  std::vector<std::thread> tills;
  for (int t = 0; t < 3; ++t) {
    tills.emplace_back([&] {
      while (!stop) {
        auto db = db::OpenWithSchema(app_);
        if (db) {
          auto r = pos::BookSale(*db, {{"kaffee", 1, {}, 1}}, Paid({Cash(250)}));
          auto at = Clock::now();
          if (r) {
            std::lock_guard lock(m);
            booked.push_back({r->client_uuid, at});
          }
        }
        ++answers;
        // A till books now and then; a tight loop would starve the busy waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  while (answers < 30) std::this_thread::yield();
  sql::Db live = Open();
  auto began = Clock::now();
  auto restored = db::RestoreBackup(live, backup);
  auto ended = Clock::now();
  int at_end = answers;
  while (answers < at_end + 30) std::this_thread::yield();
  stop = true;
  for (auto& t : tills) t.join();

  std::set<std::string> present;
  auto stmt = sql::Query(db_, "SELECT client_uuid FROM orders");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(sql::EachRow(*stmt, [&](const sql::Stmt& r) { present.insert(r.Text(0)); }));
  // A restore replaces what was booked before it began. It holds the bookings off from
  // its first moments on, so a booking that is gone must have been answered early in it;
  // without that hold they would go missing up to its end.
  const auto early = began + (ended - began) / 2;
  int during = 0;
  for (const auto& b : booked) {
    if (b.answered >= began && b.answered < ended) ++during;
    if (restored && b.answered < early) continue;
    EXPECT_TRUE(present.count(b.id))
        << b.id << " answered " << std::chrono::duration<double>(b.answered - began).count()
        << " s after the restore began, which took "
        << std::chrono::duration<double>(ended - began).count() << " s";
  }
  if (restored) {
    EXPECT_GE(present.size(), 60000u);
  } else {
    // Written meanwhile, or the live database stayed busy: refused either way.
    EXPECT_EQ(restored.error().rfind("Wiederherstellung ", 0), 0u) << restored.error();
  }
  RecordProperty("bookings_answered_during_restore", during);
}

}  // namespace
}  // namespace wk
