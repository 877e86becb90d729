// A database file the register cannot take at its word: reached under another name,
// damaged in its header or in its middle, as a real wk-invoke process meets it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "base/json.h"
#include "store/db.h"
#include "store/settings.h"
#include "support/http_get.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

constexpr char kDamage[] = "Datenbank beschädigt — bitte eine Sicherung wiederherstellen";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAt(const std::string& path, size_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f) << path;
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

// The same bytes in every run, which no page of the engine's takes for its own.
std::string Noise(size_t n) {
  std::mt19937 rng(42);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  out[0] = static_cast<char>(0xa5);  // no page type
  return out;
}

class DamagedDatabaseTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    Sql("INSERT INTO categories (id, name) VALUES ('c1', 'Getränke')");
    AddItem("kaffee", "Kaffee", 250);
    AddGroup("milch", "kaffee", "single");
    AddOption("hafer", "milch", "Hafermilch", 30);
    Meta("register_name", "Kasse 1");
    Meta("standalone", "1");
    Meta("venue_name", "Café Zeit");
    db_ = sql::Db();  // from here on the register alone holds the file
  }

  std::string Folder() { return dir_.File("de.wenu.kasse"); }
  std::string Escaped(const std::string& s) { return DumpJson(Json(s)); }

  // Books one coffee; the receipt number, or the whole answer when it failed.
  static std::string BookCoffee(test::InvokeProcess& wk) {
    std::string answer = wk.Cmd(
        "book_order",
        R"({"lines":[{"item_id":"kaffee","qty":1}],"dineIn":true,"payments":[{"method":"cash","amount_cents":250}]})");
    auto j = Json::parse(answer, nullptr, false);
    if (j.is_discarded() || !j.contains("ok")) return answer;
    return j["ok"]["receipt_no"].get<std::string>();
  }
  // Today's orders as the register counts them.
  static int64_t OrdersToday(test::InvokeProcess& wk) {
    auto j = Json::parse(wk.Cmd("pos_state"), nullptr, false);
    if (j.is_discarded() || !j.contains("ok")) return -1;
    return j["ok"]["today_count"].get<int64_t>();
  }
  std::string Restore(test::InvokeProcess& wk, const std::string& path) {
    return wk.Cmd("restore_db", "{\"path\":" + Escaped(path) + "}");
  }
  std::set<std::string> Names() {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(Folder()))
      out.insert(e.path().filename());
    return out;
  }
  // The name the restore moved the damaged file to; empty when there is none.
  std::string Aside() {
    for (const auto& name : Names())
      if (name.starts_with("wenukasse.sqlite.beschaedigt-") && !name.ends_with("-wal") &&
          !name.ends_with("-shm") && !name.ends_with("-journal"))
        return Folder() + "/" + name;
    return "";
  }
  // A backup of the register as it is now, written by the register.
  std::string Backup(const std::string& name) {
    const std::string path = dir_.File(name);
    test::InvokeProcess wk(dir_.path());
    EXPECT_EQ(BookCoffee(wk), "KASSE1-000001");
    EXPECT_EQ(wk.Cmd("backup_db", "{\"path\":" + Escaped(path) + "}").substr(0, 6), R"({"ok":)");
    EXPECT_EQ(wk.Finish(), 0);
    return path;
  }
  // Overwrites the first page of a table or index with noise; its page size and number.
  std::pair<int64_t, int64_t> DamageFirstPageOf(const std::string& name) {
    auto [size, page] = PageOf(name);
    WriteAt(DbFile(), (page - 1) * size, Noise(size));
    return {size, page};
  }
  // The page size and the first page of a table, read while nobody else holds the file.
  std::pair<int64_t, int64_t> PageOf(const std::string& table) {
    auto db = sql::Db::Open(DbFile(), 0x1 /* read-only */);
    EXPECT_TRUE(db);
    auto size = sql::QueryInt(*db, "PRAGMA page_size");
    auto root = sql::QueryInt(*db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", table);
    EXPECT_TRUE(size && root);
    return {size.value_or(0), root.value_or(0)};
  }
};

// The live file lags behind its log while the register runs: a restore from it under any
// name would throw away the latest bookings and hand out their receipt numbers again.
TEST_F(DamagedDatabaseTest, TheLiveDatabaseUnderAnyNameIsNoBackup) {
  test::InvokeProcess wk(dir_.path());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(BookCoffee(wk), "KASSE1-00000" + std::to_string(i));
  const std::string symlink = dir_.File("verweis.sqlite");
  const std::string hardlink = dir_.File("zweitname.sqlite");
  std::filesystem::create_symlink(DbFile(), symlink);
  std::filesystem::create_hard_link(DbFile(), hardlink);
  for (const std::string& path : {DbFile(), symlink, hardlink, DbFile() + "-wal"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Restore(wk, path),
              R"({"err":"Sicherung nicht lesbar: das ist die Datenbank der Kasse"})");
    EXPECT_EQ(OrdersToday(wk), 5);
  }
  const std::string status = wk.Cmd("status");
  EXPECT_NE(status.find(R"("counts":{"categories":1,"items":1,)"), std::string::npos) << status;
  EXPECT_EQ(BookCoffee(wk), "KASSE1-000006");

  // A copy of the file with its log is a backup like any other.
  std::filesystem::create_directory(dir_.File("kopie"));
  const std::string copy = dir_.File("kopie/wenukasse.sqlite");
  std::filesystem::copy_file(DbFile(), copy);
  std::filesystem::copy_file(DbFile() + "-wal", copy + "-wal");
  EXPECT_EQ(BookCoffee(wk), "KASSE1-000007");
  EXPECT_EQ(Restore(wk, copy), R"({"ok":"Sicherung wiederhergestellt."})");
  EXPECT_EQ(OrdersToday(wk), 6);
  EXPECT_EQ(BookCoffee(wk), "KASSE1-000007");
  EXPECT_EQ(wk.Finish(), 0);
}

// Damage in a page that only some commands read: the first command that meets it puts the
// register into the damaged state, where every command answers the damage until a restore
// has put the file aside and the backup in its place.
TEST_F(DamagedDatabaseTest, DamageInTheMiddleOfTheFileIsAnsweredFromTheFirstCommandThatMeetsIt) {
  const std::string backup = Backup("gut.wkb");
  const auto [page_size, page] = DamageFirstPageOf("idx_og_item");
  ASSERT_GT(page, 2);
  const std::string damaged = ReadFile(DbFile());

  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("status").substr(0, 6), R"({"ok":)") << "the damage is not read at the start";
  const std::string menu = wk.Cmd("menu");
  EXPECT_NE(menu.find(kDamage), std::string::npos) << menu;
  const std::string status = wk.Cmd("status");
  EXPECT_EQ(status.rfind(std::string(R"({"err":")") + kDamage, 0), 0u) << status;
  for (const char* cmd : {"pos_state", "print_queue_count", "get_settings"})
    EXPECT_EQ(wk.Cmd(cmd), status) << cmd;
  EXPECT_EQ(BookCoffee(wk), status);

  EXPECT_EQ(Restore(wk, backup), R"({"ok":"Sicherung wiederhergestellt."})");
  EXPECT_EQ(OrdersToday(wk), 1);
  EXPECT_EQ(BookCoffee(wk), "KASSE1-000002");
  const std::string aside = Aside();
  ASSERT_FALSE(aside.empty());
  const std::string kept = ReadFile(aside);
  ASSERT_EQ(kept.size(), damaged.size());
  EXPECT_EQ(kept.substr((page - 1) * page_size, page_size), Noise(page_size))
      << "the damaged page is kept as it was found";
  EXPECT_EQ(wk.Finish(), 0);
}

// While the display runs, its connections hold the file too: the restore closes them and
// the kept connection before the file moves, so nothing of the register holds the file
// put aside or writes into it; the display then serves the new file.
TEST_F(DamagedDatabaseTest, ARestoreClosesTheDisplaysConnectionsBeforeTheFileMovesOnPort8420) {
  {
    auto db = db::OpenDbAt(DbFile());
    ASSERT_TRUE(db && db::MetaSet(*db, "kds_enabled", "1"));
  }
  const std::string backup = Backup("gut.wkb");
  DamageFirstPageOf("idx_og_item");
  const std::string kListed = "\r\n\r\n[";
  // The files the process holds open that lie in the data folder.
  auto held = [](pid_t pid) {
    std::set<std::string> out;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
      std::error_code ec;
      auto target = std::filesystem::read_symlink(fd.path(), ec).filename().string();
      if (!ec && target.starts_with("wenukasse.sqlite")) out.insert(target);
    }
    return out;
  };
  {
    test::InvokeProcess wk(dir_.path());
    EXPECT_NE(wk.Cmd("get_settings").find(R"("kds_running":true)"), std::string::npos);
    EXPECT_NE(test::HttpGet(8420, "/api/tickets").find(kListed), std::string::npos);
    EXPECT_NE(wk.Cmd("menu").find(kDamage), std::string::npos);
    EXPECT_EQ(Restore(wk, backup), R"({"ok":"Sicherung wiederhergestellt."})");
    for (const auto& name : held(wk.pid()))
      EXPECT_EQ(name.find("beschaedigt"), std::string::npos) << "still held: " << name;
    EXPECT_NE(wk.Cmd("get_settings").find(R"("kds_running":true)"), std::string::npos);
    EXPECT_NE(test::HttpGet(8420, "/api/tickets").find(kListed), std::string::npos);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(BookCoffee(wk), "KASSE1-00000" + std::to_string(i));
    ASSERT_EQ(kill(wk.pid(), SIGKILL), 0);  // the new file's log must carry them
    wk.Finish();
  }
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(OrdersToday(wk), 4);
  EXPECT_EQ(BookCoffee(wk), "KASSE1-000005");
  EXPECT_EQ(wk.Finish(), 0);
}

// The settings' own page damaged: the status must not read as a register that is new.
TEST_F(DamagedDatabaseTest, DamagedSettingsAreNoNewRegister) {
  const std::string backup = Backup("gut.wkb");
  DamageFirstPageOf("sync_meta");

  test::InvokeProcess wk(dir_.path());
  const std::string status = wk.Cmd("status");
  EXPECT_EQ(status.rfind(std::string(R"({"err":")") + kDamage, 0), 0u) << status;
  EXPECT_EQ(wk.Cmd("start_standalone", R"({"venueName":"Neu"})"), status);
  EXPECT_EQ(Restore(wk, backup), R"({"ok":"Sicherung wiederhergestellt."})");
  const std::string restored = wk.Cmd("status");
  EXPECT_NE(restored.find(R"("standalone":true,"venue_name":"Café Zeit")"), std::string::npos)
      << restored;
  EXPECT_FALSE(Aside().empty());
  EXPECT_EQ(wk.Finish(), 0);
}

// A damaged header with the latest bookings still in the log: nothing may fold the log into
// the file, roll the journal back or remove a file beside it before the restore puts them
// aside, so that whoever repairs the file by hand finds the bookings.
TEST_F(DamagedDatabaseTest, ADamagedHeaderLeavesTheFileAndItsLogAsTheyWere) {
  const std::string backup = Backup("gut.wkb");
  {
    test::InvokeProcess wk(dir_.path());
    for (int i = 2; i <= 6; ++i) ASSERT_EQ(BookCoffee(wk), "KASSE1-00000" + std::to_string(i));
    ASSERT_EQ(kill(wk.pid(), SIGKILL), 0);  // the log stays, as after a power cut
    wk.Finish();
  }
  ASSERT_TRUE(std::filesystem::exists(DbFile() + "-wal"));
  const std::string header = ReadFile(DbFile()).substr(0, 100);
  WriteAt(DbFile(), 0, std::string(16, 'x'));
  std::ofstream(DbFile() + "-journal", std::ios::binary) << Noise(512);
  const std::vector<std::string> kFiles = {"", "-wal", "-shm", "-journal"};
  std::vector<std::string> before;
  for (const auto& suffix : kFiles) before.push_back(ReadFile(DbFile() + suffix));

  test::InvokeProcess wk(dir_.path());
  const std::string status = wk.Cmd("status");
  EXPECT_EQ(status, std::string(R"({"err":")") + kDamage + " (file is not a database)\"}");
  for (size_t i = 0; i < kFiles.size(); ++i)
    EXPECT_EQ(ReadFile(DbFile() + kFiles[i]), before[i]) << "changed at the start: " << kFiles[i];

  EXPECT_EQ(Restore(wk, backup), R"({"ok":"Sicherung wiederhergestellt."})");
  EXPECT_EQ(OrdersToday(wk), 1);
  const std::string aside = Aside();
  ASSERT_FALSE(aside.empty());
  for (size_t i = 0; i < kFiles.size(); ++i)
    EXPECT_EQ(ReadFile(aside + kFiles[i]), before[i]) << "not kept as found: " << kFiles[i];
  EXPECT_EQ(wk.Finish(), 0);

  // Its own header put back on a copy, the engine reads every booking from the log.
  std::filesystem::create_directory(dir_.File("rettung"));
  const std::string rescued = dir_.File("rettung/r.sqlite");
  std::filesystem::copy_file(aside, rescued);
  std::filesystem::copy_file(aside + "-wal", rescued + "-wal");
  WriteAt(rescued, 0, header);
  auto db = sql::Db::Open(rescued, 0x2 /* read-write */);
  ASSERT_TRUE(db);
  auto n = sql::QueryInt(*db, "SELECT COUNT(*) FROM orders");
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 6);
}

// An emptied file with a log beside it: the engine would delete the log and begin anew.
TEST_F(DamagedDatabaseTest, AnEmptiedFileWithItsLogIsDamageNotANewRegister) {
  {
    test::InvokeProcess wk(dir_.path());
    ASSERT_EQ(BookCoffee(wk), "KASSE1-000001");
    ASSERT_EQ(kill(wk.pid(), SIGKILL), 0);
    wk.Finish();
  }
  const std::string log = ReadFile(DbFile() + "-wal");
  ASSERT_FALSE(log.empty());
  std::filesystem::resize_file(DbFile(), 0);

  test::InvokeProcess wk(dir_.path());
  const std::string status = wk.Cmd("status");
  EXPECT_EQ(status.rfind(std::string(R"({"err":")") + kDamage, 0), 0u) << status;
  EXPECT_EQ(wk.Finish(), 0);
  EXPECT_EQ(ReadFile(DbFile() + "-wal"), log);
  EXPECT_EQ(std::filesystem::file_size(DbFile()), 0u);
}

}  // namespace
}  // namespace wk
