// Importing a menu CSV of 5,000 items through the import operation, against the floor of
// inserting the same rows with raw SQLite in one transaction. Target: at most 3x the floor.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "menu/master.h"
#include "platform/uuid.h"
#include "store/db.h"

namespace {

// 50 categories of 100 items make the 5,000 rows; the label given to the reporter in main repeats
// that number and has to follow a change here.
constexpr int kCategories = 50;
constexpr int kItemsPerCategory = 100;

std::string g_dir;
std::string g_csv;

struct Row {
  std::string category;
  std::string item;
  int64_t price_cents;
  int64_t tax_rate;
};
// The rows of the CSV in file order, so that the floor writes the same data. All items of a
// category stand together, which the floor relies on to notice where a new one begins.
std::vector<Row> g_rows;

// Writes each row to the CSV text and to g_rows together, so the two can't drift apart. Item 4 of
// category 3 costs 100 + 21 + 4 = 125 cents at 19 percent; odd items get 7. The takeaway rate
// stays empty, which the floor matches with NULL.
void MakeMenu() {
  std::string csv =
      "\xEF\xBB\xBFKategorie;Artikel;Preis;Steuersatz;Steuersatz ausser Haus;Verfuegbar\r\n";
  for (int c = 0; c < kCategories; ++c) {
    for (int i = 0; i < kItemsPerCategory; ++i) {
      // The quote marks inside the name have to be escaped in a CSV field, so this work is part of
      // the import being timed.
      Row r{"Kategorie Nr. " + std::to_string(c), "Artikel \"" + std::to_string(i) + "\" mit Käse",
            100 + c * 7 + i, i % 2 ? 7 : 19};
      csv += wk::master::CsvField(r.category) + ";" + wk::master::CsvField(r.item) + ";" +
             wk::master::CsvPrice(r.price_cents) + ";" + std::to_string(r.tax_rate) + ";;1\r\n";
      // Moved last, because the CSV line above still reads the row.
      g_rows.push_back(std::move(r));
    }
  }
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anyone reads it.
  std::ofstream(g_csv, std::ios::binary) << csv;
}

// The -wal and -shm files go too: SQLite could otherwise take an old log for part of the new
// database. Removing a file that isn't there is no error.
wk::sql::Db Fresh(const std::string& name) {
  std::string path = g_dir + "/" + name;
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  return wk::bench::OpenWithSchema(path);
}

// Empties the tables between rounds. The checkpoint moves the log into the database and cuts it to
// zero length, so that the next timed round doesn't start with the log of these deletes. A failure
// aborts, as later rounds would run on leftover rows.
void Clear(wk::sql::Db& db) {
  if (!db.Exec("DELETE FROM items; DELETE FROM categories; PRAGMA wal_checkpoint(TRUNCATE)"))
    std::abort();
}

void BM_ImportMenuCsv(benchmark::State& state) {
  wk::sql::Db db = Fresh("import.sqlite");
  for (auto _ : state) {
    state.PauseTiming();
    Clear(db);
    state.ResumeTiming();
    auto r = wk::master::ApplyMenuCsv(db, g_csv);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  // Reported as rows per second over all rounds, in the same unit as the floor.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_rows.size()));
}

// The same rows, ids made beforehand, written with two prepared statements.
void BM_Floor_RawInsertsOneTransaction(benchmark::State& state) {
  wk::sql::Db db = Fresh("floor.sqlite");
  std::map<std::string, std::string> category_ids;
  std::vector<std::string> item_ids;
  for (const auto& r : g_rows) {
    // emplace keeps the first id of a category and ignores the ones offered by its other 99 rows.
    category_ids.emplace(r.category, wk::NewUuid());
    item_ids.push_back(wk::NewUuid());
  }
  for (auto _ : state) {
    state.PauseTiming();
    Clear(db);
    state.ResumeTiming();
    auto tx = wk::sql::Tx::Begin(db);
    auto cat = wk::sql::Stmt::Prepare(
        db,
        "INSERT INTO categories (id, name, sort, updated_at, dirty) VALUES (?1, ?2, ?3, ?4, 1)");
    auto item = wk::sql::Stmt::Prepare(
        db,
        "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, "
        "available, sort, updated_at, dirty) VALUES (?1, ?2, ?3, ?4, ?5, NULL, 1, ?6, ?7, 1)");
    if (!tx || !cat || !item) state.SkipWithError("prepare failed");
    int64_t sort = 0;
    std::string last;
    for (size_t i = 0; i < g_rows.size(); ++i) {
      const Row& r = g_rows[i];
      const std::string& cid = category_ids[r.category];
      // A change of name starts a category: it is inserted before its items and their sort begins
      // again at 1. The category's own sort is its first row's position, so 1, 101, 201 and so on.
      if (r.category != last) {
        cat->Reset();
        cat->Bind(1, cid).Bind(2, r.category).Bind(3, static_cast<int64_t>(i + 1)).Bind(4, "t");
        (void)cat->Run();
        last = r.category;
        sort = 0;
      }
      // SQLite refuses new values on a statement that has been stepped and not reset.
      item->Reset();
      item->Bind(1, item_ids[i]).Bind(2, cid).Bind(3, r.item).Bind(4, r.price_cents);
      item->Bind(5, r.tax_rate).Bind(6, ++sort).Bind(7, "t");
      (void)item->Run();
    }
    // Assigning a failure drops the prepared statements, so neither is left on the connection when
    // the transaction commits.
    cat = wk::Fail("");
    item = wk::Fail("");
    if (!tx->Commit()) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_rows.size()));
}

BENCHMARK(BM_ImportMenuCsv)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Floor_RawInsertsOneTransaction)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  g_dir = dir.path();
  g_csv = dir.File("menu.csv");
  MakeMenu();
  // The two names must be those of the registered functions, as the reporter is given nothing else
  // to find them by.
  wk::bench::RatioReporter reporter("BM_ImportMenuCsv", "BM_Floor_RawInsertsOneTransaction",
                                    "menu import of 5000 items", 3);
  return wk::bench::RunBenchmarks(argc, argv, &reporter);
}
