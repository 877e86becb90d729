// The kitchen display's ticket list at a year of a busy restaurant's history.
// 1. A fresh list read (the shared answer bypassed) on a generated year database against
//    the same on a database holding only its last day.
// 2. On the year database, 30 display pages park in their wait and list after every
//    wake-up while a till books a sale every 50 ms and a bumper moves each new ticket to
//    done within 2 s; then the same bookings without any display.
// Prints last:
// kds_list: year/day <r>x; 30 pages, booking every 50 ms, <n> bookings: list p50 <a> ms
//   p99 <b> ms; booking p99 <c> ms, without displays <d> ms; list bytes per change <e>
// Targets: r <= 1.5, b <= 100 ms, c <= 2 x d. `--bookings N` changes the 2,000 bookings.
// Each page comes from a loopback address of its own, as each tablet has its own (the
// server caps the connections of one address). A request of a page or of the bumper that
// gets no 200 is counted; any such failure makes the run fail (exit 1): its figures would
// be those of fewer displays.
// `--page`: the pages list as the display page does: after each wake-up the next wait and
// the list request leave together (the list on one of the page's other connections, as
// a browser holds up to six per site), they accept gzip as browsers do, and every sale
// holds a dish and a drink, so one ticket for the kitchen and one for the bar. As a
// browser does, each page keeps its connections open between requests.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "bench_support.h"
#include "kds_client.h"
#include "kitchen/server.h"
#include "kitchen/tickets.h"
#include "platform/process_limits.h"
#include "sales/pos.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using wk::bench::Check;

constexpr int kDays = 365;
constexpr int kOrdersPerDay = 556;    // about 203,000 a year
constexpr int kTicketsPerDay = 1287;  // about 470,000 a year
constexpr int kOpenAtStart = 200;
constexpr int kPages = 30;
// A browser's connections to one site, less the one that holds the wait.
constexpr int kListConnections = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// Days [first, kDays) of the history, the last one ending now; the same day gives the
// same rows in either database.
void Generate(wk::sql::Db& db, int first_day) {
  using std::chrono::seconds;
  auto end = std::chrono::system_clock::now() - std::chrono::minutes(5);
  Check(db.Exec("BEGIN").ok(), "begin");
  auto order = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, synced) "
      "VALUES (?1, ?2, ?3, 1500, 5, 1)");
  auto line = wk::sql::Stmt::Prepare(
      db, "INSERT INTO order_items (order_uuid, name, price_cents, qty) VALUES (?1, ?2, 300, 1)");
  auto ticket = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO kds_tickets (id, source, created_at, status, done_at, station) VALUES (?1, "
      "?2, ?3, ?4, ?5, ?6)");
  auto item = wk::sql::Stmt::Prepare(
      db, "INSERT INTO kds_ticket_items (ticket_id, name, qty, course) VALUES (?1, ?2, 1, ?3)");
  Check(order.ok() && line.ok() && ticket.ok() && item.ok(), "prepare");
  for (int day = first_day; day < kDays; ++day) {
    auto day_start = end - std::chrono::hours(24) * (kDays - day);
    for (int o = 0; o < kOrdersPerDay; ++o) {
      std::string uuid = "o-" + std::to_string(day) + "-" + std::to_string(o);
      auto at = day_start + seconds(86400) * o / kOrdersPerDay;
      order->Reset();
      order->Bind(1, uuid)
          .Bind(2, "J-" + std::to_string(day * kOrdersPerDay + o))
          .Bind(3, wk::FormatUtc(at));
      Check(order->Run().ok(), "order");
      for (int l = 0; l < 5; ++l) {
        line->Reset();
        line->Bind(1, uuid).Bind(2, "Gericht " + std::to_string(l));
        Check(line->Run().ok(), "line");
      }
    }
    for (int t = 0; t < kTicketsPerDay; ++t) {
      int64_t id = int64_t{day} * kTicketsPerDay + t + 1;
      auto at = day_start + seconds(86400) * t / kTicketsPerDay;
      bool open = day == kDays - 1 && t >= kTicketsPerDay - kOpenAtStart;
      ticket->Reset();
      ticket->Bind(1, id)
          .Bind(2, "Bon J-" + std::to_string(id))
          .Bind(3, wk::FormatUtc(at))
          .Bind(4, open ? (t % 2 ? "new" : "working") : "done")
          .Bind(6, t % 3 ? "kueche" : "bar");
      if (open)
        ticket->BindNull(5);
      else
        ticket->Bind(5, wk::FormatUtc(at + seconds(300)));
      Check(ticket->Run().ok(), "ticket");
      for (int i = 0; i < 2; ++i) {
        item->Reset();
        item->Bind(1, id).Bind(2, "Speise " + std::to_string(i)).Bind(3, i + 1);
        Check(item->Run().ok(), "item");
      }
    }
  }
  Check(db.Exec("COMMIT").ok(), "commit");
  Check(db.Exec("INSERT OR REPLACE INTO items (id, category_id, name, price_cents, tax_rate) "
                "VALUES ('suppe', 'c', 'Suppe', 500, 19)")
            .ok(),
        "item");
  Check(db.Exec("INSERT OR REPLACE INTO items (id, category_id, name, price_cents, tax_rate, "
                "station) VALUES ('bier', 'c', 'Bier', 400, 19, 'bar')")
            .ok(),
        "drink");
  Check(wk::db::MetaSet(db, "kds_enabled", "1").ok(), "kds_enabled");
  Check(wk::db::MetaSet(db, "register_name", "Kasse 1").ok(), "register");
  Check(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)").ok(), "checkpoint");
}

// The median of a fresh list read with its JSON, as the server would make it unshared.
double FreshListMedian(wk::sql::Db& db, size_t* tickets) {
  std::vector<double> ms;
  for (int i = 0; i < 60; ++i) {
    auto start = Clock::now();
    auto list = wk::kds::KdsTicketList(db);
    Check(list.ok(), "list");
    std::string body = wk::DumpJson(wk::JsonList(*list));
    ms.push_back(Ms(Clock::now() - start));
    *tickets = list->size();
  }
  return Percentile(ms, 0.5);
}

struct LoadFigures {
  std::vector<double> list_ms;
  std::vector<double> booking_ms;
  size_t list_bytes = 0;  // whole answers, head and body, as they came over the wire
  uint64_t changes = 0;
  // Requests that got no 200: waits, lists, the bumper's advances.
  long failed_waits = 0, failed_lists = 0, failed_advances = 0;
  long Failures() const { return failed_waits + failed_lists + failed_advances; }
};

// One HTTP exchange on loopback; the answer, timed from the request sent to the last byte.
// `from`: the loopback address it leaves from, 0 for any.
std::string Exchange(int port, const std::string& request, double* ms = nullptr,
                     uint32_t from = 0) {
  int fd = wk::bench::ConnectLoopback(port, 60, from);
  if (fd < 0) return "";
  auto start = Clock::now();
  wk::bench::SendAll(fd, request);
  std::string answer = wk::bench::ReadAll(fd);
  if (ms) *ms = Ms(Clock::now() - start);
  close(fd);
  return answer;
}

// One display page in the page's way: list requests handed over by its wait loop, run
// on its other connections, queued while all of them are busy.
class PageLists {
 public:
  PageLists(int port, uint32_t from, LoadFigures& out, std::mutex& out_mu) {
    for (int c = 0; c < kListConnections; ++c)
      workers_.emplace_back([this, port, from, &out, &out_mu] {
        const std::string request =
            "GET /api/tickets HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip, deflate, "
            "br\r\n\r\n";
        wk::bench::KeptConnection kept(port, from);
        for (;;) {
          {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [&] { return stop_ || queued_ > 0; });
            if (stop_) return;
            --queued_;
          }
          auto start = Clock::now();
          std::string list = kept.Exchange(request);
          double ms = Ms(Clock::now() - start);
          std::lock_guard<std::mutex> lock(out_mu);
          if (wk::bench::StatusOf(list) != 200) {
            ++out.failed_lists;
            continue;
          }
          out.list_ms.push_back(ms);
          out.list_bytes += list.size();
        }
      });
  }
  ~PageLists() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& w : workers_) w.join();
  }
  void List() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++queued_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int queued_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

LoadFigures Load(const wk::App& app, int port, int pages, int bookings, bool as_page) {
  LoadFigures out;
  std::mutex mu;
  std::atomic<bool> stop{false};
  std::vector<std::thread> displays;
  const uint64_t counter_before = wk::kds::ChangeCounter();
  for (int p = 0; p < pages; ++p)
    displays.emplace_back([&, p] {
      std::optional<PageLists> lists;
      std::optional<wk::bench::KeptConnection> kept;
      const uint32_t from = 0x7f00000a + static_cast<uint32_t>(p);  // 127.0.0.10 on
      if (as_page) {
        lists.emplace(port, from, out, mu);
        kept.emplace(port, from);
      }
      std::string seen = "0";
      while (!stop) {
        std::string waited =
            kept
                ? kept->Exchange("GET /api/wait?v=" + seen + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                : Exchange(port, wk::bench::GetRequest("/api/wait?v=" + seen), nullptr, from);
        if (wk::bench::StatusOf(waited) != 200) {
          {
            std::lock_guard<std::mutex> lock(mu);
            ++out.failed_waits;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          continue;
        }
        seen = wk::bench::BodyOf(waited);
        if (stop) break;
        if (lists) {  // the list leaves with the next wait
          lists->List();
          continue;
        }
        double ms = 0;
        std::string list = Exchange(port, wk::bench::GetRequest("/api/tickets"), &ms, from);
        std::lock_guard<std::mutex> lock(mu);
        if (wk::bench::StatusOf(list) != 200) {
          ++out.failed_lists;
          continue;
        }
        out.list_ms.push_back(ms);
        out.list_bytes += list.size();
      }
    });

  // The kitchen: every new ticket tapped twice, to done, within 2 s of its creation.
  int64_t first_new = 0;
  {
    auto db = wk::db::OpenDb(app);
    Check(db.ok(), "bumper db");
    auto max = wk::sql::QueryInt(*db, "SELECT COALESCE(MAX(id), 0) + 1 FROM kds_tickets");
    Check(max.ok(), "max id");
    first_new = *max;
  }
  std::thread bumper([&] {
    auto db = wk::db::OpenDb(app);
    int64_t next = first_new;
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      auto last = wk::sql::QueryInt(*db, "SELECT COALESCE(MAX(id), 0) FROM kds_tickets");
      if (!last.ok()) continue;
      for (; next <= *last; ++next)
        for (int tap = 0; tap < 2; ++tap) {
          std::string answer =
              Exchange(port, "POST /api/tickets/" + std::to_string(next) +
                                 "/advance HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                 "Content-Length: 0\r\n\r\n");
          if (wk::bench::StatusOf(answer) == 200) continue;
          std::lock_guard<std::mutex> lock(mu);
          ++out.failed_advances;
        }
    }
  });

  {
    auto db = wk::db::OpenDb(app);
    Check(db.ok(), "till db");
    wk::pos::OrderTerms terms;
    std::vector<wk::pos::TicketLine> sale = {{"suppe", 1, {}, 1}};
    if (as_page) sale.push_back({"bier", 1, {}, 1});
    terms.payments = {{"cash", as_page ? 900 : 500, 0, {}}};
    auto next = Clock::now();
    for (int b = 0; b < bookings; ++b) {
      next += std::chrono::milliseconds(50);
      auto start = Clock::now();
      Check(wk::pos::BookSale(*db, sale, terms).ok(), "booking");
      out.booking_ms.push_back(Ms(Clock::now() - start));
      std::this_thread::sleep_until(next);
    }
  }
  out.changes = wk::kds::ChangeCounter() - counter_before;
  stop = true;
  wk::kds::RaiseChangeCounter();  // releases the parked pages
  bumper.join();
  for (auto& d : displays) d.join();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows while the long run goes on
  int bookings = 2000;
  bool as_page = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--bookings" && i + 1 < argc)
      bookings = std::atoi(argv[++i]);
    else if (arg == "--page")
      as_page = true;
  }
  wk::platform::RaiseOpenFileLimit();

  wk::bench::BenchDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  wk::App app;
  std::string year_path = dir.path() + "/" + app.identifier + "/" + wk::db::kDbFileName;
  {
    auto made = wk::db::OpenDb(app);  // makes the folder
    Check(made.ok(), "data folder");
  }
  auto start = Clock::now();
  wk::sql::Db year = wk::bench::OpenWithSchema(year_path);
  Generate(year, 0);
  wk::sql::Db day = wk::bench::OpenWithSchema(dir.File("day.sqlite"));
  Generate(day, kDays - 1);
  std::printf("generated in %.1f s: %d orders, %d tickets a year; %d open\n",
              Ms(Clock::now() - start) / 1000, kDays * kOrdersPerDay, kDays * kTicketsPerDay,
              kOpenAtStart);

  size_t year_tickets = 0, day_tickets = 0;
  double year_ms = FreshListMedian(year, &year_tickets);
  double day_ms = FreshListMedian(day, &day_tickets);
  std::printf("fresh list read: year %.2f ms, day %.2f ms (%zu and %zu tickets listed)\n", year_ms,
              day_ms, year_tickets, day_tickets);

  wk::kds::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  wk::kds::KdsService server(options);
  server.Start(app);
  Check(server.Running(), "server");
  LoadFigures alone = Load(app, server.port(), 0, bookings, as_page);
  LoadFigures loaded = Load(app, server.port(), kPages, bookings, as_page);
  server.Stop();

  std::printf("list requests: %zu, changes: %llu; bookings: %d with displays, %d without\n",
              loaded.list_ms.size(), static_cast<unsigned long long>(loaded.changes), bookings,
              bookings);
  std::printf(
      "kds_list%s: year/day %.2fx; %d pages, booking every 50 ms, %d bookings: list p50 %.1f ms "
      "p99 %.1f ms; booking p99 %.1f ms, without displays %.1f ms; list bytes per change %.0f\n",
      as_page ? " (as the page)" : "", year_ms / day_ms, kPages, bookings,
      Percentile(loaded.list_ms, 0.5), Percentile(loaded.list_ms, 0.99),
      Percentile(loaded.booking_ms, 0.99), Percentile(alone.booking_ms, 0.99),
      loaded.changes ? static_cast<double>(loaded.list_bytes) / loaded.changes : 0.0);
  const long failures = alone.Failures() + loaded.Failures();
  std::printf("client failures: %ld (waits %ld, lists %ld, advances %ld)\n", failures,
              alone.failed_waits + loaded.failed_waits, alone.failed_lists + loaded.failed_lists,
              alone.failed_advances + loaded.failed_advances);
  if (failures > 0) {
    std::printf("kds_list: FAILED, the figures above are not those of %d displays\n", kPages);
    return 1;
  }
  return 0;
}
