// Every way a payload can be malformed ends the decode with an error value, whichever message
// is decoded and however deep the fault lies.
#include <gtest/gtest.h>

#include "message_test_support.h"
#include "protocols/async/agent.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/image.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/ttrpc.pb.h"

namespace {

using namespace msgtest;
using protocols::genop::GenopArg;
using protocols::genop::GenopResponse;
using protocols::image::ImageClassificationRequest;
using protocols::profiling::ProfilingResponse;
using protocols::session::CreateSessionResponse;
using protocols::tensorflow::TFNode;
using protocols::tensorflow::TFTensor;
using protocols::torch::TorchTensor;
using Empty = protocols::asynchronous::agent::OmbrelEmpty;

TEST(DecodeFailures, InputEndsInsideARecord) {
  run_cases({
      rejects<CreateSessionResponse>("inside a tag", bytes({0x80})),
      rejects<CreateSessionResponse>("inside a two-byte tag", bytes({0x08, 0x01, 0xF8})),
      rejects<CreateSessionResponse>("before a varint value", bytes({0x08})),
      rejects<CreateSessionResponse>("inside a varint value", bytes({0x08, 0x80})),
      rejects<Empty>("inside an unknown varint", bytes({0x18, 0xFF, 0xFF})),
      rejects<CreateSessionResponse>("inside a fixed32 value", bytes({0x0D, 0x01, 0x00, 0x00})),
      rejects<Empty>("inside a fixed64 value", bytes({0x09, 1, 2, 3, 4, 5, 6, 7})),
      rejects<Empty>("fixed64 with no bytes", bytes({0x11})),
      rejects<GenopArg>("before a length prefix", bytes({0x1A})),
      rejects<GenopArg>("inside a length prefix", bytes({0x1A, 0x80})),
      rejects<GenopArg>("inside a bytes value", bytes({0x1A, 0x04, 0x13, 0x00})),
      rejects<TFNode>("inside a string value", bytes({0x0A, 0x05, 0x61})),
      rejects<Empty>("inside an unknown length-delimited value", bytes({0x32, 0x03, 0x00})),
      rejects<ImageClassificationRequest>("length far beyond the input",
                                          bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00})),
      rejects<ImageClassificationRequest>(
          "length of 2^64-1",
          bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      rejects<GenopResponse>("sub-message past the end of input", bytes({0x0A, 0x05, 0x10, 0x05})),
      rejects<TFTensor>("packed run past the end of input", bytes({0x12, 0x03, 0x01, 0x02})),
      // The input goes on, but the enclosing record ends first.
      rejects<GenopResponse>("varint crosses the sub-message's end",
                             bytes({0x0A, 0x02, 0x10, 0x80, 0x01})),
      rejects<ProfilingResponse>("inner length crosses the outer record's end",
                                 bytes({0x0A, 0x02, 0x0A, 0x05, 0x41, 0x42, 0x43, 0x44, 0x45})),
      rejects<TFTensor>("varint crosses the packed run's end",
                        bytes({0x12, 0x02, 0x01, 0x80, 0x01})),
      rejects<Empty>("inside an open group", bytes({0x0B, 0x08, 0x01})),
  });
}

TEST(DecodeFailures, OverlongVarints) {
  run_cases({
      rejects<CreateSessionResponse>(
          "eleven-byte value",
          bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})),
      rejects<protocols::resources::CreateResourceResponse>(
          "tenth byte above 1",
          bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02})),
      rejects<Empty>("eleven-byte unknown varint", bytes({0x18, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                          0x80, 0x80, 0x80, 0x80, 0x01})),
      rejects<CreateSessionResponse>(
          "eleven-byte tag",
          bytes({0x88, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01})),
      rejects<GenopArg>("eleven-byte length prefix", bytes({0x1A, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x00})),
  });
}

TEST(DecodeFailures, BadTags) {
  run_cases({
      rejects<CreateSessionResponse>("field 0, varint", bytes({0x00, 0x00})),
      rejects<Empty>("field 0, length-delimited", bytes({0x02, 0x00})),
      rejects<Empty>("field 0 in a two-byte tag", bytes({0x80, 0x00, 0x00})),
      rejects<CreateSessionResponse>("group end without a start", bytes({0x0C})),
      rejects<Empty>("group end of field 2 without a start", bytes({0x14})),
      rejects<CreateSessionResponse>("wire type 6", bytes({0x0E, 0x00})),
      rejects<CreateSessionResponse>("wire type 7", bytes({0x0F, 0x00})),
      rejects<Empty>("wire type 6 on field 2", bytes({0x16})),
      rejects<GenopResponse>("wire type 7 inside a sub-message", bytes({0x0A, 0x01, 0x0F})),
      rejects<Empty>("group end of another field", bytes({0x0B, 0x14})),
      rejects<Empty>("tag of 2^32", bytes({0x80, 0x80, 0x80, 0x80, 0x10, 0x00})),
      rejects<Empty>("tag of 2^35", bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00})),
  });
}

TEST(DecodeFailures, ValuesOutsideTheFieldsWidth) {
  run_cases({
      rejects<CreateSessionResponse>("uint32 of 2^32", bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x10})),
      rejects<CreateSessionResponse>("uint32 of 2^64-1", bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      rejects<GenopArg>("uint32 size of 2^40", bytes({0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20})),
      rejects<TorchTensor>("packed uint32 of 2^32",
                           bytes({0x12, 0x06, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10})),
      rejects<TFNode>("int32 of 2^31", bytes({0x10, 0x80, 0x80, 0x80, 0x80, 0x08})),
      rejects<TFNode>("int32 of -2^31-1",
                      bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      rejects<TFNode>("int32 of 2^32-1 unextended", bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})),
      rejects<TFTensor>("enum of 2^31", bytes({0x18, 0x80, 0x80, 0x80, 0x80, 0x08})),
      rejects<ttrpc::Status>("enum of -2^31-1", bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0x01})),
      rejects<protocols::tensorflow::TensorflowModelRunRequest>(
          "int32 inside a repeated sub-message",
          bytes({0x32, 0x06, 0x10, 0x80, 0x80, 0x80, 0x80, 0x08})),
  });
}

TEST(DecodeFailures, InvalidUtf8InStrings) {
  run_cases({
      rejects<TFNode>("lone byte FF", bytes({0x0A, 0x01, 0xFF})),
      rejects<TFNode>("lone continuation byte", bytes({0x0A, 0x01, 0x80})),
      rejects<TFNode>("overlong slash", bytes({0x0A, 0x02, 0xC0, 0xAF})),
      rejects<TFNode>("truncated three-byte form", bytes({0x0A, 0x02, 0xE2, 0x82})),
      rejects<TFNode>("surrogate half", bytes({0x0A, 0x03, 0xED, 0xA0, 0x80})),
      rejects<TFNode>("above U+10FFFF", bytes({0x0A, 0x04, 0xF4, 0x90, 0x80, 0x80})),
      rejects<ttrpc::Request>("service field", bytes({0x0A, 0x02, 0x61, 0xFE})),
      rejects<ttrpc::KeyValue>("value field", bytes({0x12, 0x01, 0xC2})),
  });
}

// Hostile nesting is refused by a limit, not by running out of stack.
TEST(DecodeFailures, DeeplyNestedGroupsAreBounded) {
  pb::Bytes opened(100000, 0x0B);
  run_cases({rejects<Empty>("a hundred thousand group starts", opened)});

  pb::Bytes balanced(50, 0x0B);
  balanced.insert(balanced.end(), 50, 0x0C);
  balanced.insert(balanced.end(), {0x08, 0x01});
  auto m = decode_ok<Empty>(balanced);
  ASSERT_TRUE(m);
  EXPECT_EQ(hex(encode_ok(*m)), "08 01");
}

// The limits hold values at their edges; the failures above are not an over-strict reader.
TEST(DecodeFailures, ValuesAtTheEdgesStillDecode) {
  TFNode max_id;
  max_id.id = INT32_MAX;
  TFNode min_id;
  min_id.id = INT32_MIN;
  TFNode all_forms;
  all_forms.name = "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF";
  CreateSessionResponse max_session;
  max_session.session_id = UINT32_MAX;
  Empty top_field;
  top_field.mut_special_fields().mut_unknown_fields().add_varint((1u << 29) - 1, 1);
  run_cases({
      decodes("int32 2^31-1", bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}), max_id),
      decodes("int32 -2^31",
              bytes({0x10, 0x80, 0x80, 0x80, 0x80, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), min_id),
      decodes("highest code point of each length", cat({bytes({0x0A, 0x0A}), text(all_forms.name)}),
              all_forms),
      decodes("uint32 2^32-1", bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), max_session),
      decodes("field 2^29-1", bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}), top_field,
              bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x01})),
  });
}

}  // namespace
