// A register process killed at random moments while it books a stream of sales: after a
// restart every answered booking is complete, no booking is partial, and every receipt
// number is used once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/app.h"
#include "base/json.h"
#include "store/sql.h"
#include "support/invoke.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 24;
constexpr int kLinesPerRound = 300;
constexpr int64_t kVoucherCents = 500000;
// Kaffee twice (2 x 250) and a large tea (300 + 150); 100 by voucher, the rest in cash.
constexpr char kSale[] =
    R"({"cmd":"book_order","args":{"lines":[{"item_id":"kaffee","qty":2},)"
    R"({"item_id":"tee","qty":1,"option_ids":["gross"]}],"payments":[)"
    R"({"method":"voucher","amount_cents":100,"voucher_code":"GS-AAAA-AAAA"},)"
    R"({"method":"cash","amount_cents":900,"given_cents":1000}],"dineIn":true,"customer":{"id":"kunde"}}})";

struct Child {
  pid_t pid = -1;
  int in = -1;   // the child's standard input
  int out = -1;  // the child's standard output
};

Child Spawn(const std::string& data_home) {
  int to[2];
  int from[2];
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return {};
  std::vector<std::string> vars = test::ChildEnvironment({"XDG_DATA_HOME=" + data_home});
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    char* argv[] = {const_cast<char*>(WK_INVOKE_PATH), nullptr};
    execve(WK_INVOKE_PATH, argv, envp.data());
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  return {pid, to[1], from[0]};
}

// Reads whole lines until `deadline`, or until the output ends when there is none, or
// until `enough` lines are there.
void ReadLines(int fd, std::string& pending, std::vector<std::string>& lines,
               std::optional<Clock::time_point> deadline,
               size_t enough = std::numeric_limits<size_t>::max()) {
  while (lines.size() < enough) {
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return;
      wait_ms = static_cast<int>(left.count());
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    if (ready == 0) return;
    if (ready < 0) continue;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
}

class BookingCrashTest : public test::RegisterTest {
 protected:
  int64_t Int(sql::Db& db, const std::string& q) {
    auto n = sql::QueryInt(db, q);
    EXPECT_TRUE(n) << n.error() << "\n" << q;
    return n.value_or(-1);
  }
};

TEST_F(BookingCrashTest, AnsweredBookingsSurviveAKill) {
  signal(SIGPIPE, SIG_IGN);  // the writer meets a dead process
  {
    sql::Db db = Open();
    ASSERT_TRUE(
        db.Exec("INSERT INTO items (id, name, price_cents) VALUES ('kaffee', 'Kaffee', 250), "
                "('tee', 'Tee', 300);"
                "INSERT INTO option_groups (id, item_id, name, kind, required) VALUES ('g', 'tee', "
                "'Größe', 'single', 1);"
                "INSERT INTO options (id, group_id, name, price_delta_cents) VALUES ('gross', 'g', "
                "'Groß', 150);"
                "INSERT INTO customers (id, name) VALUES ('kunde', 'Anna');"
                "INSERT INTO vouchers (id, code, initial_cents, balance_cents, created_at) VALUES"
                " ('v', 'GS-AAAA-AAAA', 500000, 500000, '2026-01-01T00:00:00+00:00');"
                "INSERT INTO sync_meta (key, value) VALUES ('loyalty_enabled', '1'), "
                "('register_name', 'Kasse 1');"));
  }
  unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> kill_after_ms(5, 250);

  std::map<std::string, std::string> answered;  // client_uuid -> receipt_no
  for (int round = 0; round < kRounds; ++round) {
    Child child = Spawn(dir_.path());
    ASSERT_GT(child.pid, 0);
    std::thread writer([fd = child.in] {
      std::string line = std::string(kSale) + "\n";
      for (int i = 0; i < kLinesPerRound; ++i)
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    });
    std::string pending;
    std::vector<std::string> lines;
    // Every other round is killed only once a booking was answered: on a busy machine the
    // start alone can take longer than any kill time drawn from the spawn, and a run of
    // such rounds would check nothing. The bound only catches a process that never answers.
    if (round % 2 == 1)
      ReadLines(child.out, pending, lines, Clock::now() + std::chrono::minutes(2), 1);
    ReadLines(child.out, pending, lines,
              Clock::now() + std::chrono::milliseconds(kill_after_ms(rng)));
    kill(child.pid, SIGKILL);
    // What the process wrote before it died was answered to the till: it must hold.
    ReadLines(child.out, pending, lines, std::nullopt);
    int status = 0;
    waitpid(child.pid, &status, 0);
    writer.join();
    close(child.in);
    close(child.out);
    for (const auto& line : lines) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << line;
      ASSERT_TRUE(j.contains("ok")) << line;
      answered[j["ok"]["client_uuid"].get<std::string>()] =
          j["ok"]["receipt_no"].get<std::string>();
    }
  }
  ASSERT_GT(answered.size(), 0u);

  sql::Db db = Open();
  int64_t orders = Int(db, "SELECT COUNT(*) FROM orders");
  EXPECT_GE(orders, static_cast<int64_t>(answered.size()));
  for (const auto& [uuid, receipt] : answered) {
    auto stmt =
        sql::Stmt::Prepare(db, "SELECT receipt_no, total_cents FROM orders WHERE client_uuid = ?1");
    ASSERT_TRUE(stmt);
    stmt->Bind(1, uuid);
    auto row = stmt->Step();
    ASSERT_TRUE(row && *row) << "answered booking missing: " << uuid;
    EXPECT_EQ(stmt->Text(0), receipt);
    EXPECT_EQ(stmt->Int(1), 950);
  }
  // No partial booking: every order has all of its rows, and no row lacks its order.
  EXPECT_EQ(Int(db,
                "SELECT COUNT(*) FROM orders AS o WHERE "
                "(SELECT COUNT(*) FROM order_items WHERE order_uuid = o.client_uuid) <> 2 OR "
                "(SELECT COUNT(*) FROM payments WHERE order_uuid = o.client_uuid) <> 2 OR "
                "(SELECT COUNT(*) FROM voucher_tx WHERE order_uuid = o.client_uuid AND kind = "
                "'redeem') <> 1 OR "
                "(SELECT COUNT(*) FROM loyalty_tx WHERE order_uuid = o.client_uuid AND kind = "
                "'earn') <> 1"),
            0);
  for (const char* table : {"order_items", "payments", "voucher_tx", "loyalty_tx"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(
        Int(db,
            std::string("SELECT COUNT(*) FROM ") + table +
                " AS t WHERE NOT EXISTS (SELECT 1 FROM orders WHERE client_uuid = t.order_uuid)"),
        0);
  }
  // Receipt numbers: each once, without gaps, and the counter at the last one.
  EXPECT_EQ(Int(db, "SELECT COUNT(DISTINCT receipt_no) FROM orders"), orders);
  EXPECT_EQ(Int(db, "SELECT MAX(CAST(substr(receipt_no, 8) AS INTEGER)) FROM orders"), orders);
  EXPECT_EQ(Int(db, "SELECT CAST(value AS INTEGER) FROM sync_meta WHERE key = 'receipt_counter'"),
            orders);
  // Balances agree with their journals.
  EXPECT_EQ(Int(db, "SELECT balance_cents FROM vouchers"), kVoucherCents - 100 * orders);
  EXPECT_EQ(Int(db, "SELECT balance_after FROM voucher_tx ORDER BY id DESC LIMIT 1"),
            kVoucherCents - 100 * orders);
  EXPECT_EQ(Int(db, "SELECT loyalty_points FROM customers"), 9 * orders);
  EXPECT_EQ(Int(db, "SELECT points_after FROM loyalty_tx ORDER BY id DESC LIMIT 1"), 9 * orders);
}

}  // namespace
}  // namespace wk
