#include "ombrel/profiling_wire.h"

namespace ombrel::profiling {

Sample sample_from_wire(const protocols::profiling::prof_region::Sample& wire) {
  return Sample(Timespec::from_nanos(wire.start), Duration::from_nanos(wire.time));
}

protocols::profiling::prof_region::Sample sample_to_wire(const Sample& sample) {
  protocols::profiling::prof_region::Sample w;
  w.start = static_cast<uint64_t>(sample.start().as_nanos());
  w.time = static_cast<uint64_t>(sample.time().as_nanos());
  return w;
}

ProfRegions regions_from_wire(const protocols::profiling::ProfRegions& wire) {
  ProfRegions out("test");
  for (const auto& region : wire.timer) {
    std::vector<Sample> samples;
    samples.reserve(region.samples.size());
    for (const auto& s : region.samples) samples.push_back(sample_from_wire(s));
    out.insert(region.name, std::move(samples));
  }
  return out;
}

protocols::profiling::ProfRegions regions_to_wire(const ProfRegions& regions) {
  protocols::profiling::ProfRegions out;
  out.timer.reserve(regions.len());
  for (const auto& [key, samples] : regions) {
    auto& region = out.timer.emplace_back();
    region.name = key;
    region.samples.reserve(samples.size());
    for (const Sample& s : samples) region.samples.push_back(sample_to_wire(s));
  }
  return out;
}

}  // namespace ombrel::profiling
