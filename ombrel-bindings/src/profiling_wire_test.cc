#include "ombrel/profiling_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel::profiling {
namespace {

using WireSample = protocols::profiling::prof_region::Sample;

WireSample wire_sample(uint64_t start, uint64_t time) {
  WireSample s;
  s.start = start;
  s.time = time;
  return s;
}

protocols::profiling::ProfRegion wire_region(std::string name, std::vector<WireSample> samples) {
  protocols::profiling::ProfRegion r;
  r.name = std::move(name);
  r.samples = std::move(samples);
  return r;
}

TEST(ProfilingWireTest, SampleFromWireSplitsNanoseconds) {
  Sample s = sample_from_wire(wire_sample(1'500'000'000, 250));
  EXPECT_EQ(s.start(), Timespec::new_(1, 500'000'000));
  EXPECT_EQ(s.time(), Duration::from_nanos(250));
  EXPECT_EQ(s.inner().start, 1'500'000'000u);
  EXPECT_EQ(s.inner().time, 250u);
  Sample max = sample_from_wire(wire_sample(~uint64_t{0}, ~uint64_t{0}));
  EXPECT_EQ(sample_to_wire(max), wire_sample(~uint64_t{0}, ~uint64_t{0}));
}

TEST(ProfilingWireTest, SampleToWireCutsTo64Bits) {
  Sample wide(Timespec::new_(~uint64_t{0}, 1), Duration{20'000'000'000, 3});
  WireSample w = sample_to_wire(wide);
  EXPECT_EQ(w.start, static_cast<uint64_t>(u128{~uint64_t{0}} * 1'000'000'000 + 1));
  EXPECT_EQ(w.time, static_cast<uint64_t>(u128{20'000'000'000} * 1'000'000'000 + 3));
}

TEST(ProfilingWireTest, RegionsFromWireKeepNamesAsSent) {
  protocols::profiling::ProfRegions wire;
  wire.timer.push_back(wire_region("[agent] run", {wire_sample(1, 2)}));
  wire.timer.push_back(wire_region("load", {}));
  wire.timer.push_back(wire_region("[agent] run", {wire_sample(5, 6), wire_sample(7, 8)}));
  ProfRegions r = regions_from_wire(wire);
  EXPECT_EQ(r.name(), "test");
  ASSERT_EQ(r.len(), 2u);
  const auto& run = r.get().at("[agent] run");  // the later region's samples
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(sample_to_wire(run[0]), wire_sample(5, 6));
  EXPECT_EQ(sample_to_wire(run[1]), wire_sample(7, 8));
  EXPECT_TRUE(r.get().at("load").empty());
}

TEST(ProfilingWireTest, RegionsToWireFollowKeyOrder) {
  ProfRegions r("agent");
  r.insert("b", {Sample(Timespec::from_nanos(3), Duration::from_nanos(4))});
  r.insert("a", {});
  protocols::profiling::ProfRegions expected;
  expected.timer.push_back(wire_region("a", {}));
  expected.timer.push_back(wire_region("b", {wire_sample(3, 4)}));
  EXPECT_EQ(regions_to_wire(r), expected);
  EXPECT_EQ(regions_to_wire(regions_from_wire(expected)), expected);
}

TEST(ProfilingWireTest, MergedIntoAClientSet) {
  ProfRegions client("ombrel-client");
  client.start("genop");
  client.insert("[agent] run", {});
  protocols::profiling::ProfRegions wire;
  wire.timer.push_back(wire_region("[agent] run", {wire_sample(9, 9)}));
  client.extend(regions_from_wire(wire).into_entries());
  EXPECT_EQ(client.len(), 2u);
  EXPECT_EQ(client.get().at("[agent] run").size(), 1u);
  EXPECT_EQ(client.get_single("genop")->size(), 1u);
}

}  // namespace
}  // namespace ombrel::profiling
