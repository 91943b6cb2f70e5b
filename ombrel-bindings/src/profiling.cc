#include "ombrel/profiling.h"

#include <time.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace ombrel::profiling {

namespace {

// The last sample's duration as one entry, or nothing for an empty list.
bool last_line(const std::string& key, const std::vector<Sample>& samples, std::string& out) {
  if (samples.empty()) return false;
  out += ProfRegions::format(key, samples.back().time().as_nanos(), 1);
  return true;
}

void total_line(const std::string& key, const std::vector<Sample>& samples, std::string& out) {
  u128 total = 0;
  for (const Sample& s : samples) total += s.time().as_nanos();
  out += ProfRegions::format(key, total, samples.size());
}

void write_stdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string u128_to_string(u128 v) {
  char digits[40];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  std::string out;
  out.reserve(n);
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

Timespec Timespec::new_(uint64_t sec, uint32_t nsec) {
  assert(nsec < 1'000'000'000);
  return {sec, nsec};
}

Timespec Timespec::now() {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) std::abort();  // the monotonic clock is required
  return {static_cast<uint64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

Duration Timespec::elapsed() const {
  Timespec n = now();
  u128 a = as_nanos();
  u128 b = n.as_nanos();
  if (b <= a) return {};
  u128 d = b - a;
  return {static_cast<uint64_t>(d / 1'000'000'000), static_cast<uint32_t>(d % 1'000'000'000)};
}

void Sample::set_time(Duration time) {
  time_ = time;
  inner_.start = static_cast<uint64_t>(start_.as_nanos());
  inner_.time = static_cast<uint64_t>(time_.as_nanos());
}

std::string ProfRegions::key(std::string_view region) const {
  std::string k;
  k.reserve(name_.size() + region.size() + 3);
  k += '[';
  k += name_;
  k += "] ";
  k += region;
  return k;
}

void ProfRegions::insert(std::string key, std::vector<Sample> samples) {
  map_.insert_or_assign(std::move(key), std::move(samples));
}

void ProfRegions::extend(Map entries) {
  // Moves whole nodes across, so no key or sample list is copied.
  while (!entries.empty()) {
    auto node = entries.extract(entries.begin());
    if (auto it = map_.find(node.key()); it != map_.end()) {
      it->second = std::move(node.mapped());
    } else {
      map_.insert(std::move(node));
    }
  }
}

void ProfRegions::start(std::string_view region) { map_[key(region)].emplace_back(); }

void ProfRegions::stop(std::string_view region) {
  auto it = map_.find(key(region));
  if (it == map_.end() || it->second.empty()) return;
  Sample& last = it->second.back();
  last.set_time(last.start().elapsed());
}

const std::vector<Sample>* ProfRegions::get_single(std::string_view region) const {
  auto it = map_.find(key(region));
  return it == map_.end() ? nullptr : &it->second;
}

ProfRegions::FfiMap ProfRegions::get_ffi() const {
  FfiMap out;
  for (const auto& [k, samples] : map_) {
    std::vector<ffi::ombrel_prof_sample> host;
    host.reserve(samples.size());
    for (const Sample& s : samples) host.push_back(s.inner());
    out.emplace_hint(out.end(), k, std::move(host));
  }
  return out;
}

std::string ProfRegions::format(std::string_view key, u128 total, size_t entries) {
  std::string line(key);
  line += ": total_time: ";
  line += u128_to_string(total);
  line += " nsec nr_entries: ";
  line += std::to_string(entries);
  return line;
}

std::string ProfRegions::print_to_buf() const {
  std::string out;
  for (const auto& [k, samples] : map_) {
    size_t mark = out.size();
    if (mark != 0) out += '\n';
    if (!last_line(k, samples, out)) out.resize(mark);
  }
  return out;
}

std::string ProfRegions::print_total_to_buf() const {
  std::string out;
  for (const auto& [k, samples] : map_) {
    if (!out.empty()) out += '\n';
    total_line(k, samples, out);
  }
  return out;
}

void ProfRegions::print() const {
  std::string out;
  for (const auto& [k, samples] : map_) {
    if (last_line(k, samples, out)) out += '\n';
  }
  write_stdout(out);
}

void ProfRegions::print_total() const {
  std::string out;
  for (const auto& [k, samples] : map_) {
    total_line(k, samples, out);
    out += '\n';
  }
  write_stdout(out);
}

void ProfRegions::print_single(std::string_view region) const {
  std::string out;
  if (const auto* samples = get_single(region); samples && last_line(key(region), *samples, out)) {
    out += '\n';
    write_stdout(out);
  }
}

void ProfRegions::print_total_single(std::string_view region) const {
  if (const auto* samples = get_single(region)) {
    std::string out;
    total_line(key(region), *samples, out);
    out += '\n';
    write_stdout(out);
  }
}

}  // namespace ombrel::profiling
