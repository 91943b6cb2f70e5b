// Records without a schema field survive a decode and come back on encode, grouped by number;
// groups are dropped whole.
#include <gtest/gtest.h>

#include "message_test_support.h"
#include "protocols/async/agent.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"

namespace {

using namespace msgtest;
using protocols::error::OmbrelError;
using protocols::genop::GenopArg;
using protocols::genop::GenopRequest;
using protocols::genop::GenopResponse;
using protocols::session::CreateSessionRequest;
using protocols::session::CreateSessionResponse;
using protocols::tensorflow::TFTensor;

TEST(UnknownFields, AllFourKindsUnderSeveralNumbersComeBackGrouped) {
  const pb::Bytes wire = bytes({
      0x38, 0x07,                                            // 7 varint
      0x08, 0x01,                                            // argtype
      0x4D, 0x01, 0x00, 0x00, 0x00,                          // 9 fixed32
      0x32, 0x02, 0x61, 0x62,                                // 6 bytes
      0x39, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 7 fixed64
      0x10, 0x05,                                            // size
      0x30, 0x03,                                            // 6 varint
      0x3D, 0x04, 0x00, 0x00, 0x00,                          // 7 fixed32
      0x82, 0x01, 0x00,                                      // 16 bytes, two-byte tag
      0x38, 0x08,                                            // 7 varint
      0x35, 0xFF, 0xFF, 0xFF, 0xFF,                          // 6 fixed32
  });
  auto m = decode_ok<GenopArg>(wire);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->argtype, 1u);
  EXPECT_EQ(m->size, 5u);
  const pb::UnknownValues* seven = m->special_fields().unknown_fields().find(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->varints, (std::vector<uint64_t>{7, 8}));
  EXPECT_EQ(seven->fixed64, std::vector<uint64_t>{2});
  EXPECT_EQ(seven->fixed32, std::vector<uint32_t>{4});
  EXPECT_TRUE(seven->length_delimited.empty());

  const pb::Bytes grouped = bytes({
      0x08, 0x01, 0x10, 0x05,  // known fields first
      0x35, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x03, 0x32, 0x02,
      0x61, 0x62, 0x3D, 0x04, 0x00, 0x00, 0x00,              //
      0x39, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x38, 0x07, 0x38, 0x08,                                //
      0x4D, 0x01, 0x00, 0x00, 0x00,                          //
      0x82, 0x01, 0x00,                                      //
  });
  EXPECT_EQ(m->compute_size(), grouped.size());
  EXPECT_EQ(hex(encode_ok(*m)), hex(grouped));
}

TEST(UnknownFields, AddedByHandAreWrittenAfterTheKnownFields) {
  CreateSessionRequest m;
  m.flags = 5;
  auto& unknown = m.mut_special_fields().mut_unknown_fields();
  unknown.add_length_delimited(2, bytes({0x78}));
  unknown.add_fixed64(2, 1);
  unknown.add_varint(300, UINT64_MAX);
  run_cases({encodes(
      "flags, then field 2, then field 300", m,
      bytes({0x08, 0x05, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x01,
             0x78, 0xE0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}))});
}

TEST(UnknownFields, KnownNumberWithAnotherWireTypeIsKeptAsUnknown) {
  CreateSessionResponse session_as_bytes;
  session_as_bytes.mut_special_fields().mut_unknown_fields().add_length_delimited(1, bytes({7}));
  TFTensor dims_as_fixed32;
  dims_as_fixed32.mut_special_fields().mut_unknown_fields().add_fixed32(2, 1);
  GenopResponse error_as_varint = with_unknown_varints(GenopResponse{}, {{1, 5}});
  GenopArg buf_both_ways = with_unknown_varints(GenopArg{}, {{3, 5}});
  buf_both_ways.buf = bytes({0x41});
  protocols::tensorflow::TensorflowModelUnloadResponse error_as_fixed64;
  error_as_fixed64.mut_special_fields().mut_unknown_fields().add_fixed64(2, 9);
  run_cases({
      decodes("uint32 field sent as bytes", bytes({0x0A, 0x01, 0x07}), session_as_bytes,
              bytes({0x0A, 0x01, 0x07})),
      decodes("repeated int64 sent as fixed32", bytes({0x15, 0x01, 0x00, 0x00, 0x00}),
              dims_as_fixed32, bytes({0x15, 0x01, 0x00, 0x00, 0x00})),
      decodes("message member sent as varint", bytes({0x08, 0x05}), error_as_varint,
              bytes({0x08, 0x05})),
      decodes("bytes field sent as varint beside a real one", bytes({0x18, 0x05, 0x1A, 0x01, 0x41}),
              buf_both_ways, bytes({0x1A, 0x01, 0x41, 0x18, 0x05})),
      decodes("message field sent as fixed64",
              bytes({0x11, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), error_as_fixed64,
              bytes({0x11, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})),
  });
}

TEST(UnknownFields, StayWithTheSubMessageTheyArrivedIn) {
  auto r = decode_ok<GenopResponse>(bytes({0x0A, 0x02, 0x18, 0x01}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->special_fields().unknown_fields().empty());
  const pb::UnknownValues* three = r->error().special_fields().unknown_fields().find(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->varints, std::vector<uint64_t>{1});
  EXPECT_EQ(hex(encode_ok(*r)), "0A 02 18 01");

  auto req = decode_ok<GenopRequest>(bytes({0x12, 0x02, 0x30, 0x01, 0x12, 0x02, 0x30, 0x02}));
  ASSERT_TRUE(req);
  ASSERT_EQ(req->read_args.size(), 2u);
  EXPECT_EQ(req->read_args[1].special_fields().unknown_fields().find(6)->varints,
            std::vector<uint64_t>{2});
  EXPECT_EQ(hex(encode_ok(*req)), "12 02 30 01 12 02 30 02");
}

TEST(UnknownFields, GroupsAreSkippedWholeAndNotWrittenBack) {
  const pb::Bytes eight_bytes = bytes({1, 2, 3, 4, 5, 6, 7, 8});
  GenopResponse empty_error;
  empty_error.set_error({});
  CreateSessionResponse session_2;
  session_2.session_id = 2;
  CreateSessionResponse session_4;
  session_4.session_id = 4;
  CreateSessionResponse session_1 = with_unknown_varints(CreateSessionResponse{}, {{2, 5}});
  session_1.session_id = 1;
  run_cases({
      decodes("a group hides a known field", bytes({0x1B, 0x08, 0x63, 0x1C}),
              CreateSessionResponse{}, bytes({})),
      decodes("every wire kind and a nested group inside",
              cat({bytes({0x08, 0x01, 0x1B, 0x08, 0x02, 0x11}), eight_bytes,
                   bytes({0x1A, 0x01, 0x00, 0x25, 0x01, 0x02, 0x03, 0x04, 0x23, 0x08, 0x01, 0x24,
                          0x1C, 0x10, 0x05})}),
              session_1, bytes({0x08, 0x01, 0x10, 0x05})),
      decodes("a group under a known number", bytes({0x0B, 0x0C, 0x08, 0x04}), session_4,
              bytes({0x08, 0x04})),
      decodes("a group inside a sub-message", bytes({0x0A, 0x04, 0x1B, 0x08, 0x01, 0x1C}),
              empty_error, bytes({0x0A, 0x00})),
      // The end tag inside the bytes is data, not the group's end.
      decodes("an end-tag byte inside a group's bytes",
              bytes({0x1B, 0x0A, 0x01, 0x1C, 0x1C, 0x08, 0x02}), session_2, bytes({0x08, 0x02})),
  });
}

TEST(UnknownFields, AccumulateOverSeveralMerges) {
  GenopRequest m;
  m.session_id = 3;
  m.read_args.emplace_back();
  for (const pb::Bytes& part : {bytes({0x12, 0x00, 0x38, 0x01}), bytes({0x38, 0x02})}) {
    pb::Reader r(part);
    ASSERT_TRUE(m.merge_from(r).ok());
  }
  EXPECT_EQ(m.session_id, 3u);
  EXPECT_EQ(m.read_args.size(), 2u);
  EXPECT_EQ(m.special_fields().unknown_fields().find(7)->varints, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(hex(encode_ok(m)), "08 03 12 00 12 00 38 01 38 02");
}

TEST(UnknownFields, AreSizedWithTheirOwnTagsAndLengths) {
  // Field 2^29-1 takes a five-byte tag; a 200-byte value a two-byte length.
  protocols::asynchronous::agent::OmbrelEmpty m;
  auto& unknown = m.mut_special_fields().mut_unknown_fields();
  unknown.add_length_delimited((1u << 29) - 1, pb::Bytes(200, 0xAA));
  unknown.add_fixed32(16, 0);
  EXPECT_EQ(m.compute_size(), (5u + 2u + 200u) + (2u + 4u));
  auto back = decode_ok<protocols::asynchronous::agent::OmbrelEmpty>(encode_ok(m));
  ASSERT_TRUE(back);
  EXPECT_TRUE(same_message(*back, m));
}

}  // namespace
