// The schema step runs on every command: its cost against a bare open that loads the schema.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench_support.h"
#include "store/db.h"

namespace {

std::string g_path;

// The connection lives for one pass of the loop body, so every iteration opens the file afresh and
// runs InitDb on a database that already has its schema.
void BM_OpenWithSchemaStep(benchmark::State& state) {
  for (auto _ : state) {
    auto db = wk::db::OpenDbAt(g_path);
    if (!db || !wk::db::InitDb(*db)) state.SkipWithError("open failed");
  }
}

// SQLite reads the schema only once a statement needs it, so the query on sync_meta makes this
// floor pay for loading it too.
void BM_Floor_OpenPragmasOneQuery(benchmark::State& state) {
  for (auto _ : state) {
    auto db = wk::sql::Db::Open(
        g_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!db) state.SkipWithError("open failed");
    sqlite3_busy_timeout(db->raw(), 5000);
    (void)db->Exec(
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
    benchmark::DoNotOptimize(wk::sql::QueryInt(*db, "SELECT COUNT(*) FROM sync_meta"));
  }
}

BENCHMARK(BM_OpenWithSchemaStep);
BENCHMARK(BM_Floor_OpenPragmasOneQuery);

}  // namespace

int main(int argc, char** argv) {
  wk::bench::BenchDir dir;
  // The path and the tables must exist before the benchmarks run: both open g_path, and the
  // floor's query needs sync_meta.
  g_path = dir.File("wenukasse.sqlite");
  (void)wk::bench::OpenWithSchema(g_path);
  return wk::bench::RunBenchmarks(argc, argv);
}
