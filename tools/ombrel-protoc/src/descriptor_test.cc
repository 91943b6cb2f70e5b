#include "descriptor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "loader.h"
#include "test_util.h"

namespace protoc {
namespace {

using namespace std::string_view_literals;

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

std::string as_string(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Every element of the descriptor encoding once: dependency, repeated scalar, oneof with a
// message and an enum member, a negative enum value (ten-byte varint), both streaming flags
// and a method without them. The bytes are worked out by hand from descriptor.proto.
TEST(DescriptorTest, EncodesEveryElementAsProtocDoes) {
  testing::ProtoDir dir;
  dir.write("d.proto", "syntax = \"proto3\";\npackage p;\nmessage D {}\n");
  dir.write("t.proto",
            "syntax = \"proto3\";\n"
            "package p;\n"
            "import \"d.proto\";\n"
            "message M {\n"
            "  repeated int64 big_num = 1;\n"
            "  oneof pick { D d = 2; E e = 3; }\n"
            "}\n"
            "enum E { Z = 0; N = -1; }\n"
            "service S { rpc Go(stream M) returns (stream M); rpc Stop(M) returns (M); }\n");
  auto schema = load(dir.path(), {"t.proto"});
  ASSERT_TRUE(schema.ok()) << schema.error();

  const std::string expected = cat({
      "\x0a\x07"sv, "t.proto"sv,  // name
      "\x12\x01"sv, "p"sv,        // package
      "\x1a\x07"sv, "d.proto"sv,  // dependency
      "\x22\x50"sv,               // message_type M, 80 bytes
      "\x0a\x01"sv, "M"sv,
      // field big_num: number 1, label repeated, type int64, json bigNum
      "\x12\x17\x0a\x07"sv, "big_num"sv, "\x18\x01\x20\x03\x28\x03\x52\x06"sv, "bigNum"sv,
      // field d: number 2, optional, message .p.D, oneof 0
      "\x12\x14\x0a\x01"sv, "d"sv, "\x18\x02\x20\x01\x28\x0b\x32\x04"sv, ".p.D"sv,
      "\x48\x00\x52\x01"sv, "d"sv,
      // field e: number 3, optional, enum .p.E, oneof 0
      "\x12\x14\x0a\x01"sv, "e"sv, "\x18\x03\x20\x01\x28\x0e\x32\x04"sv, ".p.E"sv,
      "\x48\x00\x52\x01"sv, "e"sv, "\x42\x06\x0a\x04"sv, "pick"sv,  // oneof_decl
      "\x2a\x1a\x0a\x01"sv, "E"sv,                                  // enum_type E, 26 bytes
      "\x12\x05\x0a\x01"sv, "Z"sv, "\x10\x00"sv, "\x12\x0e\x0a\x01"sv, "N"sv,
      "\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"sv, "\x32\x2d\x0a\x01"sv,
      "S"sv,  // service S, 45 bytes
      "\x12\x14\x0a\x02"sv, "Go"sv, "\x12\x04"sv, ".p.M"sv, "\x1a\x04"sv, ".p.M"sv,
      "\x28\x01\x30\x01"sv, "\x12\x12\x0a\x04"sv, "Stop"sv, "\x12\x04"sv, ".p.M"sv, "\x1a\x04"sv,
      ".p.M"sv, "\x62\x06"sv, "proto3"sv,  // syntax
  });
  EXPECT_EQ(as_string(serialize_file_descriptor(*schema->find("t.proto"))), expected);
}

TEST(DescriptorTest, FileWithoutPackageOmitsIt) {
  testing::ProtoDir dir;
  dir.write("e.proto", "syntax = \"proto3\";\n");
  auto schema = load(dir.path(), {"e.proto"});
  ASSERT_TRUE(schema.ok()) << schema.error();
  EXPECT_EQ(as_string(serialize_file_descriptor(*schema->find("e.proto"))),
            cat({"\x0a\x07"sv, "e.proto"sv, "\x62\x06"sv, "proto3"sv}));
}

// The serialized schemas the library carries.
TEST(DescriptorTest, RealSchemaSizes) {
  const struct {
    const char* file;
    size_t bytes;
  } cases[] = {
      {"session.proto", 266},     {"resources.proto", 1004}, {"image.proto", 163},
      {"error.proto", 125},       {"genop.proto", 492},      {"tensorflow.proto", 2470},
      {"torch.proto", 680},       {"profiling.proto", 360},  {"async/agent.proto", 1685},
      {"sync/agent.proto", 1622},
  };
  for (const auto& c : cases) {
    auto schema = load(OMBREL_PROTO_DIR, {c.file});
    ASSERT_TRUE(schema.ok()) << schema.error();
    const File* f = schema->find(c.file);
    ASSERT_NE(f, nullptr) << c.file;
    EXPECT_EQ(serialize_file_descriptor(*f).size(), c.bytes) << c.file;
  }
}

}  // namespace
}  // namespace protoc
