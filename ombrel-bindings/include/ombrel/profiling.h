// Timing regions: a named set of regions, each a list of timed samples. Conversions to and from
// the wire messages are in ombrel/profiling_wire.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrel/ffi.h"

namespace ombrel::profiling {

__extension__ typedef unsigned __int128 u128;

// Decimal digits of a 128-bit count.
std::string u128_to_string(u128 v);

// A length of time with nanosecond resolution; nanos is always below 1e9.
struct Duration {
  uint64_t secs = 0;
  uint32_t nanos = 0;

  static constexpr Duration from_nanos(uint64_t n) {
    return {n / 1'000'000'000, static_cast<uint32_t>(n % 1'000'000'000)};
  }
  constexpr u128 as_nanos() const { return u128{secs} * 1'000'000'000 + nanos; }
  friend constexpr bool operator==(Duration, Duration) = default;
};

// A point of the monotonic clock.
struct Timespec {
  uint64_t tv_sec = 0;
  uint32_t tv_nsec = 0;  // always below 1e9

  // `nsec` must be below 1e9.
  static Timespec new_(uint64_t sec, uint32_t nsec);
  static Timespec now();
  static constexpr Timespec from_nanos(uint64_t n) {
    return {n / 1'000'000'000, static_cast<uint32_t>(n % 1'000'000'000)};
  }
  constexpr u128 as_nanos() const { return u128{tv_sec} * 1'000'000'000 + tv_nsec; }
  // From this point to now; zero if this point lies ahead.
  Duration elapsed() const;
  friend constexpr bool operator==(Timespec, Timespec) = default;
};

// One timed interval. `inner` is the host form, kept equal to start and time in nanoseconds (each
// cut to 64 bits).
class Sample {
 public:
  // Started now, zero duration.
  Sample() : Sample(Timespec::now(), Duration{}) {}
  Sample(Timespec start, Duration time) : start_(start) { set_time(time); }
  static Sample new_(Timespec start, Duration time) { return Sample(start, time); }

  const ffi::ombrel_prof_sample& inner() const { return inner_; }
  Timespec start() const { return start_; }
  Duration time() const { return time_; }
  void set_time(Duration time);

  friend bool operator==(const Sample& a, const Sample& b) {
    return a.start_ == b.start_ && a.time_ == b.time_;
  }

 private:
  ffi::ombrel_prof_sample inner_;
  Timespec start_;
  Duration time_;
};

// A named set of regions, ordered by the bytes of their keys. The operations taking a region
// name work on the key "[" + name() + "] " + region; the others take keys as they are.
// No lock of its own: the owner serialises access.
class ProfRegions {
 public:
  using Map = std::map<std::string, std::vector<Sample>>;
  using FfiMap = std::map<std::string, std::vector<ffi::ombrel_prof_sample>>;

  explicit ProfRegions(std::string name) : name_(std::move(name)) {}
  static ProfRegions new_(std::string name) { return ProfRegions(std::move(name)); }

  const std::string& name() const { return name_; }
  size_t len() const { return map_.size(); }
  bool is_empty() const { return map_.empty(); }
  void clear() { map_.clear(); }

  const Map& get() const { return map_; }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }
  // Consumes the set: its entries in key order; the name is dropped.
  Map into_entries() && { return std::move(map_); }

  // Stores `samples` under `key`, replacing what was there.
  void insert(std::string key, std::vector<Sample> samples);
  // Inserts each entry in turn, each replacing the list under its key.
  void extend(Map entries);

  void start(std::string_view region);
  // Completes the last sample of the region; changes nothing for a missing or empty region.
  void stop(std::string_view region);
  // Null when the region has no key.
  const std::vector<Sample>* get_single(std::string_view region) const;
  FfiMap get_ffi() const;

  static std::string format(std::string_view key, u128 total, size_t entries);

  // Print to standard output, one line per key.
  void print() const;
  void print_total() const;
  void print_single(std::string_view region) const;
  void print_total_single(std::string_view region) const;
  // The lines of print and print_total, joined by "\n" with none after the last.
  std::string print_to_buf() const;
  std::string print_total_to_buf() const;

 private:
  std::string key(std::string_view region) const;

  Map map_;
  std::string name_;
};

}  // namespace ombrel::profiling
