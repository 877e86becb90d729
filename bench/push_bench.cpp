// The upload of 100 orders with 5 lines and 2 payments each (push_pending), with the fake
// cloud answering at once, against the floor: the same reads and updates (the marks in one
// transaction, as the push makes them) with raw SQLite and statements prepared once, on
// the same file, and the same request to the same fake with a body written by string
// appends. Target: at most 2x the floor.
// BM_CollectAndMark is the command's database part alone (collect, write the body, mark), to be
// read against BM_Floor_RawSqlite, the floor without the request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "cloud/sync.h"
#include "platform/secret_store_fake.h"
#include "store/db.h"
#include "store/settings.h"
#include "support/fake_cloud.h"

namespace {

// The orders waiting in each round. The floor's query stops at LIMIT 100, so a larger number here
// would make it do less than the push.
constexpr int kOrders = 100;

using wk::bench::Check;

std::string g_path;
// Points to main's local app, as g_cloud does to its fake; both outlive the benchmarks because
// main returns only after they have run.
wk::App* g_app = nullptr;

// Writes 5100 orders with 5 lines and 2 payments each, 40800 rows in one transaction. The amounts
// agree: 5 lines at 430 cents and 2 payments of 1075 both make the total of 2150.
void Setup(wk::sql::Db& db) {
  Check(db.Exec("BEGIN").ok(), "begin");
  auto order = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, item_count, "
      "payment_method, dine_in, table_label, status, discount_cents, tip_cents, synced) "
      "VALUES (?1, ?2, ?3, 2150, 5, 'split', 1, 'Tisch 3', 'paid', 0, 50, 0)");
  auto line = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO order_items (order_uuid, name, price_cents, qty, tax_rate, item_id) "
      "VALUES (?1, 'Cappuccino', 430, 1, 19, 'cappu')");
  auto pay = wk::sql::Stmt::Prepare(
      db,
      "INSERT INTO payments (order_uuid, seq, method, amount_cents, given_cents) "
      "VALUES (?1, ?2, ?3, 1075, 0)");
  Check(order && line && pay, "prepare");
  // Booked orders of earlier days, already uploaded, that the selection must pass over.
  for (int i = 0; i < 5000 + kOrders; ++i) {
    // Numbers 0 to 4999 are the old orders and 5000 to 5099 the waiting ones; main builds the list
    // of acknowledged ids from the same range.
    std::string uuid = "order-" + std::to_string(i);
    char at[40];
    // Old orders fall on the first of the month, waiting ones on the second, and the number gives
    // the time in seconds. Order 5000 is sold at 01:23:20 on the second.
    std::snprintf(at, sizeof at, "2026-03-%02dT%02d:%02d:%02d+00:00", i < 5000 ? 1 : 2,
                  i / 3600 % 24, i / 60 % 60, i % 60);
    order->Reset();
    Check(order->Bind(1, uuid).Bind(2, "K-" + std::to_string(i)).Bind(3, at).Run().ok(), "order");
    for (int l = 0; l < 5; ++l) {
      line->Reset();
      Check(line->Bind(1, uuid).Run().ok(), "line");
    }
    for (int p = 0; p < 2; ++p) {
      pay->Reset();
      // The first payment is cash with seq 1, the second card with seq 2.
      Check(pay->Bind(1, uuid).Bind(2, p + 1).Bind(3, p ? "card" : "cash").Run().ok(), "payment");
    }
  }
  // The times are compared as text. Everything from the first of the month sorts below this bound,
  // while a time on the second begins with the bound and is longer, so it sorts above.
  Check(db.Exec("UPDATE orders SET synced = 1 WHERE sold_at < '2026-03-02'").ok(), "old");
  Check(db.Exec("COMMIT").ok(), "commit");
}

// The 100 orders wait again for the next iteration.
void Reset(wk::sql::Db& db) {
  Check(db.Exec("UPDATE orders SET synced = 0 WHERE sold_at >= '2026-03-02'").ok(), "reset");
}

wk::test::FakeCloud* g_cloud = nullptr;
std::string g_acked;  // the fake's answer: every pending order acknowledged
// The same ids as in g_acked, as plain strings, so that BM_CollectAndMark can mark them without
// reading an answer.
std::vector<std::string> g_acked_ids;

// This connection only puts the orders back to waiting between rounds; the push gets the app and
// not this handle. Anything but 100 acknowledged orders stops the benchmark, as a partial push
// would look fast.
void BM_PushPending(benchmark::State& state) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  for (auto _ : state) {
    state.PauseTiming();
    Reset(*db);
    g_cloud->Reply(200, g_acked);
    state.ResumeTiming();
    auto n = wk::sync::PushPending(*g_app);
    if (!n || *n != kOrders) state.SkipWithError(n ? "not all acknowledged" : n.error().c_str());
  }
}

void BM_CollectAndMark(benchmark::State& state) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  for (auto _ : state) {
    state.PauseTiming();
    Reset(*db);
    state.ResumeTiming();
    // The result is kept until ClearDirty, which needs to know what was collected.
    auto master = wk::sync::CollectDirty(*db);
    auto orders = wk::sync::UnsyncedOrders(*db);
    auto shifts = wk::sync::UnsyncedShiftRows(*db);
    Check(master && orders && shifts, "collect");
    // Fails if the reset or the selection went wrong, before a smaller batch can be timed.
    Check(orders->size() == g_acked_ids.size(), "orders");
    benchmark::DoNotOptimize(wk::sync::PushBody(*orders));
    const std::vector<std::string>& acked = g_acked_ids;
    // Takes the write lock at the start, so the transaction can't get stuck later when turning
    // from reading to writing.
    auto tx = wk::sql::Tx::BeginImmediate(*db);
    Check(tx && wk::sync::MarkOrdersSynced(*db, acked).ok(), "mark");
    // An id doesn't tell which table it belongs to, so each is tried on shifts and cash movements
    // as well. Setup makes neither, so here these 200 updates look for a row and change none.
    for (const std::string& id : acked) {
      (void)wk::sql::Run(*db, "UPDATE shifts SET synced = 1 WHERE client_uuid = ?1", id);
      (void)wk::sql::Run(*db, "UPDATE cash_movements SET synced = 1 WHERE client_uuid = ?1", id);
    }
    wk::sync::ClearDirty(*db, acked, master->collected);
    Check(tx->Commit().ok(), "commit");
  }
}

// Drops the answer. Returning the full length tells libcurl that all was taken, as a different
// number would fail the transfer; without a callback the answer would go to standard output.
size_t Collect(char*, size_t size, size_t count, void*) { return size * count; }

// The same request as the push, with plain libcurl: the body written by string appends.
void RawPost(const std::string& body) {
  // A new handle for each request, so no connection is carried over from the round before.
  CURL* c = curl_easy_init();
  // The variable must be set before the first call; main does so once the fake cloud is running.
  std::string url = std::string(getenv("WENU_CLOUD_URL")) + "/api/pos/sync/push";
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer token-1");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  // A header with no value removes it. libcurl could otherwise announce a large body with Expect:
  // 100-continue and wait for the server's go-ahead, which would end up in the timing.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer and doesn't copy the text, so the body must stay unchanged until
  // the transfer is over.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  Check(curl_easy_perform(c) == CURLE_OK, "request");
  // The handle only borrows the list, so it is freed here, after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
}

// The same reads and updates, statements prepared once, values read but not turned into
// records; with `request`, also the same request with a body of the read values.
void RawFloor(benchmark::State& state, bool request) {
  auto db = wk::db::OpenDbAt(g_path);
  Check(db.ok(), "open");
  // Borrowed from db, which stays the owner. The statements below must be finalized before db goes
  // out of scope.
  sqlite3* raw = db->raw();
  auto PrepareRaw = [](sqlite3* to, const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(to, sql, -1, &s, nullptr) == SQLITE_OK, sql);
    return s;
  };
  // The queries that need no bound value. With Setup's data the shifts and cash movements among
  // them find no rows, but looking for them is part of the work.
  std::vector<sqlite3_stmt*> master;
  for (const char* q :
       {"SELECT id, name, sort, updated_at FROM categories WHERE dirty = 1 ORDER BY sort",
        "SELECT id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, "
        "available, sort, barcode, station, updated_at FROM items WHERE dirty = 1 ORDER BY sort",
        "SELECT id, name, pin_hash, role, active, updated_at FROM staff WHERE dirty = 1",
        "SELECT id, name, email, phone, company, address, tax_id, note, loyalty_points, "
        "updated_at FROM customers WHERE dirty = 1",
        "SELECT id, name, unit, pack_size, pack_price_cents, updated_at FROM ingredients WHERE "
        "dirty = 1",
        "SELECT item_id, ingredient_id, amount, updated_at FROM recipe_items WHERE dirty = 1",
        "SELECT entity, id, at FROM sync_tombstones",
        "SELECT client_uuid, opened_at, closed_at, opening_float_cents, counted_cents, "
        "expected_cents, diff_cents, sales_total_cents, sales_count, cash_total_cents, "
        "card_total_cents, tip_total_cents, discount_total_cents, storno_count, "
        "storno_total_cents, counting_json, z_number FROM shifts "
        "WHERE synced = 0 AND closed_at IS NOT NULL LIMIT 50",
        "SELECT client_uuid, shift_uuid, kind, amount_cents, reason, created_at "
        "FROM cash_movements WHERE synced = 0 LIMIT 200"})
    master.push_back(PrepareRaw(raw, q));
  sqlite3_stmt* orders = PrepareRaw(
      raw,
      "SELECT client_uuid, receipt_no, sold_at, total_cents, item_count, payment_method, dine_in, "
      "table_label, status, discount_cents, tip_cents, storno_of, customer_id FROM orders "
      "WHERE synced = 0 ORDER BY sold_at LIMIT 100");
  sqlite3_stmt* lines = PrepareRaw(
      raw,
      "SELECT name, price_cents, qty, tax_rate, item_id FROM order_items WHERE order_uuid = ?1");
  sqlite3_stmt* pays = PrepareRaw(raw,
                                  "SELECT seq, method, amount_cents, given_cents FROM payments "
                                  "WHERE order_uuid = ?1 ORDER BY seq");
  // One mark per table, all run for every id, just as BM_CollectAndMark does.
  sqlite3_stmt* marks[] = {
      PrepareRaw(raw, "UPDATE orders SET synced = 1 WHERE client_uuid = ?1"),
      PrepareRaw(raw, "UPDATE shifts SET synced = 1 WHERE client_uuid = ?1"),
      PrepareRaw(raw, "UPDATE cash_movements SET synced = 1 WHERE client_uuid = ?1")};
  // Lives outside the loop, so later rounds can reuse the memory it has already grown to.
  std::string body;
  // Every value as a JSON string under its column name: the least a body can cost.
  auto drain = [&body](sqlite3_stmt* s) {
    // Runs a statement to its end and resets it for the next use. It also serves the updates,
    // which return no rows and so add nothing to the body. A NULL becomes an empty string.
    while (sqlite3_step(s) == SQLITE_ROW) {
      body += '{';
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        const unsigned char* v = sqlite3_column_text(s, c);
        body += '"';
        body += sqlite3_column_name(s, c);
        body += "\":\"";
        if (v) body += reinterpret_cast<const char*>(v);
        body += "\",";
      }
      body += "},";
    }
    sqlite3_reset(s);
  };
  for (auto _ : state) {
    state.PauseTiming();
    Reset(*db);
    if (request) g_cloud->Reply(200, g_acked);
    state.ResumeTiming();
    body = "{\"records\":[";
    for (sqlite3_stmt* s : master) drain(s);
    std::vector<std::string> uuids;
    // Not drained like the others, because the ids are needed for the lines, the payments and the
    // marks. The other 12 of the 13 columns are fetched as text and thrown away.
    while (sqlite3_step(orders) == SQLITE_ROW) {
      uuids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(orders, 0)));
      for (int c = 1; c < 13; ++c) benchmark::DoNotOptimize(sqlite3_column_text(orders, c));
    }
    sqlite3_reset(orders);
    for (const std::string& u : uuids)
      for (sqlite3_stmt* s : {lines, pays}) {
        // The id isn't copied; it stays in uuids until the round ends, and the next round binds a
        // new one before it steps the statement.
        sqlite3_bind_text(s, 1, u.c_str(), -1, SQLITE_STATIC);
        drain(s);
      }
    // Each record ends with a comma, so an empty object closes the array.
    body += "{}]}";
    if (request) RawPost(body);
    benchmark::DoNotOptimize(body);
    // One transaction for all 300 updates, 3 for each of the 100 ids, so the disk is asked to
    // commit once. IMMEDIATE takes the write lock now and not at the first update.
    Check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
    for (const std::string& u : uuids)
      for (sqlite3_stmt* s : marks) {
        sqlite3_bind_text(s, 1, u.c_str(), -1, SQLITE_STATIC);
        drain(s);
      }
    Check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  }
  // All statements have to be gone before db closes the connection at the end of the function.
  for (sqlite3_stmt* s : master) sqlite3_finalize(s);
  for (sqlite3_stmt* s : {orders, lines, pays, marks[0], marks[1], marks[2]}) sqlite3_finalize(s);
}

void BM_Floor_RawSqliteAndRequest(benchmark::State& state) { RawFloor(state, true); }
void BM_Floor_RawSqlite(benchmark::State& state) { RawFloor(state, false); }

BENCHMARK(BM_PushPending)->MinTime(2.0);
BENCHMARK(BM_Floor_RawSqliteAndRequest)->MinTime(2.0);
BENCHMARK(BM_CollectAndMark)->MinTime(2.0);
BENCHMARK(BM_Floor_RawSqlite)->MinTime(2.0);

}  // namespace

// Everything the globals point to is a local here, so it lives until the last benchmark is done.
// The steps build on each other: path, filled database, device token, fake cloud, its answer and
// its address.
int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  wk::platform::FakeSecretStore secrets;
  wk::App app;
  app.secrets = &secrets;
  g_app = &app;
  auto path = wk::db::DbPath(app);
  Check(path.ok(), "path");
  g_path = *path;
  {
    // The block closes this connection before the benchmarks open their own.
    wk::sql::Db db = wk::bench::OpenWithSchema(g_path);
    Setup(db);
    Check(wk::db::MetaSet(db, "venue_id", "venue-1").ok(), "venue");
  }
  // The floor writes the same token into its header by hand, so both places have to change
  // together.
  Check(wk::sync::StoreDeviceToken(&secrets, "token-1").ok(), "token");
  wk::test::FakeCloud cloud;
  Check(cloud.running(), "fake cloud");
  g_cloud = &cloud;
  wk::Json acked = wk::Json::array();
  // Exactly the ids Setup gave to the second day. One missing here would leave an order waiting
  // and make the count in BM_PushPending fall short.
  for (int i = 5000; i < 5000 + kOrders; ++i) g_acked_ids.push_back("order-" + std::to_string(i));
  for (const std::string& id : g_acked_ids) acked.push_back(id);
  g_acked = wk::DumpJson(wk::Json{{"acked", acked}});
  // Set after the fake has started, because its address is asked from the running object.
  setenv("WENU_CLOUD_URL", cloud.Url().c_str(), 1);
  wk::bench::RatioReporter reporter("BM_PushPending", "BM_Floor_RawSqliteAndRequest",
                                    "push_pending", 2);
  return wk::bench::RunBenchmarks(argc, argv, &reporter);
}
