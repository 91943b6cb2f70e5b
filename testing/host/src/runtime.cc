// Plugin registration, logging and profiling of the stand-in host.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ombrel/host_calls.h"
#include "state.h"

namespace ombrel::ffi {

using testing_host::internal::guarded;
using testing_host::internal::kInvalid;
using testing_host::internal::state;

extern "C" {

int register_plugin_functions(ombrel_op* ops, size_t nr_ops) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "register_plugin_functions", {static_cast<int64_t>(nr_ops)})) {
      return *f;
    }
    if (ops == nullptr && nr_ops != 0) return kInvalid;
    s.registrations.push_back({ops, nr_ops});
    return 0;
  });
}

void slog_print(int level, int flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  if (format != nullptr) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
      text.resize(static_cast<size_t>(n) + 1);
      std::vsnprintf(text.data(), text.size(), format, args);
      text.resize(static_cast<size_t>(n));
    }
  }
  va_end(args);
  testing_host::internal::guarded_void([&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    (void)record(s, "slog_print", {level, flags});
    s.log.push_back({level, flags, std::move(text)});
  });
}

bool ombrel_prof_enabled(void) {
  return guarded(false, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_prof_enabled", {})) return *f != 0;
    return s.prof_enabled;
  });
}

int ombrel_prof_region_init(ombrel_prof_region* region, const char* name) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_prof_region_init", {name != nullptr})) return *f;
    if (region == nullptr) {
      fault(s, "ombrel_prof_region_init: null region");
      return kInvalid;
    }
    // Room for a name of 256 bytes and its NUL.
    auto& buf = s.region_names.emplace_back(new char[257]());
    if (name != nullptr) std::strncpy(buf.get(), name, 256);
    region->name = buf.get();
    region->name_owned = true;
    region->nr_entries = 0;
    if (s.region_capacity != 0) {
      auto& samples = s.region_samples.emplace_back(new ombrel_prof_sample[s.region_capacity]());
      region->samples = samples.get();
    } else {
      region->samples = nullptr;
    }
    region->size = s.region_capacity;
    return 0;
  });
}

int ombrel_prof_regions_print_all(ombrel_prof_region* regions, size_t nr_regions) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f =
            record(s, "ombrel_prof_regions_print_all", {static_cast<int64_t>(nr_regions)})) {
      return *f;
    }
    if (regions == nullptr && nr_regions != 0) return kInvalid;
    for (size_t i = 0; i < nr_regions; ++i) {
      const ombrel_prof_region& r = regions[i];
      if (r.nr_entries > r.size || (r.nr_entries != 0 && r.samples == nullptr)) {
        fault(s, "ombrel_prof_regions_print_all: more entries than room");
        return kInvalid;
      }
      uint64_t total = 0;
      for (size_t j = 0; j < r.nr_entries; ++j) total += r.samples[j].time;
      std::string line = std::string(r.name ? r.name : "") + ": " + std::to_string(r.nr_entries) +
                         " samples, " + std::to_string(total) + " nsec";
      std::printf("%s\n", line.c_str());
      s.printed.push_back(std::move(line));
    }
    std::fflush(stdout);
    return 0;
  });
}

}  // extern "C"

}  // namespace ombrel::ffi
