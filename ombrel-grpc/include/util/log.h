// The process-wide levelled logger: whole lines to standard error, one target per module path
// ("ttrpc::connection", "ombrel_client::ops::genop"), filtered by OMBREL_LOG and coloured by
// OMBREL_LOG_STYLE. Nothing is written until `install` has run once in the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR" ... "TRACE"
// Case-insensitive "off", "error", "warn", "info", "debug", "trace".
std::optional<Level> parse_level(std::string_view text);

// The filter of OMBREL_LOG: comma-separated directives, each "LEVEL" (the level of every target
// that no named directive matches), "TARGET=LEVEL" or a bare "TARGET" (trace). A target is
// matched by prefix; the longest matching name wins. Directives that do not parse are ignored.
// Unset or empty means "info"; directives that name no bare level leave unmatched targets at
// "error", so failures stay visible.
class Filter {
 public:
  static Filter parse(std::string_view text);
  bool enabled(Level level, std::string_view target) const;
  // The most verbose level any target can have: a fast first check.
  Level max_level() const { return max_; }

 private:
  struct Directive {
    std::string name;
    Level level;
  };
  Level default_ = Level::Info;
  Level max_ = Level::Info;
  std::vector<Directive> directives_;  // longest name first
};

enum class Style { Auto, Always, Never };
// "auto", "always", "never"; anything else is Auto.
Style parse_style(std::string_view text);

// Reads OMBREL_LOG and OMBREL_LOG_STYLE and installs the logger. Only the first call in the
// process has an effect; it is safe from any thread.
void install();

bool enabled(Level level, std::string_view target);
// Writes "[LEVEL target] message" as one line with a single write, when enabled.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
  write(Level::Error, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
  write(Level::Warn, target, message);
}
inline void info(std::string_view target, std::string_view message) {
  write(Level::Info, target, message);
}
inline void debug(std::string_view target, std::string_view message) {
  write(Level::Debug, target, message);
}
inline void trace(std::string_view target, std::string_view message) {
  write(Level::Trace, target, message);
}

// Formats one line (with its newline) as the logger writes it.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        bool colour);

// For tests: from now on every line, at every level and whether or not the installed filter
// passes it, also goes to `sink` (nullptr to stop).
void set_test_sink(
    std::function<void(Level, std::string_view target, std::string_view message)> sink);

}  // namespace util::log
