// Closing a shift (totals, Z report text, stored figures) of 2,000 orders with 6,000
// lines and 3,000 payments, on a database that holds other shifts' orders too, against
// the floor: the same aggregate queries and the same writes with raw SQLite in one
// transaction, on the same file with the same pragmas. Target: at most 2x the floor.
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
#include "shifts/shift.h"
#include "store/db.h"
#include "store/settings.h"

namespace {

// With three lines per order, and two payments on one half and one on the other, this gives the
// 6,000 lines and 3,000 payments.
constexpr int kShiftOrders = 2000;
// Ten times the measured shift, so the queries have to pick their orders out of a larger table.
constexpr int kOtherOrders = 20000;
// The SQL in Setup and Reopen spells this id out as a literal; all of them have to change
// together.
constexpr char kShift[] = "schicht-bench";

std::string g_path;

using wk::bench::Check;

// Orders of one shift: three lines each, every second one paid in two parts, every
// tenth one cancelled, with a recipe on one item so the goods cost has work to do.
void AddOrders(wk::sql::Db& db, const std::string& shift_uuid, int count, int first_no) {
  // The caller picks the shift and the first receipt number, so two calls can fill the same tables
  // with separate number ranges. The transaction is the caller's too.
  auto order = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
      "payment_method, "
      "shift_uuid, staff_name, tip_cents, discount_cents, storno_of) "
      "VALUES (?1, ?2, '2026-03-07T12:00:00+00:00', ?3, 3, 'cash', ?4, 'Anna', 50, 20, ?5)");
  auto item = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) "
      "VALUES (?1, 'Kuchen', 400, 1, 19, ?2)");
  auto pay = wk::sql::Stmt::Prepare(db,
                                    "INSERT INTO payments (order_uuid, seq, method, amount_cents, "
                                    "given_cents) VALUES (?1, ?2, ?3, ?4, 0)");
  Check(order && item && pay, "prepare");
  // The uuid of the order before. It is still empty in the first round, but the first cancellation
  // comes at i = 9, when it holds order 8.
  std::string previous;
  for (int i = 0; i < count; ++i) {
    std::string uuid = wk::NewUuid();
    // True for i = 9, 19, 29 and so on: 200 of the shift's 2,000 orders. The order before is thus
    // always a sale, and no cancellation refers to another one.
    bool storno = i % 10 == 9;
    // Three lines of 400, less the discount of 20 and plus the tip of 50, make 1230; a
    // cancellation takes the same amount back.
    int64_t total = storno ? -1230 : 1230;
    order->Reset();
    // Stays without a value for a sale; the queries tell sales from cancellations by whether
    // storno_of is NULL.
    std::optional<std::string> storno_of;
    if (storno) storno_of = previous;
    Check(order->Bind(1, uuid)
              .Bind(2, "KASSE1-" + std::to_string(first_no + i))
              .Bind(3, total)
              .Bind(4, shift_uuid)
              .Bind(5, storno_of)
              .Run()
              .ok(),
          "order");
    // Only 'kuchen' has a recipe, so one line in three adds to the goods cost, while the inner sum
    // comes to 0 for 'kaffee'.
    for (int l = 0; l < 3; ++l) {
      item->Reset();
      Check(item->Bind(1, uuid).Bind(2, l == 0 ? "kuchen" : "kaffee").Run().ok(), "item");
    }
    // Even orders are split into 615 cash and 615 card, odd ones are paid in cash alone.
    // Cancellations fall on odd numbers, so each has a single cash payment of -1230. For the 2,000
    // orders that makes 1,353,000 in cash and 615,000 by card, together the 1,968,000 of the order
    // totals.
    int parts = i % 2 == 0 ? 2 : 1;
    for (int p = 0; p < parts; ++p) {
      pay->Reset();
      Check(pay->Bind(1, uuid)
                .Bind(2, p)
                .Bind(3, p == 0 ? "cash" : "card")
                .Bind(4, total / parts)
                .Run()
                .ok(),
            "payment");
    }
    previous = uuid;
  }
}

void Setup(wk::sql::Db& db) {
  // Everything up to COMMIT is one transaction, which spares a commit for each of the many inserts
  // in AddOrders.
  Check(db.Exec("BEGIN").ok(), "begin");
  // Gives each further query something to find: a recipe for the goods cost, a tab, the shift with
  // its opening float of 10000, and two cash movements that net to 300.
  Check(
      db.Exec(
            "INSERT INTO ingredients (id, name, pack_size, pack_price_cents) VALUES ('mehl', "
            "'Mehl', 1000, 890);"
            "INSERT INTO recipe_items (item_id, ingredient_id, amount) VALUES ('kuchen', 'mehl', "
            "250);"
            "INSERT INTO tabs (client_uuid, table_label, opened_at) VALUES ('t1', 'Tisch 1', 'x');"
            "INSERT INTO shifts (client_uuid, opened_at, opening_float_cents) VALUES "
            "('schicht-bench', '2026-03-07T08:00:00+00:00', 10000);"
            "INSERT INTO cash_movements (client_uuid, shift_uuid, kind, amount_cents, created_at) "
            "VALUES "
            "('m1', 'schicht-bench', 'in', 500, 'x'), ('m2', 'schicht-bench', 'out', -200, 'x')")
          .ok(),
      "data");
  // The other orders take receipt numbers 1 to 20000, the measured shift 20001 to 22000.
  AddOrders(db, "frueher", kOtherOrders, 1);
  AddOrders(db, kShift, kShiftOrders, kOtherOrders + 1);
  for (const char* kv : {"venue_name=Café Bench", "register_name=Kasse 1", "receipt_width=80",
                         "current_staff=Anna"}) {
    std::string s = kv;
    // Splits at the first '=': "receipt_width=80" becomes the key receipt_width and the value 80.
    Check(wk::db::MetaSet(db, s.substr(0, s.find('=')), s.substr(s.find('=') + 1)).ok(), "meta");
  }
  Check(db.Exec("COMMIT").ok(), "commit");
}

// Opens the shift again so that every iteration closes the same 2,000 orders.
void Reopen(wk::sql::Db& db) {
  // Undoes just what ends a shift: the closing time and the current_shift entry, which the floor
  // deletes in each round. The stored figures stay until the next closing overwrites them, and
  // z_counter is not set back. OR REPLACE covers the entry being there or gone.
  Check(db.Exec("UPDATE shifts SET closed_at = NULL WHERE client_uuid = 'schicht-bench';"
                "INSERT OR REPLACE INTO sync_meta (key, value) VALUES ('current_shift', "
                "'schicht-bench')")
            .ok(),
        "reopen");
}

// Denomination in cents, then how many: {5000, 2} is 10000. The floor holds the same counting as
// finished JSON, so the two have to change together.
const std::vector<wk::shift::CountLine> kCounting = {
    {5000, 2}, {2000, 3}, {500, 4}, {100, 7}, {50, 3}};

void BM_CloseShift(benchmark::State& state) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  for (auto _ : state) {
    // Reopening is preparation and must not count; the floor pauses at the same point, so both
    // time only the closing.
    state.PauseTiming();
    Reopen(*db);
    state.ResumeTiming();
    // The closing time is fixed, and it is the same one that the floor writes.
    auto z = wk::shift::FinishShift(*db, kCounting, "2026-03-07T22:00:00+00:00");
    if (!z) state.SkipWithError(z.error().c_str());
    benchmark::DoNotOptimize(z);
  }
}

// The same reads and writes with statements prepared once and no text built at all.
void BM_Floor_RawSqlite(benchmark::State& state) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  sqlite3* raw = db->raw();
  auto prepare = [&](const char* sql) { return wk::bench::PrepareRaw(raw, sql); };
  // Each query takes either no parameter or the shift's uuid as its only one; the loop below
  // relies on this when it binds.
  const char* kReads[] = {
      "SELECT value FROM sync_meta WHERE key = 'current_shift'",
      "SELECT opened_at, opening_float_cents, closed_at FROM shifts WHERE client_uuid = ?1",
      "SELECT COUNT(*) FROM orders WHERE shift_uuid = ?1 AND storno_of IS NULL",
      "SELECT COALESCE(SUM(total_cents),0) FROM orders WHERE shift_uuid = ?1",
      "SELECT COALESCE(SUM(p.amount_cents),0) FROM payments p JOIN orders o ON o.client_uuid = "
      "p.order_uuid "
      "WHERE o.shift_uuid = ?1 AND p.method = 'cash'",
      "SELECT COALESCE(SUM(p.amount_cents),0) FROM payments p JOIN orders o ON o.client_uuid = "
      "p.order_uuid "
      "WHERE o.shift_uuid = ?1 AND p.method = 'card'",
      "SELECT COALESCE(SUM(p.amount_cents),0) FROM payments p JOIN orders o ON o.client_uuid = "
      "p.order_uuid "
      "WHERE o.shift_uuid = ?1 AND p.method = 'voucher'",
      "SELECT COALESCE(SUM(tip_cents),0) FROM orders WHERE shift_uuid = ?1",
      "SELECT COALESCE(SUM(discount_cents),0) FROM orders WHERE shift_uuid = ?1",
      "SELECT COUNT(*) FROM orders WHERE shift_uuid = ?1 AND storno_of IS NOT NULL",
      "SELECT COALESCE(SUM(total_cents),0) FROM orders WHERE shift_uuid = ?1 AND storno_of IS NOT "
      "NULL",
      "SELECT COALESCE(SUM(amount_cents),0) FROM cash_movements WHERE shift_uuid = ?1",
      "SELECT COALESCE(SUM(t.delta_cents), 0) FROM voucher_tx AS t JOIN orders AS o ON "
      "o.client_uuid = "
      "t.order_uuid WHERE o.shift_uuid = ?1 AND t.kind IN ('sale', 'void')",
      "SELECT COALESCE(SUM(oi.qty * ( SELECT COALESCE(SUM(ROUND(r.amount / i.pack_size * "
      "i.pack_price_cents)), 0) "
      "FROM recipe_items r JOIN ingredients i ON i.id = r.ingredient_id WHERE r.item_id = "
      "oi.item_id )), 0) "
      "FROM order_items oi JOIN orders o ON o.client_uuid = oi.order_uuid WHERE o.shift_uuid = ?1 "
      "AND "
      "o.storno_of IS NULL AND oi.item_id IS NOT NULL",
      "SELECT COUNT(*) FROM tabs WHERE status = 'open'",
      "SELECT value FROM sync_meta WHERE key = 'z_counter'",
  };
  std::vector<sqlite3_stmt*> reads;
  for (const char* q : kReads) reads.push_back(prepare(q));
  sqlite3_stmt* counter = prepare(
      "INSERT INTO sync_meta (key, value) VALUES ('z_counter', ?1) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  // Writes the totals as literals, since their values do not affect the comparison; only the
  // counting, the number and the shift are bound.
  sqlite3_stmt* update = prepare(
      "UPDATE shifts SET closed_at = '2026-03-07T22:00:00+00:00', counted_cents = 17850, "
      "expected_cents = 1, "
      "diff_cents = 1, sales_total_cents = 1, sales_count = 1, cash_total_cents = 1, "
      "card_total_cents = 1, "
      "tip_total_cents = 1, discount_total_cents = 1, storno_count = 1, storno_total_cents = 1, "
      "counting_json = ?1, z_number = ?2, synced = 0 WHERE client_uuid = ?3");
  sqlite3_stmt* end = prepare("DELETE FROM sync_meta WHERE key = 'current_shift'");
  sqlite3_stmt* audit = prepare(
      "INSERT INTO audit_log (at, actor, action, details) VALUES ('2026-03-07T22:00:00+00:00', "
      "'Anna', 'z_bon', ?1)");
  // Serves reads and writes alike: it fetches every row, so an aggregate is really computed, while
  // a write returns no row and ends the loop at once. DoNotOptimize keeps the column read from
  // being dropped.
  auto run = [](sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
    sqlite3_reset(s);
  };
  // Built once before the loop, so that making the JSON is not part of the floor.
  const std::string counting =
      R"([{"denom_cents":5000,"count":2},{"denom_cents":2000,"count":3},{"denom_cents":500,"count":4},)"
      R"({"denom_cents":100,"count":7},{"denom_cents":50,"count":3}])";
  int64_t z = 1000000;
  for (auto _ : state) {
    state.PauseTiming();
    Reopen(*db);
    state.ResumeTiming();
    // The same number is needed twice: as text for the counter in sync_meta and as an integer for
    // z_number.
    std::string number = std::to_string(++z);
    // Reads and writes share one transaction that holds the write lock from the start, so no other
    // connection can write between the totals and the update.
    Check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
    for (sqlite3_stmt* s : reads) {
      // The queries for current_shift, the open tabs and z_counter have no parameter, and binding
      // to them would be an error. STATIC avoids a copy, which is allowed because kShift lives as
      // long as the program.
      if (sqlite3_bind_parameter_count(s) == 1) sqlite3_bind_text(s, 1, kShift, -1, SQLITE_STATIC);
      run(s);
    }
    // Copied, because number ends with this iteration; counting outlives the loop and is bound
    // without a copy below.
    sqlite3_bind_text(counter, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    run(counter);
    sqlite3_bind_text(update, 1, counting.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, z);
    sqlite3_bind_text(update, 3, kShift, -1, SQLITE_STATIC);
    run(update);
    // Removes current_shift, which the first read of the next round looks up; Reopen puts it back
    // before then.
    run(end);
    sqlite3_bind_text(audit, 1, "Z-Bon Nr. 1: Umsatz 1.00 €, Differenz 1.00 €", -1, SQLITE_STATIC);
    run(audit);
    Check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  }
  // All statements have to be finalized before db closes the connection they belong to.
  for (sqlite3_stmt* s : reads) sqlite3_finalize(s);
  for (sqlite3_stmt* s : {counter, update, end, audit}) sqlite3_finalize(s);
}

// These names are the keys under which the reporter in main looks up both times.
BENCHMARK(BM_CloseShift)->MinTime(2.0);
BENCHMARK(BM_Floor_RawSqlite)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  g_path = dir.File("wenukasse.sqlite");
  {
    wk::sql::Db db = wk::bench::OpenWithSchema(g_path);
    // The data is committed and this connection closed before a benchmark opens the file.
    Setup(db);
  }
  wk::bench::RatioReporter reporter("BM_CloseShift", "BM_Floor_RawSqlite", "close_shift", 2);
  return wk::bench::RunBenchmarks(argc, argv, &reporter);
}
