#include "ombrel/ops/genop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testing_host/fixture.h"

namespace ombrel::ops::genop {
namespace {

constexpr uint32_t kVectorAdd = 19;
const char kReadKey[] = "[ombrel-client] genop > session > read_args";
const char kCallKey[] = "[ombrel-client] genop > session > ombrel_genop";

class GenopTest : public testing_host::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    auto s = session::Session::new_(0);
    ASSERT_TRUE(s.ok());
    sess_ = std::make_unique<session::Session>(std::move(*s));
  }

  // Each of the two regions holds `n` samples, all completed.
  void expect_completed_regions(size_t n) {
    ASSERT_EQ(timers_.len(), 2u);
    for (const char* key : {kReadKey, kCallKey}) {
      SCOPED_TRACE(key);
      const auto& samples = timers_.get().at(key);
      ASSERT_EQ(samples.size(), n);
      for (const auto& s : samples) {
        EXPECT_GT(s.inner().time, 0u);
        EXPECT_EQ(s.inner().time, static_cast<uint64_t>(s.time().as_nanos()));
      }
    }
  }

  std::unique_ptr<session::Session> sess_;
  profiling::ProfRegions timers_{"ombrel-client"};
};

std::vector<uint8_t> floats(std::initializer_list<float> v) {
  std::vector<uint8_t> out(v.size() * sizeof(float));
  std::memcpy(out.data(), std::data(v), out.size());
  return out;
}

GenopArg arg(uint32_t type, std::vector<uint8_t> bytes) {
  auto a = GenopArg::from_bytes(type, std::move(bytes));
  EXPECT_TRUE(a.ok());
  return std::move(a).value();
}

TEST_F(GenopTest, NoArgumentsStillCallsTheHostAndTimesBothSteps) {
  ASSERT_TRUE(genop(*sess_, {}, {}, timers_).ok());
  auto calls = testing_host::calls_to("ombrel_genop");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{0, 0}));
  expect_completed_regions(1);
}

TEST_F(GenopTest, HostWritesIntoTheWriteArguments) {
  uint32_t op = kVectorAdd;
  std::vector<uint8_t> op_bytes(4);
  std::memcpy(op_bytes.data(), &op, 4);
  std::vector<GenopArg> read;
  read.push_back(arg(0, op_bytes));
  read.push_back(arg(1, floats({1, 2, 3})));
  read.push_back(arg(1, floats({10, 20, 30.5f})));
  std::vector<GenopArg> write;
  auto out = GenopArg::with_capacity(1, 3 * sizeof(float));
  ASSERT_TRUE(out.ok());
  write.push_back(std::move(*out));

  ASSERT_TRUE(genop(*sess_, read, write, timers_).ok());
  EXPECT_EQ(testing_host::calls_to("ombrel_genop")[0].args, (std::vector<int64_t>{3, 1}));
  EXPECT_EQ(write[0].buf, floats({11, 22, 33.5f}));
  ASSERT_TRUE(genop(*sess_, read, write, timers_).ok());
  expect_completed_regions(2);
}

TEST_F(GenopTest, RefusedCallIsTimedAndReported) {
  testing_host::fail("ombrel_genop", 95);
  std::vector<GenopArg> read;
  read.push_back(arg(3, {1, 2}));
  auto r = genop(*sess_, read, {}, timers_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), Error::runtime(95));
  expect_completed_regions(1);
}

TEST(GenopArgTest, HostRecordDescribesTheBytesAndSurvivesMoves) {
  auto a = GenopArg::from_bytes(7, {5, 6, 7});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->inner.argtype, 7u);
  EXPECT_EQ(a->inner.size, 3u);
  EXPECT_EQ(a->size, 3u);
  EXPECT_EQ(a->argtype, 7u);
  std::vector<GenopArg> moved;
  moved.push_back(std::move(*a));
  moved.reserve(8);
  EXPECT_EQ(moved[0].inner.buf, moved[0].buf.data());
  auto blank = GenopArg::with_capacity(2, 16);
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank->buf, std::vector<uint8_t>(16));
  EXPECT_EQ(GenopArg::with_capacity(2, size_t{1} << 32).error(), Error::invalid_argument());
}

}  // namespace
}  // namespace ombrel::ops::genop
