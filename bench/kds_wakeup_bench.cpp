// Wake-up of the kitchen display: the time from a booking to the answer of a parked long
// poll on loopback, over 200 bookings, against the floor: the same booking alone.
// Target: median wake-up under 10 ms above the floor. Reports median and 99th percentile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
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
constexpr int kBookings = 200;

// The live register that both benchmarks work on: a database, a display server in front of it and
// the thread that runs the server. Bookings go straight into the database on the benchmark's
// thread, while polls reach the server over loopback.
struct Register {
  std::string home;
  wk::App app;
  wk::sql::Db db;
  std::unique_ptr<wk::kds::KdsServer> server;
  std::thread runner;

  Register() {
    // The process id keeps two runs at the same time out of each other's directory, which the
    // destructor deletes whole.
    home = (std::filesystem::temp_directory_path() / ("wk-kds-bench-" + std::to_string(getpid())))
               .string();
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    db = std::move(*wk::db::OpenDb(app));
    (void)wk::db::InitDb(db);
    (void)db.Exec(
        "INSERT INTO items (id, category_id, name, price_cents, tax_rate) VALUES ('suppe', 'c', "
        "'Suppe', 500, 19)");
    (void)wk::db::MetaSet(db, "kds_enabled", "1");
    (void)wk::db::MetaSet(db, "register_name", "Kasse 1");
    wk::kds::ServerOptions options;
    options.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, so clients have to ask the bound server for its
    // number.
    options.port = 0;
    server = std::make_unique<wk::kds::KdsServer>(app, options);
    // Bound on this thread, so that a failure ends the run before the runner starts.
    if (!server->Bind()) std::exit(1);
    runner = std::thread([this] { (void)server->Run(); });
    while (!server->Serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Register() {
    // Stop comes before the join, which would otherwise wait on a Run that nobody has told to end.
    // The directory goes last, after the server thread has finished.
    server->Stop();
    runner.join();
    std::filesystem::remove_all(home);
  }
  void Book() {
    wk::pos::OrderTerms terms;
    // One item at 500 cents is paid with 500 cents in cash, so this amount has to follow the price
    // inserted in the constructor.
    terms.payments = {{"cash", 500, 0, {}}};
    if (!wk::pos::BookSale(db, {{"suppe", 1, {}, 1}}, terms)) std::exit(2);
  }
};

Register& Reg() {
  static Register r;
  return r;
}

// Sorts its own copy and picks the value at p times the count, rounded down. With 200 samples the
// median is index 100 and the 99th percentile index 198; the cap keeps p = 1 on the last one.
// Needs at least one sample.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void Report(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["p99_ms"] = Percentile(ms, 0.99);
}

void BM_Floor_BookingAlone(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = Clock::now();
    Reg().Book();
    double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ms.push_back(took);
    // The library takes seconds, the samples are milliseconds.
    state.SetIterationTime(took / 1000);
  }
  Report(state, ms);
}

void BM_BookingToWokenPoll(benchmark::State& state) {
  std::vector<double> ms;
  int port = Reg().server->port();
  for (auto _ : state) {
    // Read before the poll is sent, so that the poll names the state before the booking and has
    // nothing newer to report yet.
    uint64_t seen = wk::kds::ChangeCounter();
    int fd = wk::bench::ConnectLoopback(port);
    wk::bench::SendAll(fd, wk::bench::GetRequest("/api/wait?v=" + std::to_string(seen)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // parked before the booking
    // A second thread reads and stamps the arrival itself, because the answer can come while Book
    // is still running here.
    auto answered = std::async(std::launch::async, [fd] {
      std::string a = wk::bench::ReadAll(fd);
      return std::make_pair(a, Clock::now());
    });
    auto start = Clock::now();
    Reg().Book();
    auto [answer, at] = answered.get();
    // Closed only after get(), as the reader uses the descriptor until then.
    close(fd);
    // One booking must raise the counter by exactly one: a poll that named 7 has to be answered
    // with 8. Anything else ends the run with code 3, since the time would belong to some other
    // event.
    if (wk::bench::BodyOf(answer) != std::to_string(seen + 1)) std::exit(3);
    double took = std::chrono::duration<double, std::milli>(at - start).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1000);
  }
  Report(state, ms);
}

BENCHMARK(BM_Floor_BookingAlone)
    ->Iterations(kBookings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Manual time counts only what SetIterationTime is given, which leaves out connecting and the 5 ms
// pause.
BENCHMARK(BM_BookingToWokenPoll)
    ->Iterations(kBookings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
