#include "protocols/genop.pb.h"

#include <gtest/gtest.h>

#include "message_test_support.h"
#include "protocols/error.pb.h"
#include "protocols/image.pb.h"

namespace {

using namespace msgtest;
using protocols::error::OmbrelError;
using protocols::genop::GenopArg;
using protocols::genop::GenopRequest;
using protocols::genop::GenopResponse;
using protocols::genop::GenopResult;
using protocols::image::ImageClassificationRequest;
using protocols::image::ImageClassificationResponse;

OmbrelError ombrel_error(int64_t code) {
  OmbrelError e;
  e.set_ombrel_error(code);
  return e;
}
OmbrelError agent_error(int64_t code) {
  OmbrelError e;
  e.set_agent_error(code);
  return e;
}
GenopArg arg(uint32_t argtype, uint32_t size, pb::Bytes buf) {
  GenopArg a;
  a.argtype = argtype;
  a.size = size;
  a.buf = std::move(buf);
  return a;
}
GenopResponse failed(OmbrelError e) {
  GenopResponse r;
  r.set_error(std::move(e));
  return r;
}
GenopResponse succeeded(std::vector<GenopArg> write_args) {
  GenopResponse r;
  r.mut_result().write_args = std::move(write_args);
  return r;
}

TEST(GenopMessages, EncodeAndDecodeBothWays) {
  GenopRequest one_read;
  one_read.session_id = 1;
  one_read.read_args.push_back(arg(0, 4, bytes({0x13, 0, 0, 0})));
  GenopRequest empty_entry;
  empty_entry.read_args.emplace_back();
  GenopRequest both_lists;
  both_lists.session_id = 2;
  both_lists.read_args = {arg(1, 0, {})};
  both_lists.write_args = {arg(2, 0, {}), arg(3, 0, {})};
  GenopArg chunk;
  chunk.argtype = 1;
  chunk.size = 2;
  chunk.buf = bytes({0x09});
  chunk.parts = 3;
  chunk.part_no = 4;
  ImageClassificationRequest image;
  image.session_id = 3;
  image.image = text("abc");
  ImageClassificationResponse tags;
  tags.tags = bytes({0xFF, 0xFE, 0x00});

  run_cases({
      encodes("ombrel_error 0 is still written", ombrel_error(0), bytes({0x08, 0x00})),
      encodes("agent_error 5", agent_error(5), bytes({0x10, 0x05})),
      encodes("agent_error -1", agent_error(-1),
              bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      encodes("ombrel_error -2^63", ombrel_error(INT64_MIN),
              bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})),
      encodes("error unset", OmbrelError{}, {}),
      encodes("response with agent_error 5", failed(agent_error(5)),
              bytes({0x0A, 0x02, 0x10, 0x05})),
      encodes("response with an empty error", failed({}), bytes({0x0A, 0x00})),
      encodes("response with an empty result", succeeded({}), bytes({0x12, 0x00})),
      encodes("response unset", GenopResponse{}, {}),
      encodes("arg size 4", arg(0, 4, bytes({0x13, 0, 0, 0})),
              bytes({0x10, 0x04, 0x1A, 0x04, 0x13, 0x00, 0x00, 0x00})),
      encodes("request with one read arg", one_read,
              bytes({0x08, 0x01, 0x12, 0x08, 0x10, 0x04, 0x1A, 0x04, 0x13, 0x00, 0x00, 0x00})),
      encodes(
          "response with one written arg", succeeded({arg(7, 3, text("abc"))}),
          bytes({0x12, 0x0B, 0x0A, 0x09, 0x08, 0x07, 0x10, 0x03, 0x1A, 0x03, 0x61, 0x62, 0x63})),
      encodes("image request", image, bytes({0x08, 0x03, 0x12, 0x03, 0x61, 0x62, 0x63})),
      encodes("size without bytes", arg(0, 10, {}), bytes({0x10, 0x0A})),
      encodes("all-default arg", GenopArg{}, {}),
      encodes("all-default arg as an entry", empty_entry, bytes({0x12, 0x00})),
      encodes("chunk with every field", chunk,
              bytes({0x08, 0x01, 0x10, 0x02, 0x1A, 0x01, 0x09, 0x20, 0x03, 0x28, 0x04})),
      encodes("session, read args, then write args", both_lists,
              bytes({0x08, 0x02, 0x12, 0x02, 0x08, 0x01, 0x1A, 0x02, 0x08, 0x02, 0x1A, 0x02, 0x08,
                     0x03})),
      encodes("tags that are not UTF-8", tags, bytes({0x0A, 0x03, 0xFF, 0xFE, 0x00})),
  });
}

TEST(GenopMessages, DecodeRules) {
  GenopRequest interleaved;
  interleaved.read_args = {arg(2, 0, {})};
  interleaved.write_args = {arg(1, 0, {}), arg(3, 0, {})};
  run_cases({
      decodes("later member wins (agent_error)", bytes({0x08, 0x07, 0x10, 0x09}), agent_error(9),
              bytes({0x10, 0x09})),
      decodes("later member wins (ombrel_error)", bytes({0x10, 0x09, 0x08, 0x07}), ombrel_error(7),
              bytes({0x08, 0x07})),
      decodes("empty input, error unset", {}, OmbrelError{}),
      decodes("result after error wins", bytes({0x0A, 0x02, 0x10, 0x05, 0x12, 0x00}), succeeded({}),
              bytes({0x12, 0x00})),
      decodes("error after result wins", bytes({0x12, 0x02, 0x0A, 0x00, 0x0A, 0x02, 0x08, 0x01}),
              failed(ombrel_error(1)), bytes({0x0A, 0x02, 0x08, 0x01})),
      // A merge would keep ombrel_error 1 from the first occurrence.
      decodes("error twice is not merged", bytes({0x0A, 0x02, 0x08, 0x01, 0x0A, 0x00}), failed({}),
              bytes({0x0A, 0x00})),
      // A merge would give two written arguments.
      decodes("result twice is not merged",
              bytes({0x12, 0x04, 0x0A, 0x02, 0x08, 0x01, 0x12, 0x04, 0x0A, 0x02, 0x08, 0x02}),
              succeeded({arg(2, 0, {})}), bytes({0x12, 0x04, 0x0A, 0x02, 0x08, 0x02})),
      decodes("read and write entries interleaved",
              bytes({0x1A, 0x02, 0x08, 0x01, 0x12, 0x02, 0x08, 0x02, 0x1A, 0x02, 0x08, 0x03}),
              interleaved,
              bytes({0x12, 0x02, 0x08, 0x02, 0x1A, 0x02, 0x08, 0x01, 0x1A, 0x02, 0x08, 0x03})),
      decodes("unknown field 6 goes after the known fields", bytes({0x30, 0x01, 0x10, 0x04}),
              with_unknown_varints(arg(0, 4, {}), {{6, 1}}), bytes({0x10, 0x04, 0x30, 0x01})),
      decodes("size and buffer length stay independent", bytes({0x10, 0x02, 0x1A, 0x01, 0x41}),
              arg(0, 2, text("A")), bytes({0x10, 0x02, 0x1A, 0x01, 0x41})),
  });
}

TEST(OmbrelErrorOneof, ZeroCodeIsHeldNotUnset) {
  auto e = decode_ok<OmbrelError>(bytes({0x08, 0x00}));
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->has_ombrel_error());
  EXPECT_EQ(e->ombrel_error(), 0);
  EXPECT_FALSE(e->has_agent_error());
}

TEST(OmbrelErrorOneof, GettersOfUnsetGiveZeroAndClearUnsetsAnyMember) {
  OmbrelError e;
  EXPECT_FALSE(e.has_ombrel_error() || e.has_agent_error());
  EXPECT_EQ(e.ombrel_error(), 0);
  EXPECT_EQ(e.agent_error(), 0);

  e.set_ombrel_error(4);
  EXPECT_EQ(e.agent_error(), 0);  // not held
  e.clear_agent_error();
  EXPECT_FALSE(e.has_ombrel_error());
  EXPECT_FALSE(e.error_.has_value());
}

TEST(GenopResponseOneof, EmptyInputReadsAsNeitherErrorNorResult) {
  auto r = decode_ok<GenopResponse>({});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_error());
  EXPECT_FALSE(r->has_result());
  EXPECT_EQ(&r->error(), &OmbrelError::default_instance());
  EXPECT_EQ(&r->result(), &GenopResult::default_instance());
  EXPECT_TRUE(same_message(r->take_error(), OmbrelError{}));
  EXPECT_TRUE(same_message(r->take_result(), GenopResult{}));
  EXPECT_FALSE(r->result_.has_value());
}

TEST(GenopResponseOneof, TakeOfTheOtherMemberLeavesTheResult) {
  GenopResponse r = succeeded({arg(7, 3, text("abc"))});
  EXPECT_TRUE(same_message(r.take_error(), OmbrelError{}));
  ASSERT_TRUE(r.has_result());
  ASSERT_EQ(r.result().write_args.size(), 1u);

  GenopResult taken = r.take_result();
  EXPECT_FALSE(r.result_.has_value());
  ASSERT_EQ(taken.write_args.size(), 1u);
  EXPECT_EQ(hex(taken.write_args[0].buf), "61 62 63");
}

TEST(GenopResponseOneof, MutOfTheOtherMemberDropsTheHeldOne) {
  GenopResponse r = failed(agent_error(3));
  r.mut_result().write_args.push_back(arg(1, 0, {}));
  EXPECT_FALSE(r.has_error());
  EXPECT_EQ(hex(encode_ok(r)), "12 04 0A 02 08 01");
  r.clear_error();  // clears whatever is held
  EXPECT_FALSE(r.result_.has_value());
}

TEST(GenopMessages, ComputeSizeStoresEverySubMessageSize) {
  GenopRequest req;
  req.read_args = {arg(1, 300, bytes({1, 2, 3})), GenopArg{}};
  req.write_args = {arg(0, 0, pb::Bytes(200, 0x55))};
  uint64_t total = req.compute_size();
  EXPECT_EQ(req.special_fields().cached_size().get(), total);
  EXPECT_EQ(req.read_args[0].special_fields().cached_size().get(), 2u + 3u + 5u);
  EXPECT_EQ(req.read_args[1].special_fields().cached_size().get(), 0u);
  EXPECT_EQ(req.write_args[0].special_fields().cached_size().get(), 1u + 2u + 200u);
  // Entries cost a tag, a length prefix (two bytes for 203) and their size.
  EXPECT_EQ(total, (1u + 1u + 10u) + (1u + 1u + 0u) + (1u + 2u + 203u));
}

}  // namespace
