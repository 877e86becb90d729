// The page's full reload (every command it asks, through the dispatcher, in its order)
// on a register holding a year of sales against the same reload on a register holding
// one day. Both share the same menu, customers and vouchers; only the history differs.
// Target: the year at most 1.5 times the day — the reload must not grow with history.
// The X report of today's shift (its goods cost costs every sold item's recipe) is
// compared the same way, with the same target.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_support.h"
#include "commands/lib.h"
#include "platform/secret_store_fake.h"
#include "platform/uuid.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

constexpr int kYearOrders = 200000;
constexpr int kDayOrders = 500;
constexpr int kLinesPerOrder = 5;
constexpr int kItems = 500;
constexpr int kCustomers = 2000;
constexpr int kVouchers = 5000;
constexpr int kDays = 365;

wk::platform::FakeSecretStore g_secrets;
wk::App g_year;
wk::App g_day;

const char* const kRefresh[] = {
    "status",      "menu",          "pos_state",    "get_printer",
    "shift_state", "list_printers", "get_settings", "print_queue_count",
};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "setup failed: %s\n", what);
    std::exit(1);
  }
}

// RFC 3339 UTC text of `seconds_ago` before now.
std::string UtcAgo(std::time_t now, long seconds_ago) {
  std::time_t t = now - seconds_ago;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void Run(wk::sql::Db& db, const std::string& sql) { Check(db.Exec(sql).ok(), sql.c_str()); }

void AddMasterData(wk::sql::Db& db) {
  Run(db,
      "INSERT INTO categories (id, name, sort) VALUES ('c0', 'Getränke', 0), ('c1', 'Speisen', 1)");
  auto item = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO items (id, category_id, name, price_cents, sort) VALUES (?1, ?2, ?3, ?4, ?5)");
  Check(item.ok(), "items");
  for (int i = 0; i < kItems; ++i) {
    item->Reset();
    Check(item->Bind(1, "i" + std::to_string(i))
              .Bind(2, i % 2 ? "c1" : "c0")
              .Bind(3, "Artikel " + std::to_string(i))
              .Bind(4, 200 + i)
              .Bind(5, i)
              .Run()
              .ok(),
          "item");
  }
  auto customer = wk::sql::Stmt::Prepare(
      db, "INSERT INTO customers (id, name, loyalty_points) VALUES (?1, ?2, ?3)");
  Check(customer.ok(), "customers");
  for (int i = 0; i < kCustomers; ++i) {
    customer->Reset();
    Check(customer->Bind(1, wk::NewUuid())
              .Bind(2, "Kunde " + std::to_string(i))
              .Bind(3, i % 400)
              .Run()
              .ok(),
          "customer");
  }
  auto voucher = wk::sql::Stmt::Prepare(db,
                                        "INSERT INTO vouchers (id, code, initial_cents, "
                                        "balance_cents, created_at) VALUES (?1, ?2, 2500, ?3, ?4)");
  Check(voucher.ok(), "vouchers");
  for (int i = 0; i < kVouchers; ++i) {
    char code[32];
    std::snprintf(code, sizeof code, "GS-%04d-%04d", i / 10000, i % 10000);
    voucher->Reset();
    Check(voucher->Bind(1, wk::NewUuid())
              .Bind(2, code)
              .Bind(3, (i * 7) % 2500)
              .Bind(4, "2026-01-01T10:00:00Z")
              .Run()
              .ok(),
          "voucher");
  }
  // Three recipe lines per item, so the X report's goods cost has recipes to cost.
  Run(db,
      "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 49) "
      "INSERT INTO ingredients (id, name, pack_size, pack_price_cents) "
      "SELECT 'z' || k, 'Zutat ' || k, 1000, 890 FROM n");
  Run(db,
      "INSERT INTO recipe_items (item_id, ingredient_id, amount) "
      "SELECT i.id, 'z' || ((i.sort + r.k * 7) % 50), 12.5 FROM items i, "
      "(SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) r");
  Check(wk::db::MetaSet(db, "standalone", "1").ok(), "meta");
  Check(wk::db::MetaSet(db, "venue_name", "Café Linde").ok(), "meta");
}

// `orders` sales spread evenly over `days` days back from now: today's belong to the open
// shift, earlier ones to one closed and uploaded shift per day.
void AddSales(wk::sql::Db& db, int orders, int days) {
  std::time_t now = std::time(nullptr);
  auto order =
      wk::sql::Stmt::Prepare(db,
                             "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, "
                             "item_count, payment_method, "
                             "shift_uuid, synced) VALUES (?1, ?2, ?3, 1250, 5, ?4, ?5, ?6)");
  auto line = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) "
      "VALUES (?1, 'Artikel', 250, 1, 19, 'i1')");
  auto pay = wk::sql::Stmt::Prepare(db,
                                    "INSERT INTO payments (order_uuid, seq, method, amount_cents, "
                                    "given_cents) VALUES (?1, 0, ?2, 1250, 0)");
  auto shift =
      wk::sql::Stmt::Prepare(db,
                             "INSERT INTO shifts (client_uuid, opened_at, closed_at, "
                             "opening_float_cents, synced) VALUES (?1, ?2, ?3, 10000, ?4)");
  Check(order.ok() && line.ok() && pay.ok() && shift.ok(), "prepare");
  for (int d = 0; d < days; ++d) {
    shift->Reset();
    Check(shift->Bind(1, "shift-" + std::to_string(d))
              .Bind(2, UtcAgo(now, d * 86400L + 36000))
              .Bind(3, d == 0 ? std::nullopt
                              : std::optional<std::string>(UtcAgo(now, d * 86400L - 3600)))
              .Bind(4, d == 0 ? 0 : 1)
              .Run()
              .ok(),
          "shift");
  }
  // Written oldest first, as a register writes them: today's sales are the newest rows.
  for (int i = 0; i < orders; ++i) {
    const int d = days - 1 - static_cast<int>(static_cast<int64_t>(i) * days / orders);
    std::string uuid = wk::NewUuid();
    char no[32];
    std::snprintf(no, sizeof no, "KASSE1-%06d", i + 1);
    // Today's sales lie within the last hour, so they stay on today's UTC date.
    long ago = d == 0 ? (i % 3600) : d * 86400L - (i % 3600);
    const char* method = i % 3 == 0 ? "card" : "cash";
    order->Reset();
    Check(order->Bind(1, uuid)
              .Bind(2, no)
              .Bind(3, UtcAgo(now, ago))
              .Bind(4, method)
              .Bind(5, "shift-" + std::to_string(d))
              .Bind(6, d == 0 ? 0 : 1)
              .Run()
              .ok(),
          "order");
    for (int l = 0; l < kLinesPerOrder; ++l) {
      line->Reset();
      Check(line->Bind(1, uuid).Run().ok(), "line");
    }
    pay->Reset();
    Check(pay->Bind(1, uuid).Bind(2, method).Run().ok(), "payment");
  }
  Check(wk::db::MetaSet(db, "current_shift", "shift-0").ok(), "meta");
  Check(wk::db::MetaSet(db, "receipt_prefix", "KASSE1").ok(), "meta");
  Check(wk::db::MetaSet(db, "receipt_counter", std::to_string(orders)).ok(), "meta");
}

void Fill(wk::App& app, int orders, int days) {
  auto path = wk::db::DbPath(app);
  Check(path.ok(), "path");
  auto db = wk::db::OpenWithSchema(*path);
  Check(db.ok(), "schema");
  Run(*db, "BEGIN");
  AddMasterData(*db);
  AddSales(*db, orders, days);
  Run(*db, "COMMIT");
  Run(*db, "ANALYZE");
  // A register in use checkpoints as it goes; one bulk write would leave it all in the log.
  Run(*db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Asks one command as the page does; false (and the benchmark skipped) on a failure.
bool Ask(benchmark::State& state, wk::App& app, const char* name, const nlohmann::json& args) {
  bool ok = false;
  std::string error;
  bool known = wk::lib::Dispatch(app, name, args, [&](const wk::lib::Reply& r) {
    ok = r.ok();
    if (!ok) error = r.error();
  });
  if (!known) error = wk::lib::NotFoundText(name);
  if (!ok) state.SkipWithError((std::string(name) + ": " + error).c_str());
  return ok;
}

void Refresh(benchmark::State& state, wk::App& app) {
  for (auto _ : state)
    for (const char* name : kRefresh)
      if (!Ask(state, app, name, nlohmann::json::object())) return;
}

// The X report as the shift screen shows it, without printing.
void XReport(benchmark::State& state, wk::App& app) {
  for (auto _ : state)
    if (!Ask(state, app, "x_report", nlohmann::json{{"print", false}})) return;
}

void BM_RefreshYear(benchmark::State& state) { Refresh(state, g_year); }
void BM_RefreshDay(benchmark::State& state) { Refresh(state, g_day); }
void BM_XReportYear(benchmark::State& state) { XReport(state, g_year); }
void BM_XReportDay(benchmark::State& state) { XReport(state, g_day); }

BENCHMARK(BM_RefreshDay)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RefreshYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XReportDay)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XReportYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/wk-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  // No print server answers here: the printer list fails fast the same way for both.
  setenv("CUPS_SERVER", (dir + "/no-cups.sock").c_str(), 1);
  g_year.identifier = "de.wenu.kasse.year";
  g_day.identifier = "de.wenu.kasse.day";
  g_year.secrets = &g_secrets;
  g_day.secrets = &g_secrets;
  Fill(g_year, kYearOrders, kDays);
  Fill(g_day, kDayOrders, 1);
  wk::bench::RatioReporter reporter("BM_RefreshYear", "BM_RefreshDay", "year / day", 1.5);
  reporter.Also("BM_XReportYear", "BM_XReportDay", "X report year / day", 1.5);
  int rc = wk::bench::RunBenchmarks(argc, argv, &reporter);
  std::filesystem::remove_all(dir);
  return rc;
}
