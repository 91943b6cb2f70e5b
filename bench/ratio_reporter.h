// Prints, after the usual table, each benchmark's time as a ratio of its baseline measured in
// the same run. A benchmark named "X/case" is compared with "baseline_of(X)/case".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of (measured prefix, baseline prefix), e.g. {"encode", "memcpy"}.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
      : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratios to the baseline of the same run:\n");
    for (const auto& [name, t] : times_) {
      for (const auto& [measured, baseline] : pairs_) {
        if (name.rfind(measured + "/", 0) != 0) continue;
        std::string base = baseline + name.substr(measured.size());
        auto it = times_.find(base);
        if (it == times_.end() || it->second <= 0) continue;
        std::printf("  %-48s %6.2fx  (vs %s)\n", name.c_str(), t / it->second, base.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
};

}  // namespace bench
