// Reading rules that hold across the schema: last occurrence wins, sub-messages and oneof
// members are replaced rather than merged, repeated scalars take packed and single values mixed,
// and merge_from builds on the message it is given.
#include <gtest/gtest.h>

#include "message_test_support.h"
#include "protocols/genop.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"

namespace {

using namespace msgtest;
using namespace protocols::tensorflow;

// -1 as a varint. Negative numbers are widened to 64 bits, so nine FF bytes carry 63 one-bits and
// the final 01 carries the last, even for int32 fields.
const pb::Bytes kMinusOne = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});

// In the rows that go back to zero, false or empty, the later default has to overwrite the earlier
// value: 08 07 08 00 decodes to a default message, which encodes to nothing.
TEST(LastOccurrenceWins, ForEveryScalarKind) {
  protocols::resources::CreateResourceResponse int64_7;
  int64_7.resource_id = 7;
  protocols::genop::GenopArg bytes_42;
  bytes_42.buf = bytes({0x42});
  TFNode string_b;
  string_b.name = "b";
  TFNode int32_minus_one;
  int32_minus_one.id = -1;
  TFTensor enum_99;
  enum_99.type_ = 99;
  run_cases({
      decodes("int64", bytes({0x08, 0x05, 0x08, 0x07}), int64_7, bytes({0x08, 0x07})),
      decodes("uint32 back to 0", bytes({0x08, 0x07, 0x08, 0x00}),
              protocols::session::CreateSessionResponse{}, bytes({})),
      decodes("bool back to false", bytes({0x08, 0x01, 0x08, 0x00}),
              TensorflowModelUnloadResponse{}, bytes({})),
      decodes("uint64 back to 0", bytes({0x08, 0x05, 0x10, 0x01, 0x08, 0x00, 0x10, 0x00}),
              protocols::profiling::prof_region::Sample{}, bytes({})),
      decodes("bytes", bytes({0x1A, 0x01, 0x41, 0x1A, 0x01, 0x42}), bytes_42,
              bytes({0x1A, 0x01, 0x42})),
      decodes("bytes back to empty", bytes({0x1A, 0x01, 0x41, 0x1A, 0x00}),
              protocols::genop::GenopArg{}, bytes({})),
      decodes("string", bytes({0x0A, 0x01, 0x61, 0x0A, 0x01, 0x62}), string_b,
              bytes({0x0A, 0x01, 0x62})),
      decodes("int32", cat({bytes({0x10, 0x05, 0x10}), kMinusOne}), int32_minus_one),
      decodes("enum", bytes({0x18, 0x01, 0x18, 0x63}), enum_99, bytes({0x18, 0x63})),
  });
}

// A second occurrence starts from an empty message, so what the first one held is lost. In
// TensorflowModelRunResponse tag 0A is the error and 12 the result; in the unload response 12 is
// the error.
TEST(LastOccurrenceWins, MessageMembersAreDecodedFresh) {
  TensorflowLiteModelRunResponse empty_result;
  empty_result.set_result({});
  TensorflowModelRunResponse error_after_result;
  error_after_result.mut_error().set_ombrel_error(2);
  TensorflowModelUnloadResponse second_error;
  second_error.error.emplace().set_agent_error(4);
  run_cases({
      // A merge would give one output tensor.
      decodes("same member twice", bytes({0x12, 0x02, 0x0A, 0x00, 0x12, 0x00}), empty_result,
              bytes({0x12, 0x00})),
      decodes("error after result", bytes({0x12, 0x02, 0x0A, 0x00, 0x0A, 0x02, 0x08, 0x02}),
              error_after_result, bytes({0x0A, 0x02, 0x08, 0x02})),
      decodes("singular message field twice",
              bytes({0x12, 0x02, 0x08, 0x03, 0x12, 0x02, 0x10, 0x04}), second_error,
              bytes({0x12, 0x02, 0x10, 0x04})),
  });
}

// Tag 10 brings one dims value and tag 12 a packed run; both append in arrival order, and the
// encoder writes a single run. In the first row its length is 0C: ten bytes for -1 and one each
// for 1 and 2.
TEST(RepeatedScalars, PackedAndSingleValuesMix) {
  TFLiteTensor lite;
  lite.dims = {-1, 1, 2};
  TFTensor wide;
  // AC 02 is 44 + 2 * 128 = 300 and 80 01 is 128. The zero is a list element, so it is written as
  // 00 rather than dropped like a zero scalar field.
  wide.dims = {300, 128, 0};
  TFTensor mixed;
  mixed.data = bytes({0x41});
  mixed.dims = {1, 2, 3};
  mixed.type_ = 1;
  TFTensor negative;
  // INT64_MIN has only bit 63 set: nine 80 bytes and 01. The run length 15 hex is 21, from 10 + 1
  // + 10 bytes.
  negative.dims = {-1, 5, INT64_MIN};
  run_cases({
      decodes("single negative then a packed run",
              cat({bytes({0x10}), kMinusOne, bytes({0x12, 0x02, 0x01, 0x02})}), lite,
              cat({bytes({0x12, 0x0C}), kMinusOne, bytes({0x01, 0x02})})),
      decodes("multi-byte values", bytes({0x12, 0x04, 0xAC, 0x02, 0x80, 0x01, 0x10, 0x00}), wide,
              bytes({0x12, 0x05, 0xAC, 0x02, 0x80, 0x01, 0x00})),
      decodes("runs between other fields",
              bytes({0x12, 0x01, 0x01, 0x0A, 0x01, 0x41, 0x10, 0x02, 0x18, 0x01, 0x12, 0x01, 0x03}),
              mixed, bytes({0x0A, 0x01, 0x41, 0x12, 0x03, 0x01, 0x02, 0x03, 0x18, 0x01})),
      decodes("negative int64 values",
              cat({bytes({0x12, 0x0A}), kMinusOne,
                   bytes({0x10, 0x05, 0x12, 0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                          0x80, 0x01})}),
              negative,
              cat({bytes({0x12, 0x15}), kMinusOne,
                   bytes({0x05, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})})),
  });
}

// The 500 negative values take ten bytes each, so the run's length prefix needs more than one
// byte.
TEST(RepeatedScalars, LongPackedRunRoundTrips) {
  TFTensor t;
  for (int64_t i = -500; i < 500; ++i) t.dims.push_back(i * 1000003);
  auto back = decode_ok<TFTensor>(encode_ok(t));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dims, t.dims);
}

// The input holds a node named b (22 03 0A 01 62) and model_id 5 (10 05). The list grows at its
// end, while session_id and run_options keep their values because the input lacks them.
TEST(MergeFrom, BuildsOnTheMessageItIsGiven) {
  TensorflowModelRunRequest m;
  m.session_id = 9;
  m.run_options = bytes({0x01});
  m.in_nodes.emplace_back().name = "a";
  const pb::Bytes more = bytes({0x22, 0x03, 0x0A, 0x01, 0x62, 0x10, 0x05});
  pb::Reader r(more);
  ASSERT_TRUE(m.merge_from(r).ok());
  EXPECT_EQ(m.session_id, 9u);
  EXPECT_EQ(m.model_id, 5);
  EXPECT_EQ(hex(m.run_options), "01");
  ASSERT_EQ(m.in_nodes.size(), 2u);
  EXPECT_EQ(m.in_nodes[1].name, "b");
}

// The old error holds a code and an unknown field; 12 00 brings an empty error. Both must vanish
// while the field itself stays present.
TEST(MergeFrom, ASingularMessageFieldIsReplacedNotMerged) {
  TensorflowModelUnloadResponse m;
  m.error.emplace().set_ombrel_error(3);
  m.error->mut_special_fields().mut_unknown_fields().add_varint(5, 1);
  const pb::Bytes empty_error = bytes({0x12, 0x00});
  pb::Reader r(empty_error);
  ASSERT_TRUE(m.merge_from(r).ok());
  ASSERT_TRUE(m.error.has_value());
  EXPECT_TRUE(same_message(*m.error, protocols::error::OmbrelError{}));
}

}  // namespace
