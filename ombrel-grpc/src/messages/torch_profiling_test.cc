#include "protocols/torch.pb.h"

#include <gtest/gtest.h>

#include "message_test_support.h"
#include "protocols/profiling.pb.h"

namespace {

using namespace msgtest;
using namespace protocols::torch;
using namespace protocols::profiling;
using protocols::error::OmbrelError;

TorchTensor tensor(pb::Bytes data, std::vector<uint32_t> dims, int32_t type) {
  TorchTensor t;
  t.data = std::move(data);
  t.dims = std::move(dims);
  t.type_ = type;
  return t;
}
prof_region::Sample sample(uint64_t start, uint64_t time) {
  prof_region::Sample s;
  s.start = start;
  s.time = time;
  return s;
}
ProfRegion region(std::string name, std::vector<prof_region::Sample> samples) {
  ProfRegion r;
  r.name = std::move(name);
  r.samples = std::move(samples);
  return r;
}
// `result` absent.
ProfilingResponse timers() { return {}; }
ProfilingResponse timers(std::vector<ProfRegion> regions) {
  ProfilingResponse m;
  m.result.emplace().timer = std::move(regions);
  return m;
}
constexpr int32_t kFloat = pb::enum_value(TorchDataType::FLOAT);

TEST(TorchMessages, EncodeAndDecodeBothWays) {
  const TorchTensor image = tensor(bytes({0, 0, 0x80, 0x3F}), {1, 3, 224, 224}, kFloat);
  TorchJitloadForwardRequest forward;
  forward.session_id = 1;
  forward.model_id = 5;
  forward.in_tensors = {image};
  forward.nr_outputs = 1;
  TorchJitloadForwardRequest empty_entry;
  empty_entry.in_tensors.emplace_back();
  TorchJitloadForwardRequest minus_one;
  minus_one.nr_outputs = -1;
  TorchJitloadForwardRequest options;
  options.run_options = bytes({0xDE, 0xAD});
  TorchJitloadForwardResponse failed;
  failed.mut_error().set_agent_error(3);
  TorchJitloadForwardResponse empty_result;
  empty_result.set_result({});
  TorchJitloadForwardResponse with_output;
  with_output.mut_result().out_tensors = {tensor({}, {2}, 0)};

  run_cases({
      encodes("dims only", tensor({}, {1, 3, 224, 224}, 0),
              bytes({0x12, 0x06, 0x01, 0x03, 0xE0, 0x01, 0xE0, 0x01})),
      encodes("data, dims and FLOAT", image,
              bytes({0x0A, 0x04, 0x00, 0x00, 0x80, 0x3F, 0x12, 0x06, 0x01, 0x03, 0xE0, 0x01, 0xE0,
                     0x01, 0x18, 0x07})),
      encodes("host dimension -1", tensor({}, {4294967295u}, 0),
              bytes({0x12, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})),
      encodes("forward request", forward,
              bytes({0x08, 0x01, 0x10, 0x05, 0x22, 0x10, 0x0A, 0x04, 0x00, 0x00, 0x80, 0x3F,
                     0x12, 0x06, 0x01, 0x03, 0xE0, 0x01, 0xE0, 0x01, 0x18, 0x07, 0x28, 0x01})),
      encodes("error agent_error 3", failed, bytes({0x0A, 0x02, 0x10, 0x03})),
      encodes("empty result", empty_result, bytes({0x12, 0x00})),
      encodes("result with one tensor", with_output,
              bytes({0x12, 0x05, 0x0A, 0x03, 0x12, 0x01, 0x02})),
      encodes("type 9 is not named but kept", tensor({}, {}, 9), bytes({0x18, 0x09})),
      encodes("empty tensor", TorchTensor{}, {}),
      encodes("empty tensor as an entry", empty_entry, bytes({0x22, 0x00})),
      encodes("nr_outputs -1", minus_one,
              bytes({0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      encodes("run options", options, bytes({0x1A, 0x02, 0xDE, 0xAD})),
  });
}

TEST(TorchMessages, DecodeRules) {
  run_cases({
      decodes("dims one by one and packed", bytes({0x10, 0x01, 0x10, 0x03, 0x12, 0x01, 0x05}),
              tensor({}, {1, 3, 5}, 0), bytes({0x12, 0x03, 0x01, 0x03, 0x05})),
      decodes("empty packed run appends nothing", bytes({0x10, 0x01, 0x12, 0x00, 0x10, 0x02}),
              tensor({}, {1, 2}, 0), bytes({0x12, 0x02, 0x01, 0x02})),
      decodes(
          "later member wins", bytes({0x0A, 0x02, 0x10, 0x03, 0x12, 0x00}),
          [] {
            TorchJitloadForwardResponse r;
            r.set_result({});
            return r;
          }(),
          bytes({0x12, 0x00})),
      rejects<TorchTensor>("dim above 2^32-1", bytes({0x10, 0x80, 0x80, 0x80, 0x80, 0x10})),
      rejects<TorchTensor>("type outside int32", bytes({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})),
      rejects<TorchJitloadForwardRequest>("nr_outputs outside int32",
                                          bytes({0x28, 0x80, 0x80, 0x80, 0x80, 0x08})),
  });
}

TEST(TorchOneof, EmptyResponseHasNeitherMember) {
  auto r = decode_ok<TorchJitloadForwardResponse>({});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_error());
  EXPECT_TRUE(same_message(r->take_result(), TorchJitloadForwardResult{}));
  EXPECT_FALSE(r->result_.has_value());
}

TEST(TorchEnum, NamesAreExactMixedCase) {
  EXPECT_EQ(pb::enum_from_str<TorchDataType>("FLOAT"), TorchDataType::FLOAT);
  EXPECT_EQ(pb::enum_from_str<TorchDataType>("Float"), std::nullopt);
  EXPECT_EQ(pb::enum_from_str<TorchDataType>("UInt8"), TorchDataType::UInt8);
  EXPECT_EQ(pb::enum_from_str<TorchDataType>("UINT8"), std::nullopt);
  EXPECT_EQ(pb::enum_value(*pb::enum_from_str<TorchDataType>("UInt8")), 1);
  EXPECT_EQ(pb::enum_value(TorchDataType::FLOAT), 7);
  EXPECT_EQ(pb::enum_from_i32<TorchDataType>(7), TorchDataType::FLOAT);
  EXPECT_EQ(pb::enum_from_i32<TorchDataType>(8), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<TorchDataType>(9), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<TorchDataType>(-7), std::nullopt);
}

TEST(ProfilingMessages, EncodeAndDecodeBothWays) {
  ProfilingRequest req;
  req.session_id = 1;
  ProfRegion one_empty_sample = region("", {sample(0, 0)});
  run_cases({
      encodes("request", req, bytes({0x08, 0x01})),
      encodes("sample", sample(1000, 250), bytes({0x08, 0xE8, 0x07, 0x10, 0xFA, 0x01})),
      encodes("sample at 2^64-1", sample(UINT64_MAX, 0),
              bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      encodes("one region with one sample", timers({region("run", {sample(1000, 250)})}),
              bytes({0x0A, 0x0F, 0x0A, 0x0D, 0x0A, 0x03, 0x72, 0x75, 0x6E, 0x12, 0x06, 0x08, 0xE8,
                     0x07, 0x10, 0xFA, 0x01})),
      encodes("result present and empty", timers(std::vector<ProfRegion>{}), bytes({0x0A, 0x00})),
      encodes("result absent", timers(), {}),
      encodes("zero sample", sample(0, 0), {}),
      encodes("zero sample as an entry", one_empty_sample, bytes({0x12, 0x00})),
  });
}

TEST(ProfilingMessages, DecodeRules) {
  run_cases({
      decodes("empty input: result absent", {}, timers()),
      decodes("0A 00: result present", bytes({0x0A, 0x00}), timers(std::vector<ProfRegion>{})),
      // A merge would keep the region "run" as well.
      decodes("second result replaces the first",
              bytes({0x0A, 0x07, 0x0A, 0x05, 0x0A, 0x03, 0x72, 0x75, 0x6E, 0x0A, 0x05, 0x0A, 0x03,
                     0x0A, 0x01, 0x78}),
              timers({region("x", {})}), bytes({0x0A, 0x05, 0x0A, 0x03, 0x0A, 0x01, 0x78})),
      rejects<ProfilingResponse>("region name not UTF-8",
                                 bytes({0x0A, 0x05, 0x0A, 0x03, 0x0A, 0x01, 0xFF})),
      rejects<ProfRegion>("name with a lone continuation byte", bytes({0x0A, 0x02, 0x61, 0x80})),
  });
}

TEST(ProfilingMessages, AbsentAndEmptyResultDiffer) {
  EXPECT_FALSE(timers() == timers(std::vector<ProfRegion>{}));
}

}  // namespace
