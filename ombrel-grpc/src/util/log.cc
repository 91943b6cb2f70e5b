#include "util/log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace util::log {
namespace {

struct Logger {
  Filter filter;
  bool colour = false;
};

// Written once under `install_once`, read after `installed` is seen true.
Logger g_logger;
std::once_flag g_install_once;
std::atomic<bool> g_installed{false};

std::mutex g_sink_mutex;
std::function<void(Level, std::string_view, std::string_view)> g_sink;  // guarded by g_sink_mutex
std::atomic<bool> g_sink_active{false};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Error:
      return "\x1b[31m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Trace:
      return "\x1b[36m";
    case Level::Off:
      break;
  }
  return "";
}

bool colour_for(Style style) {
  switch (style) {
    case Style::Always:
      return true;
    case Style::Never:
      return false;
    case Style::Auto:
      break;
  }
  const char* term = std::getenv("TERM");
  return isatty(STDERR_FILENO) == 1 && term != nullptr && std::string_view(term) != "dumb";
}

void write_all(int fd, const std::string& line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report a failing standard error
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
    case Level::Off:
      break;
  }
  return "OFF";
}

std::optional<Level> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kLevels[] = {
      {"off", Level::Off},   {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info}, {"debug", Level::Debug}, {"trace", Level::Trace},
  };
  for (const auto& [name, level] : kLevels) {
    if (iequals(text, name)) return level;
  }
  return std::nullopt;
}

Filter Filter::parse(std::string_view text) {
  Filter f;
  text = trim(text);
  if (text.empty()) return f;
  f.default_ = Level::Error;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(item)) {
        f.default_ = *level;
      } else {
        f.directives_.push_back({std::string(item), Level::Trace});
      }
      continue;
    }
    std::string_view name = trim(item.substr(0, eq));
    auto level = parse_level(trim(item.substr(eq + 1)));
    if (name.empty() || !level) continue;
    f.directives_.push_back({std::string(name), *level});
  }
  // Longest first, so the first match is the most specific; of two directives for one name the
  // later wins.
  std::reverse(f.directives_.begin(), f.directives_.end());
  std::stable_sort(
      f.directives_.begin(), f.directives_.end(),
      [](const Directive& a, const Directive& b) { return a.name.size() > b.name.size(); });
  f.max_ = f.default_;
  for (const auto& d : f.directives_) f.max_ = std::max(f.max_, d.level);
  return f;
}

bool Filter::enabled(Level level, std::string_view target) const {
  if (level == Level::Off || level > max_) return false;
  for (const auto& d : directives_) {
    if (target.substr(0, d.name.size()) == d.name) return level <= d.level;
  }
  return level <= default_;
}

Style parse_style(std::string_view text) {
  if (text == "always") return Style::Always;
  if (text == "never") return Style::Never;
  return Style::Auto;
}

void install() {
  std::call_once(g_install_once, [] {
    const char* filter = std::getenv("OMBREL_LOG");
    const char* style = std::getenv("OMBREL_LOG_STYLE");
    g_logger.filter = Filter::parse(filter != nullptr ? filter : "");
    g_logger.colour = colour_for(parse_style(style != nullptr ? style : "auto"));
    g_installed.store(true, std::memory_order_release);
  });
}

bool enabled(Level level, std::string_view target) {
  if (g_sink_active.load(std::memory_order_acquire)) return true;
  return g_installed.load(std::memory_order_acquire) && g_logger.filter.enabled(level, target);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        bool colour) {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char stamp[40];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(millis.count()));

  std::string line;
  line.reserve(message.size() + target.size() + 48);
  line += '[';
  line += stamp;
  line += ' ';
  if (colour) line += level_colour(level);
  line += level_name(level);
  if (colour) line += "\x1b[0m";
  line += ' ';
  line += target;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void write(Level level, std::string_view target, std::string_view message) {
  if (g_sink_active.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_sink_mutex);
    if (g_sink) g_sink(level, target, message);
  }
  if (!g_installed.load(std::memory_order_acquire) || !g_logger.filter.enabled(level, target)) {
    return;
  }
  write_all(STDERR_FILENO, format_line(level, target, message, g_logger.colour));
}

void set_test_sink(
    std::function<void(Level, std::string_view target, std::string_view message)> sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
  g_sink_active.store(static_cast<bool>(g_sink), std::memory_order_release);
}

}  // namespace util::log
