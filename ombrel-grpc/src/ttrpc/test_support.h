// Helpers shared by the ttrpc tests: log capture and small envelope builders.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "util/log.h"

namespace ttrpc::testing_support {

// Captures every log line while alive.
class LogCapture {
 public:
  LogCapture() {
    util::log::set_test_sink(
        [this](util::log::Level level, std::string_view target, std::string_view message) {
          std::lock_guard lock(mu_);
          lines_.push_back(std::string(util::log::level_name(level)) + " " + std::string(target) +
                           " " + std::string(message));
        });
  }
  ~LogCapture() { util::log::set_test_sink(nullptr); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool contains(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace ttrpc::testing_support
