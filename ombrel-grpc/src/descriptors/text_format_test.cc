// The text format of generated messages, on one line and pretty.
#include "pb/text_format.h"

#include <gtest/gtest.h>

#include <string>

#include "protocols/error.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/ttrpc.pb.h"

namespace {

using namespace protocols;

// Compares the text written for messages with literal strings, on one line and pretty. The main
// test builds messages of many types and turns each into a Case of plain strings through
// text_case(), so that one table and one loop can serve them all. This helper supplies a message
// nested three levels deep, and decoded() supplies one parsed from wire bytes. The other tests
// cover the escaping of strings and bytes and the free functions that take a MessageRef.
profiling::ProfilingResponse one_region() {
  profiling::ProfilingResponse r;
  profiling::ProfRegion& region = r.result.emplace().timer.emplace_back();
  region.name = "run";
  profiling::prof_region::Sample& sample = region.samples.emplace_back();
  sample.start = 1000;
  sample.time = 250;
  return r;
}

// Parses a message from wire bytes, which is how unknown fields get into one here. M has to be
// named by the caller, as it cannot be deduced from the bytes.
template <class M>
M decoded(std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> in(bytes);
  auto m = pb::decode<M>(in);
  EXPECT_TRUE(m.ok());
  return std::move(m).value();
}

struct Case {
  const char* what;
  std::string line;    // text_format()
  std::string pretty;  // text_format_pretty()
  std::string expected_line;
  std::string expected_pretty;
};

// Both texts are made while the table is being built. The message is not kept, so a temporary can
// be passed.
template <class M>
Case text_case(const char* what, const M& m, std::string line, std::string pretty) {
  return {what, m.text_format(), m.text_format_pretty(), std::move(line), std::move(pretty)};
}

TEST(TextFormat, MessagesOnOneLineAndPretty) {
  resources::CreateResourceRequest shared;
  // The bytes take the different escape routes: octal for 0x00, 0x7f and 0xff, a backslash form
  // for the quotes, the backslash and the newline, and none for the letter a.
  shared.mut_shared_obj().shared_obj = {0x00, '"', '\\', '\n', 0x7f, 0xff, 'a', '\''};
  tensorflow::TFTensor unnamed;
  // A list is printed as one entry per element, "dims: 2 dims: -3", with no brackets.
  unnamed.dims = {2, -3};
  // No enum value has this number, so the text shows 99 itself where a known number gives a name
  // such as FLOAT.
  unnamed.type_ = 99;
  tensorflow::TFTensor named;
  named.type_ = 1;
  error::OmbrelError zero;
  // Setting the member selects it in the oneof, so its 0 is printed, while a plain field at 0 is
  // left out.
  zero.set_ombrel_error(0);
  error::OmbrelError negative;
  negative.set_agent_error(-1);
  tensorflow::TensorflowModelUnloadResponse unload;
  unload.success = true;
  // Present but without content: it must still be printed, as "error { }".
  unload.error.emplace();
  torch::TorchJitloadForwardRequest forward;
  forward.session_id = 1;
  forward.model_id = 5;
  forward.nr_outputs = -1;
  genop::GenopResponse empty_result;
  empty_result.mut_result();
  profiling::ProfilingResponse present;
  present.result.emplace();
  ttrpc::Status status;
  status.code = 16;
  status.message = "denied";

  // In the unknown-fields case, 08 2A is the known field 1 with value 42. Then 18 05 is field 3 as
  // a varint, 25 is field 4 as four bytes, 21 is field 4 again as eight bytes, and 2A 02 is field
  // 5 with two bytes of data. The fixed-width values print as hex with 8 or 16 digits, which keeps
  // the two entries for field 4 apart.
  const Case kCases[] = {
      text_case("a repeated sub-message", one_region(),
                R"(result { timer { name: "run" samples { start: 1000 time: 250 } } })",
                "result {\n"
                "  timer {\n"
                "    name: \"run\"\n"
                "    samples {\n"
                "      start: 1000\n"
                "      time: 250\n"
                "    }\n"
                "  }\n"
                "}\n"),
      text_case("a oneof holding bytes that need escaping", shared,
                R"(shared_obj { shared_obj: "\000\"\\\n\177\377a\'" })",
                "shared_obj {\n  shared_obj: \"\\000\\\"\\\\\\n\\177\\377a\\'\"\n}\n"),
      text_case("an enum number without a name", unnamed, "dims: 2 dims: -3 type: 99",
                "dims: 2\ndims: -3\ntype: 99\n"),
      text_case("a named enum value", named, "type: FLOAT", "type: FLOAT\n"),
      text_case("an envelope enum declared out of order", status,
                R"(code: UNAUTHENTICATED message: "denied")",
                "code: UNAUTHENTICATED\nmessage: \"denied\"\n"),
      text_case("a held scalar member of value 0", zero, "ombrel_error: 0", "ombrel_error: 0\n"),
      text_case("a negative int64 member", negative, "agent_error: -1", "agent_error: -1\n"),
      text_case("a flag and an empty sub-message", unload, "success: true error { }",
                "success: true\nerror {\n}\n"),
      text_case("fields at their default are left out", forward,
                "session_id: 1 model_id: 5 nr_outputs: -1",
                "session_id: 1\nmodel_id: 5\nnr_outputs: -1\n"),
      text_case("an empty message member", empty_result, "result { }", "result {\n}\n"),
      text_case("a present empty sub-message", present, "result { }", "result {\n}\n"),
      text_case("an absent sub-message", profiling::ProfilingResponse{}, "", ""),
      text_case("unknown fields of every wire kind",
                decoded<session::CreateSessionResponse>(
                    {0x08, 0x2A, 0x18, 0x05, 0x25, 0x01, 0x00, 0x00, 0x00, 0x21, 0x02,
                     0,    0,    0,    0,    0,    0,    0,    0x2A, 0x02, 0x01, 0x41}),
                R"(session_id: 42 3: 5 4: 0x00000001 4: 0x0000000000000002 5: "\001A")",
                "session_id: 42\n3: 5\n4: 0x00000001\n4: 0x0000000000000002\n5: \"\\001A\"\n"),
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.line, c.expected_line) << c.what;
    EXPECT_EQ(c.pretty, c.expected_pretty) << c.what;
  }
}

TEST(TextFormat, StringsKeepValidUtf8AndEscapeTheRest) {
  profiling::ProfRegion region;
  // é, a tab, a quote, then a byte that starts no UTF-8 sequence and a truncated sequence.
  region.name = "\xC3\xA9\t\"x\xFF\xE2\x82";
  // The two bytes of é pass through unchanged. FF becomes \377, and the cut-off pair E2 82 becomes
  // \342\202, so escaping is decided per sequence and not for the string as a whole.
  EXPECT_EQ(region.text_format(), "name: \"\xC3\xA9\\t\\\"x\\377\\342\\202\"");
}

TEST(TextFormat, EscapesBytesAsTheTextFormatDoes) {
  // Octal escapes have three digits even for small values, 0x01 as \001, so a digit that follows
  // cannot be read as part of the escape.
  const struct {
    std::vector<uint8_t> in;
    std::string out;
  } kCases[] = {
      {{}, ""},
      {{'a', 'Z', '0', ' ', '~'}, "aZ0 ~"},
      {{'\n', '\r', '\t'}, R"(\n\r\t)"},
      {{'"', '\'', '\\'}, R"(\"\'\\)"},
      {{0x00, 0x01, 0x1F, 0x7F}, R"(\000\001\037\177)"},
      {{0x80, 0xC3, 0xA9, 0xFF}, R"(\200\303\251\377)"},  // bytes never stay UTF-8
  };
  for (const auto& c : kCases) EXPECT_EQ(pb::escape_bytes(c.in), c.out);
}

TEST(TextFormat, GenericEntryPointsPrintAnyMessage) {
  profiling::ProfilingResponse r = one_region();
  EXPECT_EQ(pb::text_format(pb::MessageRef(r)), r.text_format());
  // A message deep inside another can be the root: its fields start at the left margin, with no
  // name or braces around them.
  EXPECT_EQ(pb::text_format_pretty(pb::MessageRef(r.result->timer[0].samples[0])),
            "start: 1000\ntime: 250\n");
}

}  // namespace
