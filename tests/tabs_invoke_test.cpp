// The table and kitchen commands as the front end meets them: through a real wk-invoke.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include "store/db.h"
#include "store/settings.h"
#include "support/answers.h"
#include "support/http_get.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

constexpr auto Masked = test::MaskIdsAndTimes;

using test::HttpGet;

class TabsInvokeTest : public test::SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    AddItem("pils", "Pils", 350);
    AddItem("schnitzel", "Schnitzel", 1200, 7);
    Meta("table_count", "2");
    Meta("register_name", "Kasse 1");
  }
};

TEST_F(TabsInvokeTest, ATableFromRoundToPayment) {
  test::InvokeProcess wk(dir_.path());
  const std::string kFree =
      R"({"label":"Tisch 2","tab_uuid":null,"total_cents":0,"item_count":0,"opened_at":null})";
  EXPECT_EQ(
      wk.Cmd("tables_state"),
      R"({"ok":{"count":2,"open_count":0,"tables":[{"label":"Tisch 1","tab_uuid":null,"total_cents":0,)"
      R"("item_count":0,"opened_at":null},)" +
          kFree + "]}}");
  EXPECT_EQ(
      Masked(wk.Cmd(
          "tab_add_round",
          R"({"tableLabel":"Tisch 1","lines":[{"item_id":"pils","qty":2},{"item_id":"schnitzel","qty":1,"course":2}]})")),
      R"({"ok":{"tab_uuid":"<uuid>","table_label":"Tisch 1","items":[)"
      R"({"id":1,"name":"Pils","price_cents":350,"qty":2,"tax_rate":19,"round":1,"course":1},)"
      R"({"id":2,"name":"Schnitzel","price_cents":1200,"qty":1,"tax_rate":7,"round":1,"course":2}],)"
      R"("total_cents":1900,"rounds":1}})");
  EXPECT_EQ(
      Masked(wk.Cmd("tables_state")),
      R"({"ok":{"count":2,"open_count":1,"tables":[{"label":"Tisch 1","tab_uuid":"<uuid>","total_cents":1900,)"
      R"("item_count":3,"opened_at":"<time>"},)" +
          kFree + "]}}");
  std::string detail = wk.Cmd("tab_detail", R"({"tableLabel":"Tisch 1"})");
  std::string uuid = nlohmann::json::parse(detail)["ok"]["tab_uuid"];
  EXPECT_EQ(wk.Cmd("tab_remove_item", R"({"tabItemId":1,"qty":1})"), R"({"ok":null})");
  // Selection entries as records or as two-element arrays.
  std::string paid = wk.Cmd(
      "pay_tab",
      R"({"tabUuid":")" + uuid +
          R"(","selection":[[2,1],{"tab_item_id":1,"qty":1}],"payments":[{"method":"card","amount_cents":1550}],"tipCents":null})");
  EXPECT_EQ(
      Masked(paid),
      R"({"ok":{"client_uuid":"<uuid>","receipt_no":"KASSE1-000001","total_cents":1550,"item_count":2}})");
  EXPECT_EQ(
      wk.Cmd("tab_detail", R"({"tableLabel":"Tisch 1"})"),
      R"({"ok":{"tab_uuid":null,"table_label":"Tisch 1","items":[],"total_cents":0,"rounds":0}})");
  EXPECT_EQ(wk.Cmd("pay_tab", R"({"tabUuid":")" + uuid + R"(","payments":[]})"),
            R"({"err":"Deckel nicht gefunden oder schon geschlossen."})");
  EXPECT_EQ(
      wk.Cmd("tab_add_round", R"({"tableLabel":"Tisch 3","lines":[{"item_id":"pils","qty":1}]})"),
      R"({"err":"Unbekannter Tisch."})");
}

TEST_F(TabsInvokeTest, TablePlanCommands) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("table_layout_get"), R"({"ok":[]})");
  EXPECT_EQ(wk.Cmd("table_layout_set", R"({"label":"Tisch 1","x":-4,"y":42.5,"shape":"round"})"),
            R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("table_layout_get"),
            R"({"ok":[{"label":"Tisch 1","x":3.0,"y":42.5,"shape":"round"}]})");
  EXPECT_EQ(wk.Cmd("table_layout_set", R"({"label":"  ","x":1,"y":1,"shape":"round"})"),
            R"({"err":"Tisch fehlt."})");
  EXPECT_EQ(wk.Cmd("table_layout_reset"), R"({"ok":null})");
  EXPECT_EQ(wk.Cmd("table_layout_get"), R"({"ok":[]})");
}

TEST_F(TabsInvokeTest, CallingACourseNeedsTheKitchenDisplay) {
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("kds_call_course", R"({"tableLabel":"Tisch 1","course":3})"),
            R"({"err":"Das Küchendisplay ist nicht aktiviert (Einstellungen → Betrieb & Bon)."})");
  // Switched on behind the running process: its set-up did not start a server on the port.
  Meta("kds_enabled", "1");
  EXPECT_EQ(wk.Cmd("kds_call_course", R"({"tableLabel":"Tisch 1","course":3})"), R"({"ok":null})");
  EXPECT_EQ(Rows("SELECT source FROM kds_tickets"), "Tisch 1 — GANG 3 RUFEN");
}

// Two registers with the display on, on one machine: the first serves port 8420, the
// second says why it cannot and shows the display as not running.
TEST_F(TabsInvokeTest, TheDisplayStartsAtSetUpAndASecondRegisterGetsAddressInUseOnPort8420) {
  Meta("kds_enabled", "1");
  test::InvokeProcess first(dir_.path());
  EXPECT_NE(first.Cmd("get_settings").find(R"("kds_running":true)"), std::string::npos);
  // Bound before the first answer: no waiting for a server thread.
  std::string page = HttpGet(8420, "/api/tickets");
  EXPECT_NE(page.find("\r\n\r\n[]"), std::string::npos) << page;
  // Saving the settings again starts no second server.
  first.Cmd(
      "save_settings",
      R"({"settings":{"venue_name":"V","biz_address":"","biz_tax_id":"","receipt_header":"",)"
      R"("receipt_footer":"","receipt_width":80,"pay_cash":true,"pay_card":true,"table_count":2,)"
      R"("kds_enabled":true,"training_mode":false,"pin_lock":false}})");

  test::TempDir other;
  std::filesystem::create_directories(other.path() + "/de.wenu.kasse");
  {
    auto db = db::OpenWithSchema(other.path() + "/de.wenu.kasse/" + db::kDbFileName);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db::MetaSet(*db, "kds_enabled", "1"));
  }
  std::string err = other.File("stderr.txt");
  std::string script =
      "(sleep 1; echo '{\"cmd\":\"get_settings\",\"args\":{}}') | XDG_DATA_HOME='" + other.path() +
      "' '" WK_INVOKE_PATH "' 2>'" + err + "'";
  FILE* p = popen(script.c_str(), "r");
  ASSERT_TRUE(p);
  char buf[4096];
  std::string answer;
  while (size_t n = fread(buf, 1, sizeof buf, p)) answer.append(buf, n);
  pclose(p);
  EXPECT_NE(answer.find(R"("kds_running":false)"), std::string::npos) << answer;
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "KDS-Server konnte nicht starten: Address already in use\n");
}

// A kitchen display is always connected: closing the register must not wait for its
// parked long poll to time out.
TEST_F(TabsInvokeTest, AParkedDisplayDoesNotHoldTheExitOnPort8420) {
  Meta("kds_enabled", "1");
  test::InvokeProcess wk(dir_.path());
  EXPECT_NE(wk.Cmd("get_settings").find(R"("kds_running":true)"), std::string::npos);
  std::string first = HttpGet(8420, "/api/wait?v=0");
  std::string counter = first.substr(first.find("\r\n\r\n") + 4);
  ASSERT_FALSE(counter.empty()) << first;
  auto parked =
      std::async(std::launch::async, [&] { return HttpGet(8420, "/api/wait?v=" + counter); });
  // Parked: no change comes, so the wait holds (for 25 s unless the exit ends it).
  ASSERT_EQ(parked.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wk.Finish(), 0);
  auto took = std::chrono::steady_clock::now() - start;
  std::printf(
      "exit with a parked display: %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // Well under a minute; the wait's own 25 s would mean it still holds the exit. The
  // margin is wide for a busy machine; the stop ends the wait's connection at once.
  EXPECT_LT(took, std::chrono::seconds(8));
  ASSERT_EQ(parked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  parked.get();
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  close(fd);
  return -1;
}

// The exit closes the kept connection last, which writes the log into the file and removes
// it and the index, also while displays are connected: one kept open after its list, one
// with a request half sent.
TEST_F(TabsInvokeTest, ACleanExitLeavesOnlyTheDatabaseWhileDisplaysAreConnectedOnPort8420) {
  namespace fs = std::filesystem;
  Meta("kds_enabled", "1");
  db_ = sql::Db();  // the test's own connection must not be the last one
  const fs::path folder = fs::path(DbFile()).parent_path();
  {
    test::InvokeProcess wk(dir_.path());
    EXPECT_NE(wk.Cmd("get_settings").find(R"("kds_running":true)"), std::string::npos);
    EXPECT_NE(
        wk.Cmd("tab_add_round", R"({"tableLabel":"Tisch 1","lines":[{"item_id":"pils","qty":2}]})")
            .find(R"("ok")"),
        std::string::npos);
    int kept = ConnectLoopback(8420);
    ASSERT_GE(kept, 0);
    const std::string answer = test::ListOnKeptConnection(kept, "localhost", "]}]");
    ASSERT_TRUE(answer.ends_with("]}]")) << answer;
    EXPECT_NE(answer.find("Tisch 1"), std::string::npos) << answer;
    int half = ConnectLoopback(8420);
    ASSERT_GE(half, 0);
    ASSERT_EQ(send(half, "GET /api/tick", 13, MSG_NOSIGNAL), 13);
    // A moment for a worker to take the half request; the test holds either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(wk.Finish(), 0);
    close(kept);
    close(half);
  }
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(folder)) files.push_back(f.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{db::kDbFileName});
  // Nothing lost: the round is in the file itself.
  db_ = Open();
  EXPECT_EQ(Rows("SELECT qty FROM tab_items"), "2");
}

}  // namespace
}  // namespace wk
