#include "ombrel/profiling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ombrel::profiling {
namespace {

constexpr uint64_t kMax64 = ~uint64_t{0};

std::vector<std::string> keys(const ProfRegions& r) {
  std::vector<std::string> out;
  for (const auto& [k, samples] : r) out.push_back(k);
  return out;
}

Sample sample_of(uint64_t start_ns, uint64_t time_ns) {
  return Sample(Timespec::from_nanos(start_ns), Duration::from_nanos(time_ns));
}

TEST(TimespecTest, NanosecondConversions) {
  Timespec t = Timespec::from_nanos(1'500'000'000);
  EXPECT_EQ(t.tv_sec, 1u);
  EXPECT_EQ(t.tv_nsec, 500'000'000u);
  EXPECT_EQ(t, Timespec::new_(1, 500'000'000));
  EXPECT_TRUE(t.as_nanos() == 1'500'000'000);
  Timespec big = Timespec::new_(kMax64, 999'999'999);
  EXPECT_EQ(u128_to_string(big.as_nanos()), "18446744073709551615999999999");
  Duration d = Duration::from_nanos(kMax64);
  EXPECT_TRUE(d.as_nanos() == kMax64);
}

TEST(TimespecTest, MonotonicClockMovesForward) {
  Timespec a = Timespec::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Timespec b = Timespec::now();
  EXPECT_TRUE(b.as_nanos() > a.as_nanos());
  EXPECT_LT(b.tv_nsec, 1'000'000'000u);
  EXPECT_TRUE(a.elapsed().as_nanos() >= 1'000'000);
  // A point ahead of now has no elapsed time rather than a wrapped one.
  Timespec ahead = Timespec::new_(b.tv_sec + 100, 0);
  EXPECT_EQ(ahead.elapsed(), Duration{});
}

TEST(SampleTest, InnerRecordFollowsStartAndTime) {
  Sample s = sample_of(1000, 250);
  EXPECT_EQ(s.inner().start, 1000u);
  EXPECT_EQ(s.inner().time, 250u);
  s.set_time(Duration::from_nanos(99));
  EXPECT_EQ(s.inner().time, 99u);
  // Beyond 64 bits of nanoseconds only the low 64 bits reach the host form.
  Sample wide(Timespec::new_(kMax64, 5), Duration{kMax64, 0});
  EXPECT_EQ(wide.inner().start, static_cast<uint64_t>(u128{kMax64} * 1'000'000'000 + 5));
  EXPECT_EQ(wide.inner().time, static_cast<uint64_t>(u128{kMax64} * 1'000'000'000));
  Sample fresh;
  EXPECT_EQ(fresh.time(), Duration{});
  EXPECT_EQ(fresh.inner().time, 0u);
  EXPECT_NE(fresh.inner().start, 0u);
}

TEST(ProfRegionsTest, StopWithoutStartChangesNothing) {
  ProfRegions r("s");
  r.stop("never");
  EXPECT_EQ(r.len(), 0u);
  EXPECT_TRUE(r.is_empty());
  r.start("a");
  r.stop("never");
  EXPECT_EQ(r.len(), 1u);
  EXPECT_EQ(r.get_single("never"), nullptr);
}

TEST(ProfRegionsTest, StopCompletesTheLatestStart) {
  ProfRegions r("ombrel-client");
  r.start("genop > read_args");
  r.start("genop > read_args");
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  r.stop("genop > read_args");
  ASSERT_EQ(r.len(), 1u);
  EXPECT_EQ(r.get().begin()->first, "[ombrel-client] genop > read_args");
  const auto* samples = r.get_single("genop > read_args");
  ASSERT_NE(samples, nullptr);
  ASSERT_EQ(samples->size(), 2u);
  EXPECT_EQ((*samples)[0].time(), Duration{});
  EXPECT_TRUE((*samples)[1].time().as_nanos() >= 1'000'000);
  // The host form saw the same stop.
  auto ffi = r.get_ffi();
  ASSERT_EQ(ffi.size(), 1u);
  const auto& host = ffi.begin()->second;
  ASSERT_EQ(host.size(), 2u);
  EXPECT_EQ(host[0].time, 0u);
  EXPECT_EQ(host[1].time, static_cast<uint64_t>((*samples)[1].time().as_nanos()));
  EXPECT_EQ(host[1].start, static_cast<uint64_t>((*samples)[1].start().as_nanos()));
}

TEST(ProfRegionsTest, KeysFollowTheirBytes) {
  ProfRegions r("s");
  r.start("b");
  r.start("a");
  r.start("\xC3\xA9");  // above every ASCII byte
  r.start("Z");
  EXPECT_EQ(keys(r), (std::vector<std::string>{"[s] Z", "[s] a", "[s] b", "[s] \xC3\xA9"}));
  auto ffi = r.get_ffi();
  std::vector<std::string> ffi_keys;
  for (const auto& [k, v] : ffi) ffi_keys.push_back(k);
  EXPECT_EQ(ffi_keys, keys(r));
  auto entries = std::move(r).into_entries();
  EXPECT_EQ(entries.begin()->first, "[s] Z");
}

TEST(ProfRegionsTest, InsertAndExtendReplaceWholeLists) {
  ProfRegions r("s");
  r.insert("[agent] run", {sample_of(1, 1), sample_of(2, 2)});
  r.insert("[agent] run", {sample_of(3, 3)});
  ASSERT_EQ(r.get().at("[agent] run").size(), 1u);

  ProfRegions other("agent");
  other.insert("[agent] run", {sample_of(7, 70), sample_of(8, 80), sample_of(9, 90)});
  other.insert("[agent] load", {});
  r.start("mine");
  r.extend(std::move(other).into_entries());
  EXPECT_EQ(r.len(), 3u);
  const auto& run = r.get().at("[agent] run");
  ASSERT_EQ(run.size(), 3u);
  EXPECT_EQ(run[0], sample_of(7, 70));
  EXPECT_EQ(r.get().at("[agent] load").size(), 0u);
  EXPECT_EQ(r.get_single("mine")->size(), 1u);
  r.clear();
  EXPECT_TRUE(r.is_empty());
}

TEST(ProfRegionsTest, FormatLine) {
  EXPECT_EQ(ProfRegions::format("[s] a", 0, 0), "[s] a: total_time: 0 nsec nr_entries: 0");
  EXPECT_EQ(ProfRegions::format("k", u128{kMax64} * 10, 12),
            "k: total_time: 184467440737095516150 nsec nr_entries: 12");
}

TEST(ProfRegionsTest, PrintToBuf) {
  struct Case {
    const char* what;
    ProfRegions::Map map;
    std::string last;
    std::string total;
  };
  const Case cases[] = {
      {"no keys", {}, "", ""},
      {"one empty list", {{"[s] a", {}}}, "", "[s] a: total_time: 0 nsec nr_entries: 0"},
      {"last sample vs all samples",
       {{"[s] a", {sample_of(0, 5), sample_of(10, 7)}}, {"[s] b", {sample_of(0, 2'000'000'000)}}},
       "[s] a: total_time: 7 nsec nr_entries: 1\n"
       "[s] b: total_time: 2000000000 nsec nr_entries: 1",
       "[s] a: total_time: 12 nsec nr_entries: 2\n"
       "[s] b: total_time: 2000000000 nsec nr_entries: 1"},
      {"empty list between others",
       {{"[s] a", {sample_of(0, 1)}}, {"[s] b", {}}, {"[s] c", {sample_of(0, 3)}}},
       "[s] a: total_time: 1 nsec nr_entries: 1\n[s] c: total_time: 3 nsec nr_entries: 1",
       "[s] a: total_time: 1 nsec nr_entries: 1\n[s] b: total_time: 0 nsec nr_entries: 0\n"
       "[s] c: total_time: 3 nsec nr_entries: 1"},
      {"empty list first",
       {{"[s] a", {}}, {"[s] b", {sample_of(0, 4)}}},
       "[s] b: total_time: 4 nsec nr_entries: 1",
       "[s] a: total_time: 0 nsec nr_entries: 0\n[s] b: total_time: 4 nsec nr_entries: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfRegions r("s");
    r.extend(c.map);
    EXPECT_EQ(r.print_to_buf(), c.last);
    EXPECT_EQ(r.print_total_to_buf(), c.total);
  }
}

TEST(ProfRegionsTest, PrintsToStandardOutput) {
  ProfRegions r("s");
  r.insert("[s] a", {sample_of(0, 5), sample_of(10, 7)});
  r.insert("[s] b", {});

  struct Case {
    const char* what;
    void (*print)(const ProfRegions&);
    std::string out;
  };
  const Case cases[] = {
      {"print", [](const ProfRegions& p) { p.print(); },
       "[s] a: total_time: 7 nsec nr_entries: 1\n"},
      {"print_total", [](const ProfRegions& p) { p.print_total(); },
       "[s] a: total_time: 12 nsec nr_entries: 2\n[s] b: total_time: 0 nsec nr_entries: 0\n"},
      {"print_single a", [](const ProfRegions& p) { p.print_single("a"); },
       "[s] a: total_time: 7 nsec nr_entries: 1\n"},
      {"print_single empty", [](const ProfRegions& p) { p.print_single("b"); }, ""},
      {"print_single missing", [](const ProfRegions& p) { p.print_single("zz"); }, ""},
      {"print_total_single empty", [](const ProfRegions& p) { p.print_total_single("b"); },
       "[s] b: total_time: 0 nsec nr_entries: 0\n"},
      {"print_total_single missing", [](const ProfRegions& p) { p.print_total_single("zz"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    c.print(r);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  }
}

}  // namespace
}  // namespace ombrel::profiling
