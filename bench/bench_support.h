// Set-up shared by the benchmarks: a temporary folder, databases with the schema, the
// check that ends a broken set-up, and the run that reports a ratio against its floor.
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"

namespace wk::bench {

// Ends the program when the set-up failed: a benchmark of a broken database means nothing.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "setup failed: %s\n", what);
    std::exit(1);
  }
}

// A statement for a floor measurement; a floor that cannot prepare its SQL measures nothing.
inline sqlite3_stmt* PrepareRaw(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK, sql);
  return s;
}

// A temporary folder, removed with its contents at the end of the run.
class BenchDir {
 public:
  BenchDir() {
    char tmpl[] = "/tmp/wk-bench-XXXXXX";
    const char* made = mkdtemp(tmpl);
    Check(made != nullptr, "temporary folder");
    path_ = made;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A connection to `path` as the register opens it, with the schema step done.
inline sql::Db OpenWithSchema(const std::string& path) {
  auto db = db::OpenWithSchema(path);
  Check(db.ok(), "open");
  return std::move(*db);
}

// The usual table, then one line per comparison of a benchmark with its floor by their
// real and CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string subject, std::string floor, std::string label, double target) {
    Also(std::move(subject), std::move(floor), std::move(label), target);
  }
  // A further comparison, printed after the earlier ones.
  void Also(std::string subject, std::string floor, std::string label, double target) {
    comparisons_.push_back({std::move(subject), std::move(floor), std::move(label), target});
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        double n = static_cast<double>(run.iterations);
        seconds_[run.run_name.function_name] = {run.real_accumulated_time / n,
                                                run.cpu_accumulated_time / n};
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& c : comparisons_) {
      auto [subject, subject_cpu] = seconds_[c.subject];
      auto [floor, floor_cpu] = seconds_[c.floor];
      if (subject > 0 && floor > 0 && floor_cpu > 0)
        std::printf(
            "%s: %.3f ms, floor %.3f ms, ratio %.2fx (CPU time %.2fx); target: at most %gx\n",
            c.label.c_str(), subject * 1e3, floor * 1e3, subject / floor, subject_cpu / floor_cpu,
            c.target);
    }
  }

 private:
  struct Comparison {
    std::string subject, floor, label;
    double target;
  };
  std::vector<Comparison> comparisons_;
  std::map<std::string, std::pair<double, double>> seconds_;  // real and CPU seconds
};

// Runs the benchmarks given on the command line, with `reporter` when there is one.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (reporter) {
    benchmark::RunSpecifiedBenchmarks(reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace wk::bench
