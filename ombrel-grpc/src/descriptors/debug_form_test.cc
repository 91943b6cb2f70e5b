// Debug forms of messages, oneof values and enumerations.
#include "pb/debug_form.h"

#include <gtest/gtest.h>

#include <string>

#include "protocols/async/agent.pb.h"
#include "protocols/error.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"

namespace {

using namespace protocols;

// Tail of a message that holds no unknown fields and whose size was never computed. A message that
// has been through `compute_size` can show another `cached_size` and would not match this text.
const std::string kNoSpecial =
    "special_fields: SpecialFields { unknown_fields: {}, cached_size: 0 }";

// `head` must end just where the next field would start, after ", " or after the opening "{ ". For
// example, "OmbrelEmpty { " becomes "OmbrelEmpty { special_fields: SpecialFields { unknown_fields:
// {}, cached_size: 0 } }". Calls nest for messages inside messages.
std::string with_special(const std::string& head) { return head + kNoSpecial + " }"; }

// Fields are printed even at their default values, so the expected texts name them all in schema
// order. `special_fields` comes last at each level of nesting.
TEST(DebugForm, Messages) {
  profiling::prof_region::Sample sample;
  sample.start = 1000;
  sample.time = 250;
  resources::CreateResourceRequest shared;
  // Going through `mut_shared_obj()` selects this member of the oneof, which is why the expected
  // text names the variant `SharedObj`.
  shared.mut_shared_obj().shared_obj = {1, 2};
  tensorflow::TFTensor unnamed;
  unnamed.dims = {2};
  // The enum field stores a plain number, so a value the schema does not know survives and prints
  // as 99. The value 1 below has a name and prints as FLOAT.
  unnamed.type_ = 99;
  tensorflow::TFTensor named;
  named.type_ = 1;
  profiling::ProfilingResponse present;
  // `emplace()` makes the sub-message present while it stays empty. It must print as an empty
  // `ProfRegions`, unlike the absent one, which prints as `none`.
  present.result.emplace();
  genop::GenopRequest request;
  request.session_id = 1;
  genop::GenopArg& arg = request.read_args.emplace_back();
  arg.size = 4;
  // Bytes print in decimal, so 0x13 appears as 19 in the expected text.
  arg.buf = {0x13};
  // A second argument left at its defaults shows how list elements are separated and that an empty
  // element is not dropped; `empty_arg` is its expected form.
  request.read_args.emplace_back();
  error::OmbrelError agent;
  agent.set_agent_error(-1);
  profiling::ProfRegion quoted;
  quoted.name = "a\"b";
  const std::string empty_arg =
      with_special("GenopArg { argtype: 0, size: 0, buf: [], parts: 0, part_no: 0, ");

  const struct {
    const char* what;
    std::string debug;
    std::string expected;
  } kCases[] = {
      {"a nested message, headed by its own name", sample.debug_string(),
       with_special("Sample { start: 1000, time: 250, ")},
      {"a oneof holding a message", shared.debug_string(),
       with_special("CreateResourceRequest { resource: SharedObj(" +
                    with_special("CreateSharedObjRequest { shared_obj: [1, 2], ") + "), ")},
      {"an enum number without a name", unnamed.debug_string(),
       with_special("TFTensor { data: [], dims: [2], type: 99, ")},
      {"a named enum value", named.debug_string(),
       with_special("TFTensor { data: [], dims: [], type: FLOAT, ")},
      {"an absent sub-message", profiling::ProfilingResponse{}.debug_string(),
       with_special("ProfilingResponse { result: none, ")},
      {"a present empty sub-message", present.debug_string(),
       with_special("ProfilingResponse { result: " + with_special("ProfRegions { timer: [], ") +
                    ", ")},
      {"a repeated sub-message", request.debug_string(),
       with_special(
           "GenopRequest { session_id: 1, read_args: [" +
           with_special("GenopArg { argtype: 0, size: 4, buf: [19], parts: 0, part_no: 0, ") +
           ", " + empty_arg + "], write_args: [], ")},
      {"an unset oneof", error::OmbrelError{}.debug_string(),
       with_special("OmbrelError { error: none, ")},
      {"a scalar oneof member", agent.debug_string(),
       with_special("OmbrelError { error: AgentError(-1), ")},
      {"a string with a quote", quoted.debug_string(),
       with_special("ProfRegion { name: \"a\\\"b\", samples: [], ")},
      {"a message without fields", asynchronous::agent::OmbrelEmpty{}.debug_string(),
       with_special("OmbrelEmpty { ")},
  };
  // The whole text is compared, so a change to spacing, field order or separators fails here, with
  // `what` naming the case.
  for (const auto& c : kCases) EXPECT_EQ(c.debug, c.expected) << c.what;
}

TEST(DebugForm, SpecialFieldsShowUnknownFieldsAndTheCachedSize) {
  // By record: 08 2A is field 1 = 42, 18 05 is field 3 as varint 5, 25 plus four bytes is field 4
  // as fixed32 1, 21 plus eight bytes is field 4 as fixed64 2, and 2A 02 01 41 is field 5 holding
  // the bytes 1 and 65. The message knows only field 1, so the rest become unknown fields.
  const std::vector<uint8_t> in = {0x08, 0x2A, 0x18, 0x05, 0x25, 0x01, 0x00, 0x00,
                                   0x00, 0x21, 0x02, 0,    0,    0,    0,    0,
                                   0,    0,    0x2A, 0x02, 0x01, 0x41};
  auto m = pb::decode<session::CreateSessionResponse>(in);
  ASSERT_TRUE(m.ok());
  // The records take 2 + 2 + 5 + 9 + 4 = 22 bytes, so unknown fields count towards the size. The
  // same 22 is expected as `cached_size` in the text below.
  EXPECT_EQ(m->compute_size(), in.size());
  EXPECT_EQ(m->debug_string(),
            "CreateSessionResponse { session_id: 42, special_fields: SpecialFields { "
            "unknown_fields: {3: {varints: [5]}, 4: {fixed32: [1], fixed64: [2]}, "
            "5: {length_delimited: [[1, 65]]}}, cached_size: 22 } }");
}

// Oneof values are printed on their own here, without the message around them. A message variant
// still shows its `special_fields`, while a scalar variant is just its name and number.
TEST(DebugForm, OneofValuesShowTheVariantAndItsValue) {
  resources::CreateSharedObjRequest obj;
  obj.shared_obj = {1, 2};
  const resources::create_resource_request::Resource shared(
      resources::create_resource_request::resource::SharedObj{obj});
  const error::ombrel_error::Error code(error::ombrel_error::error::AgentError{5});
  const genop::genop_response::Result result(genop::genop_response::result::Result{});
  EXPECT_EQ(shared.debug_string(),
            "SharedObj(" + with_special("CreateSharedObjRequest { shared_obj: [1, 2], ") + ")");
  EXPECT_EQ(code.debug_string(), "AgentError(5)");
  EXPECT_EQ(result.debug_string(),
            "Result(" + with_special("GenopResult { write_args: [], ") + ")");
  // Compares addresses: the value must lead to the very descriptor its parent message holds, not
  // to an equal copy.
  EXPECT_EQ(&code.descriptor(), error::OmbrelError::descriptor().oneof_by_name("error"));
}

TEST(DebugForm, EnumerationsPrintTheSchemaNameOrTheNumber) {
  EXPECT_EQ(pb::debug_string(tensorflow::TFLiteType::INT4), "INT4");
  EXPECT_EQ(pb::debug_string(tensorflow::TFLiteType::NOTYPE), "NOTYPE");
  EXPECT_EQ(pb::debug_string(tensorflow::TFDataType::UINT64), "UINT64");
  EXPECT_EQ(pb::debug_string(torch::TorchDataType::UInt8), "UInt8");
  // The cast makes a value with no name in the schema. It falls back to the decimal number, and
  // the next line shows that the sign is kept.
  EXPECT_EQ(pb::debug_string(static_cast<tensorflow::TFLiteType>(42)), "42");
  EXPECT_EQ(pb::debug_string(static_cast<torch::TorchDataType>(-1)), "-1");
}

}  // namespace
