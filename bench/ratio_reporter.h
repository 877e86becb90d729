// The console table, then one line with the ratio of a benchmark to its floor.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace wk::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints "<label> / floor = <ratio> (target: at most 2.00)" from the runs whose names
  // start with `measured` and `floor`.
  RatioReporter(std::string label, std::string measured, std::string floor)
      : label_(std::move(label)), measured_(std::move(measured)), floor_(std::move(floor)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double measured = Time(measured_);
    double floor = Time(floor_);
    if (measured > 0 && floor > 0)
      std::printf("%s / floor = %.2f (target: at most 2.00)\n", label_.c_str(), measured / floor);
  }

 private:
  double Time(const std::string& prefix) const {
    for (const auto& [name, t] : times_)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0;
  }
  std::string label_, measured_, floor_;
  std::map<std::string, double> times_;
};

}  // namespace wk::bench
