// Booking a typical sale (5 lines with options, 2 payments) on a database that already
// holds 100,000 orders, against the floor: the same rows written with raw SQLite in one
// transaction, on the same file with the same pragmas. Target: at most 2x the floor.
// The table also shows a booking on a connection of its own, opened and closed around it
// as a command does while the host keeps its connection open.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/uuid.h"
#include "sales/pos.h"
#include "store/db.h"
#include "store/log_keeper.h"
#include "store/settings.h"

namespace {

// Sizes the history and also seeds receipt_counter, so the stored counter agrees with the last
// number written, KASSE1-100000.
constexpr int kExistingOrders = 100000;
// Shared by the menu and the ticket: TypicalLines refers to item0 to item4, which AddMenu creates.
// The literals in the history, 5 items and a total of 2500, fit only this value.
constexpr int kLines = 5;

// Set by main before the benchmarks run; a benchmark function receives nothing but its State, so
// the path reaches it through this global.
std::string g_path;

using wk::bench::Check;

// Five items, each with a required single-choice size and a multi-choice extra.
void AddMenu(wk::sql::Db& db) {
  // The index is part of every id: i = 2 gives item2 at 400 cents with size2, extra2, big2, small2
  // and cream2. TypicalLines builds the same ids and has to follow a change here.
  for (int i = 0; i < kLines; ++i) {
    std::string n = std::to_string(i);
    Check(
        db.Exec(
              "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate) "
              "VALUES ('item" +
              n + "', 'c', 'Artikel " + n + "', " + std::to_string(300 + i * 50) +
              ", 19, 7);"
              "INSERT INTO option_groups (id, item_id, name, kind, required) VALUES "
              "('size" +
              n + "', 'item" + n +
              "', 'Größe', 'single', 1), "
              "('extra" +
              n + "', 'item" + n +
              "', 'Extras', 'multi', 0);"
              "INSERT INTO options (id, group_id, name, price_delta_cents) VALUES "
              "('big" +
              n + "', 'size" + n + "', 'Groß', 100), ('small" + n + "', 'size" + n +
              "', 'Klein', -50), "
              "('cream" +
              n + "', 'extra" + n + "', 'Sahne', 40)")
            .ok(),
        "menu");
  }
  Check(wk::db::MetaSet(db, "register_name", "Kasse 1").ok(), "meta");
  Check(wk::db::MetaSet(db, "current_staff", "Anna").ok(), "meta");
  // A different shift from the 'alt' that the earlier orders carry.
  Check(wk::db::MetaSet(db, "current_shift", "schicht-1").ok(), "meta");
}

// 100,000 earlier sales with their lines and payments, written in one go.
void AddHistory(wk::sql::Db& db) {
  // One transaction holds some 800,000 inserts (an order, 5 lines and 2 payments each time);
  // outside of one, SQLite would commit after every statement.
  Check(db.Exec("BEGIN").ok(), "begin");
  auto order = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
      "payment_method, "
      "shift_uuid, staff_name) VALUES (?1, ?2, ?3, 2500, 5, 'mixed', 'alt', 'Anna')");
  auto item = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) "
      "VALUES (?1, 'Artikel (Groß)', 500, 1, 19, 'item1')");
  // Two payments of 1250 add up to the order's 2500, as do its five lines of 500.
  auto pay = wk::sql::Stmt::Prepare(db,
                                    "INSERT INTO payments (order_uuid, seq, method, amount_cents, "
                                    "given_cents) VALUES (?1, ?2, 'cash', 1250, 0)");
  Check(order && item && pay, "prepare");
  for (int i = 1; i <= kExistingOrders; ++i) {
    std::string uuid = wk::NewUuid();
    char no[32];
    std::snprintf(no, sizeof no, "KASSE1-%06d", i);
    char at[40];
    // The remainders keep every field valid, with days from 1 to 28 so that they exist in any
    // month: i = 1 gives 2025-02-02T10:01:01. The times do not rise with the receipt numbers.
    std::snprintf(at, sizeof at, "2025-%02d-%02dT10:%02d:%02d+00:00", 1 + i % 12, 1 + i % 28,
                  i % 60, i % 59);
    // SQLite refuses to bind to a statement that was stepped and not reset, so each reuse begins
    // with a reset.
    order->Reset();
    Check(order->Bind(1, uuid).Bind(2, no).Bind(3, at).Run().ok(), "order");
    for (int l = 0; l < kLines; ++l) {
      item->Reset();
      Check(item->Bind(1, uuid).Run().ok(), "item");
    }
    for (int p = 0; p < 2; ++p) {
      pay->Reset();
      Check(pay->Bind(1, uuid).Bind(2, p).Run().ok(), "payment");
    }
  }
  Check(wk::db::MetaSet(db, "receipt_prefix", "KASSE1").ok(), "meta");
  Check(wk::db::MetaSet(db, "receipt_counter", std::to_string(kExistingOrders)).ok(), "meta");
  Check(db.Exec("COMMIT").ok(), "commit");
}

std::vector<wk::pos::TicketLine> TypicalLines() {
  std::vector<wk::pos::TicketLine> lines;
  for (int i = 0; i < kLines; ++i) {
    std::string n = std::to_string(i);
    std::vector<std::string> options = {"big" + n};
    if (i % 2 == 0) options.push_back("cream" + n);
    lines.push_back({"item" + n, 1 + i % 3, options, 1});
  }
  return lines;
}

// The connection, lines and terms are made before the loop and stay outside the timing. Each
// booking remains in the file, so the tables keep growing while the benchmarks run.
void BM_BookSale(benchmark::State& state) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  auto lines = TypicalLines();
  wk::pos::OrderTerms terms;
  terms.payments = {{"cash", 2000, 5000, std::nullopt}, {"card", 100000, 0, std::nullopt}};
  terms.table_label = "Tisch 4";
  for (auto _ : state) {
    auto r = wk::pos::BookSale(*db, lines, terms);
    // Marks the run as failed with the message, and the loop takes no further iteration.
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

// As a command books: on a connection of its own, opened with the schema step and closed
// after the booking, while the host keeps its one connection open.
void BM_BookSaleOwnConnection(benchmark::State& state) {
  // Declared outside the loop so that it lives through all iterations.
  wk::db::LogKeeper host(g_path);
  auto lines = TypicalLines();
  wk::pos::OrderTerms terms;
  terms.payments = {{"cash", 2000, 5000, std::nullopt}, {"card", 100000, 0, std::nullopt}};
  terms.table_label = "Tisch 4";
  for (auto _ : state) {
    // Declared inside the loop, so opening, the schema step and closing at the end of the body all
    // count towards the time.
    wk::sql::Db db = wk::bench::OpenWithSchema(g_path);
    auto r = wk::pos::BookSale(db, lines, terms);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
}

// The same rows with prepared statements kept across iterations and no reads at all.
void BM_Floor_RawSqlite(benchmark::State& state) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  // Borrowed from db, which still owns the connection; the statements prepared on it are finalized
  // before db goes out of scope.
  sqlite3* raw = db->raw();
  auto prepare = [&](const char* sql) { return wk::bench::PrepareRaw(raw, sql); };
  sqlite3_stmt* counter = prepare(
      "INSERT INTO sync_meta (key, value) VALUES ('receipt_counter', ?1) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  // Only the order's uuid and receipt number vary; the other values are literals, so the floor
  // spends nothing on computing them.
  sqlite3_stmt* order = prepare(
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
      "payment_method, dine_in, "
      "table_label, status, synced, discount_cents, tip_cents, cash_given_cents, storno_of, "
      "shift_uuid, training, "
      "staff_name, customer_id) VALUES (?1, ?2, '2026-05-04T09:15:02.123456700+00:00', 4290, 9, "
      "'mixed', 1, "
      "'Tisch 4', 'paid', 0, 0, 0, 5000, NULL, 'schicht-1', 0, 'Anna', NULL)");
  sqlite3_stmt* pay = prepare(
      "INSERT INTO payments (order_uuid, seq, method, amount_cents, given_cents) VALUES (?1, ?2, "
      "'cash', 2000, 0)");
  sqlite3_stmt* item = prepare(
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) "
      "VALUES (?1, 'Artikel 1 (Groß, Sahne)', 440, 2, 19, 'item1')");
  // For statements that return no rows: a single step must finish them. The reset makes them ready
  // for the next bind.
  auto run = [](sqlite3_stmt* s) {
    Check(sqlite3_step(s) == SQLITE_DONE, "step");
    sqlite3_reset(s);
  };
  // Starts well above the history's 100000; the increment comes first, so the first number used is
  // 1000001.
  int64_t n = 1000000;
  for (auto _ : state) {
    std::string uuid = wk::NewUuid();
    std::string no = "KASSE1-" + std::to_string(++n);
    // IMMEDIATE takes the write lock at once instead of at the first insert. The nine statements
    // up to COMMIT then share one commit, whose cost is part of the floor.
    Check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
    // Skips the 7 characters of "KASSE1-", so the counter stores "1000001". TRANSIENT makes SQLite
    // copy the text, as the string lasts only for this iteration.
    sqlite3_bind_text(counter, 1, no.c_str() + 7, -1, SQLITE_TRANSIENT);
    run(counter);
    sqlite3_bind_text(order, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(order, 2, no.c_str(), -1, SQLITE_TRANSIENT);
    run(order);
    for (int p = 0; p < 2; ++p) {
      sqlite3_bind_text(pay, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(pay, 2, p);
      run(pay);
    }
    for (int l = 0; l < kLines; ++l) {
      sqlite3_bind_text(item, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      run(item);
    }
    Check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  }
  for (sqlite3_stmt* s : {counter, order, pay, item}) sqlite3_finalize(s);
}

// The reporter finds its figures by function name. After a rename, the names passed in main must
// follow, or the lookup yields zeros and no ratio is printed.
BENCHMARK(BM_BookSale)->MinTime(2.0);
BENCHMARK(BM_BookSaleOwnConnection)->MinTime(2.0);
BENCHMARK(BM_Floor_RawSqlite)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last, after the reporter and every connection are gone.
  wk::bench::BenchDir dir;
  g_path = dir.File("wenukasse.sqlite");
  {
    // The block closes the set-up connection before the benchmarks open theirs.
    wk::sql::Db db = wk::bench::OpenWithSchema(g_path);
    AddMenu(db);
    AddHistory(db);
  }
  // The 2 is only printed beside the ratio; a slower result does not change the exit code.
  // BM_BookSaleOwnConnection appears in the table but is not compared.
  wk::bench::RatioReporter reporter("BM_BookSale", "BM_Floor_RawSqlite", "booking", 2);
  return wk::bench::RunBenchmarks(argc, argv, &reporter);
}
