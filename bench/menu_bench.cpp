// `menu` through the dispatcher (connection, schema step, queries, JSON text) against a
// raw open plus the same queries without JSON.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/lib.h"
#include "platform/secret_store_fake.h"
#include "store/db.h"

namespace {

// Set in main before Fill, and read by the raw floor on each open.
std::string g_path;
wk::platform::FakeSecretStore g_secrets;

// Writes the menu both benchmarks read: 40 categories, 500 items and a group on every seventh
// item. One transaction around it all saves a commit for each row.
void Fill() {
  wk::sql::Db db = wk::bench::OpenWithSchema(g_path);
  (void)db.Exec("BEGIN");
  for (int c = 0; c < 40; ++c) {
    auto s =
        wk::sql::Stmt::Prepare(db, "INSERT INTO categories (id, name, sort) VALUES (?1, ?2, ?3)");
    (void)s->Bind(1, "c" + std::to_string(c))
        .Bind(2, "Kategorie " + std::to_string(c))
        .Bind(3, c)
        .Run();
  }
  // Items go round the categories by i % 40. Since 500 is 12 times 40 plus 20, categories 0 to 19
  // hold 13 items and 20 to 39 hold 12.
  for (int i = 0; i < 500; ++i) {
    auto s = wk::sql::Stmt::Prepare(
        db,
        "INSERT INTO items (id, category_id, name, price_cents, sort) VALUES (?1, ?2, ?3, ?4, ?5)");
    (void)s->Bind(1, "i" + std::to_string(i))
        .Bind(2, "c" + std::to_string(i % 40))
        .Bind(3, "Artikel Nummer " + std::to_string(i))
        .Bind(4, 100 + i)
        .Bind(5, i)
        .Run();
    // True for 0, 7, 14 up to 497, so 72 items have a group and the EXISTS in the floor's query
    // finds both cases.
    if (i % 7 == 0) {
      auto g = wk::sql::Stmt::Prepare(
          db, "INSERT INTO option_groups (id, item_id, name) VALUES (?1, ?2, 'Größe')");
      (void)g->Bind(1, "g" + std::to_string(i)).Bind(2, "i" + std::to_string(i)).Run();
    }
  }
  (void)db.Exec("COMMIT");
}

void BM_MenuThroughDispatcher(benchmark::State& state) {
  wk::App app;
  app.secrets = &g_secrets;
  for (auto _ : state) {
    std::string body;
    // The callback keeps the reply's text or the error's text, and DoNotOptimize stops the
    // compiler from dropping the work behind it.
    wk::lib::Dispatch(app, "menu", nlohmann::json::object(),
                      [&](const wk::lib::Reply& r) { body = r ? *r : r.error(); });
    benchmark::DoNotOptimize(body);
  }
}

// One row of the floor's item query; the members stand in the order of its columns, because the
// rows are filled in by position.
struct Item {
  std::string id, name;
  int64_t price, tax;
  bool available, has_options;
};

// Each round opens the file, reads the categories and then runs one item query per category, 41
// queries for the 40 that Fill made. The statement is prepared anew for each category.
void BM_Floor_RawOpenAndQueries(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    // Without the create flag the file must already exist, which Fill sees to. NOMUTEX drops
    // SQLite's own locking of the connection, which is fine as a single thread uses it.
    sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* cats = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, name FROM categories ORDER BY sort, name", -1, &cats,
                       nullptr);
    std::vector<std::pair<std::string, std::string>> categories;
    // SQLite's text pointers last only until the next step or the finalize, so each value is
    // copied into a string.
    while (sqlite3_step(cats) == SQLITE_ROW)
      categories.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(cats, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(cats, 1)));
    sqlite3_finalize(cats);
    std::vector<Item> items;
    for (auto& c : categories) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT i.id, i.name, i.price_cents, i.tax_rate, i.available, "
                         "EXISTS (SELECT 1 FROM option_groups AS g WHERE g.item_id = i.id) "
                         "FROM items AS i WHERE i.category_id = ?1 ORDER BY i.sort, i.name",
                         -1, &s, nullptr);
      // SQLITE_STATIC makes SQLite keep the pointer without a copy; the string lives in
      // categories, which doesn't change while the statement runs.
      sqlite3_bind_text(s, 1, c.first.c_str(), -1, SQLITE_STATIC);
      while (sqlite3_step(s) == SQLITE_ROW)
        items.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                         sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3),
                         sqlite3_column_int64(s, 4) == 1, sqlite3_column_int64(s, 5) == 1});
      sqlite3_finalize(s);
    }
    benchmark::DoNotOptimize(items);
    // Each statement is finalized by now. With one still open, sqlite3_close_v2 would put off the
    // real close and the round would leave out part of the cost.
    sqlite3_close_v2(db);
  }
}

BENCHMARK(BM_MenuThroughDispatcher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_RawOpenAndQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

// The data directory is set before the path is asked for, and the menu is filled in before any
// benchmark opens the file.
int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  wk::App app;
  g_path = *wk::db::DbPath(app);
  Fill();
  return wk::bench::RunBenchmarks(argc, argv);
}
