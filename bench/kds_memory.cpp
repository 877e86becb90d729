// Peak resident memory of the register while the kitchen display is busy: 30 displays
// that list the tickets after every change (each wakes from its long poll, then lists),
// one sale a second for 90 seconds, with 5,000 and with 30,000 open tickets nobody taps.
// The register (database, display server, bookings) runs in a child process of its own,
// so the displays' memory is not counted. Targets: at most 250 MB with 5,000 open tickets
// and at most 600 MB with 30,000. Each display comes from a loopback address of its own, as
// each tablet has its own (the server caps the connections of one address); a request
// that gets no 200, or a display that never got a list, fails the run (MISSED, exit 1):
// the peak would be that of fewer displays.
//   bench_kds_memory                 both sizes, 90 s each
//   bench_kds_memory --quick         both sizes, 20 s each (for trying)
//   bench_kds_memory --tickets N     one size
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kds_client.h"
#include "kitchen/server.h"
#include "kitchen/tickets.h"
#include "sales/pos.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDisplays = 30;

long StatusKb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
  return -1;
}

bool WriteAll(int fd, const void* data, size_t n) {
  return write(fd, data, n) == static_cast<ssize_t>(n);
}

// The register: seeds `tickets` open tickets, serves the display and books one sale a
// second for `seconds`; reports its port, then its peak and final resident memory (kB),
// and ends when `end_fd` closes: the displays are stopped first, so the requests its end
// cuts off are not counted as failures.
[[noreturn]] void RunRegister(int tickets, int seconds, int report_fd, int end_fd) {
  std::string home =
      (std::filesystem::temp_directory_path() / ("wk-kds-memory-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  wk::App app;
  auto db = wk::db::OpenDb(app);
  if (!db || !wk::db::InitDb(*db)) _exit(2);
  (void)db->Exec(
      "INSERT INTO items (id, category_id, name, price_cents, tax_rate) VALUES ('suppe', 'c', "
      "'Suppe', 500, 19)");
  (void)wk::db::MetaSet(*db, "kds_enabled", "1");
  std::string seed =
      "BEGIN; WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
      std::to_string(tickets) +
      ") INSERT INTO kds_tickets (source, created_at, status, station) SELECT 'Tisch ' || "
      "(x % 24 + 1), strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), CASE WHEN x % 3 = 0 THEN "
      "'working' ELSE 'new' END, 'kueche' FROM n; "
      "INSERT INTO kds_ticket_items (ticket_id, name, qty, course) SELECT id, "
      "'Wiener Schnitzel mit Pommes', 2, 1 FROM kds_tickets; "
      "INSERT INTO kds_ticket_items (ticket_id, name, qty, course) SELECT id, 'Gemischter "
      "Salat', 1, 2 FROM kds_tickets; COMMIT;";
  if (!db->Exec(seed)) _exit(3);

  wk::kds::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  wk::kds::KdsServer server(app, options);
  if (!server.Bind()) _exit(4);
  std::thread runner([&] { (void)server.Run(); });
  while (!server.Serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int port = server.port();
  long seeded_kb = StatusKb("VmRSS:");
  WriteAll(report_fd, &port, sizeof port);

  wk::pos::OrderTerms terms;
  terms.payments = {{"cash", 500, 0, {}}};
  auto start = Clock::now();
  for (int i = 0; i < seconds; ++i) {
    if (!wk::pos::BookSale(*db, {{"suppe", 1, {}, 1}}, terms)) _exit(5);
    std::this_thread::sleep_until(start + std::chrono::seconds(i + 1));
  }
  long figures[3] = {seeded_kb, StatusKb("VmHWM:"), StatusKb("VmRSS:")};
  WriteAll(report_fd, figures, sizeof figures);
  char end = 0;
  (void)read(end_fd, &end, 1);
  std::filesystem::remove_all(home);
  _exit(0);  // the server's threads end with the process, as in the register
}

struct Displays {
  std::atomic<bool> stop{false};
  std::atomic<long> lists{0}, failures{0};
  std::atomic<int> answered{0};  // displays that got at least one list
  std::atomic<long long> bytes{0};
  std::vector<std::thread> threads;

  // Reads an answer to the end and keeps only its status, its size and its body's start.
  static std::pair<int, std::string> Fetch(int port, uint32_t from, const std::string& target,
                                           long long* size) {
    int fd = wk::bench::ConnectLoopback(port, 60, from);
    if (fd < 0) return {0, ""};
    wk::bench::SendAll(fd, wk::bench::GetRequest(target));
    std::string head;
    char buf[65536];
    long long total = 0;
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
      if (head.size() < 4096) head.append(buf, static_cast<size_t>(std::min<ssize_t>(n, 4096)));
      total += n;
    }
    close(fd);
    if (size) *size = total;
    return {wk::bench::StatusOf(head), wk::bench::BodyOf(head)};
  }

  void Start(int port) {
    for (int i = 0; i < kDisplays; ++i) {
      const uint32_t from = 0x7f00000a + static_cast<uint32_t>(i);  // 127.0.0.10 on
      threads.emplace_back([this, port, from] {
        std::string seen = "0";
        bool listed = false;
        // Requests cut off by the register's end after the stop are no failures.
        while (!stop) {
          auto [status, body] = Fetch(port, from, "/api/wait?v=" + seen, nullptr);
          if (status != 200) {
            if (!stop) ++failures;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
          }
          seen = body;
          long long size = 0;
          if (Fetch(port, from, "/api/tickets", &size).first == 200) {
            ++lists;
            bytes += size;
            if (!listed) ++answered;
            listed = true;
          } else if (!stop) {
            ++failures;
          }
        }
      });
    }
  }
  void Stop() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

bool RunOne(int tickets, int seconds) {
  int pipe_fds[2], end_fds[2];
  if (pipe(pipe_fds) != 0 || pipe(end_fds) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    close(end_fds[1]);
    RunRegister(tickets, seconds, pipe_fds[1], end_fds[0]);
  }
  close(pipe_fds[1]);
  close(end_fds[0]);
  int port = 0;
  if (read(pipe_fds[0], &port, sizeof port) != sizeof port) {
    close(end_fds[1]);
    waitpid(child, nullptr, 0);
    std::printf("%6d open tickets: the register did not start; MISSED\n", tickets);
    return false;
  }
  Displays displays;
  displays.Start(port);
  long figures[3] = {0, 0, 0};
  bool got = read(pipe_fds[0], figures, sizeof figures) == sizeof figures;
  displays.stop = true;
  close(end_fds[1]);  // the register ends, and with it the last waits
  displays.Stop();
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_fds[0]);
  const long target_mb = tickets <= 5000 ? 250 : 600;
  long peak_mb = figures[1] / 1024;
  // A figure of fewer displays than asked, or of a register that failed, says nothing.
  const bool measured = got && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        displays.failures == 0 && displays.answered == kDisplays;
  const bool met = measured && peak_mb <= target_mb;
  std::printf(
      "%6d open tickets, %d displays (%d answered), %d s: %ld lists (%.1f MB each), %ld failed "
      "requests; register after seeding %ld MB, peak %ld MB, at the end %ld MB; target <= %ld "
      "MB: %s\n",
      tickets, kDisplays, displays.answered.load(), seconds, displays.lists.load(),
      displays.lists ? static_cast<double>(displays.bytes) / displays.lists / 1e6 : 0.0,
      displays.failures.load(), figures[0] / 1024, peak_mb, figures[2] / 1024, target_mb,
      met ? "met" : "MISSED");
  std::fflush(stdout);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int seconds = 90;
  std::vector<int> sizes = {5000, 30000};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quick") seconds = 20;
    if (arg == "--tickets" && i + 1 < argc) sizes = {std::atoi(argv[++i])};
    if (arg == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
  }
  bool all = true;
  for (int tickets : sizes) all = RunOne(tickets, seconds) && all;
  return all ? 0 : 1;
}
