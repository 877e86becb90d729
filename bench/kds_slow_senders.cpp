// The display's list while clients send their request heads slowly: `--slow N` of them
// (140 by default) from `--devices K` loopback addresses (1 by default), each sending
// one byte of an endless head every 200 ms and connecting again once the server lets go;
// one display lists every 100 ms from an address of its own for 15 s.
// Prints: kds_slow: N slow senders from K addresses: list p50 <a> ms p99 <b> ms worst <c>
//   ms, <n> lists, <f> failed
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "kds_client.h"
#include "kitchen/server.h"
#include "platform/process_limits.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  int slow = 140, devices = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--slow") slow = std::atoi(argv[++i]);
    if (arg == "--devices") devices = std::max(1, std::atoi(argv[++i]));
  }
  wk::platform::RaiseOpenFileLimit();

  wk::bench::BenchDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  wk::App app;
  {
    auto db = wk::db::OpenWithSchema(app);
    wk::bench::Check(db.ok(), "database");
    wk::bench::Check(wk::db::MetaSet(*db, "kds_enabled", "1").ok(), "kds_enabled");
  }
  wk::kds::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  wk::kds::KdsService server(options);
  server.Start(app);
  wk::bench::Check(server.Running(), "server");
  const int port = server.port();

  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int i = 0; i < slow; ++i)
    senders.emplace_back([&, from = 0x7f000100 + static_cast<uint32_t>(i % devices)] {
      while (!stop) {
        int fd = wk::bench::ConnectLoopback(port, 1, from);
        if (fd < 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          continue;
        }
        bool open = wk::bench::SendAll(fd, "GET /api/tickets HTTP/1.1\r\nX-Slow: ");
        while (open && !stop) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          open = wk::bench::SendAll(fd, "a");
        }
        close(fd);
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the senders in place

  std::vector<double> ms;
  int failed = 0;
  const std::string request =
      "GET /api/tickets HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (auto end = Clock::now() + std::chrono::seconds(15); Clock::now() < end;) {
    auto start = Clock::now();
    int fd = wk::bench::ConnectLoopback(port, 30, 0x7f000002);
    std::string answer;
    if (fd >= 0) {
      wk::bench::SendAll(fd, request);
      answer = wk::bench::ReadAll(fd);
      close(fd);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (wk::bench::StatusOf(answer) != 200) ++failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  for (auto& t : senders) t.join();
  server.Stop();
  std::printf(
      "kds_slow: %d slow senders from %d addresses: list p50 %.1f ms p99 %.1f ms worst %.1f ms, "
      "%zu lists, %d failed\n",
      slow, devices, Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0), ms.size(),
      failed);
  return 0;
}
