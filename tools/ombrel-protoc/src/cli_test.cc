/*
 * Tests the command line at two levels. The string helpers and the argument parser are called
 * directly with small tables of cases, while run is exercised on real .proto sources in test
 * directories and judged by the files it leaves behind. The run tests fill CliOptions by hand, so
 * their file names must already be relative to the proto path.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "descriptor.h"
#include "loader.h"
#include "test_util.h"

namespace protoc {
namespace {

// The "asyncx" case guards against replacing a mere prefix. The refused names cover a character
// outside the identifier set, a leading digit and an empty component.
TEST(CliTest, DefaultNamespace) {
  const struct {
    const char* file;
    const char* ns;
  } cases[] = {
      {"session.proto", "protocols::session"},
      {"async/agent.proto", "protocols::asynchronous::agent"},
      {"sync/agent.proto", "protocols::sync::agent"},
      {"a/async/async.proto", "protocols::a::asynchronous::asynchronous"},
      {"asyncx/b.proto", "protocols::asyncx::b"},
  };
  for (const auto& c : cases) {
    auto ns = default_cpp_namespace(c.file);
    ASSERT_TRUE(ns.ok()) << ns.error();
    EXPECT_EQ(*ns, c.ns);
  }
  for (const char* bad : {"my-file.proto", "1st.proto", "a//b.proto"}) {
    auto ns = default_cpp_namespace(bad);
    ASSERT_FALSE(ns.ok()) << bad;
    EXPECT_EQ(ns.error(),
              "cannot derive a C++ namespace from \"" + std::string(bad) + "\"; give --namespace");
  }
}

// With an empty prefix the result must not start with a slash.
TEST(CliTest, HeaderPath) {
  EXPECT_EQ(header_path("protocols", "async/agent.proto"), "protocols/async/agent.pb.h");
  EXPECT_EQ(header_path("", "ttrpc.proto"), "ttrpc.pb.h");
}

// The trailing slash stays in proto_path but is ignored when names are shortened. "a/b.proto" does
// not begin with the root and passes through unchanged.
TEST(CliTest, ParsesArguments) {
  auto o = parse_args({"--proto_path=/x/proto/", "--cpp_out=out", "--namespace=ttrpc",
                       "--include_prefix=ttrpc", "/x/proto/ttrpc.proto", "a/b.proto"});
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->proto_path, "/x/proto/");
  EXPECT_EQ(o->cpp_out, "out");
  EXPECT_EQ(o->cpp_namespace, "ttrpc");
  EXPECT_EQ(o->include_prefix, "ttrpc");
  EXPECT_EQ(o->files, (std::vector<std::string>{"ttrpc.proto", "a/b.proto"}));
  EXPECT_EQ(parse_args({"--proto_path=p", "--cpp_out=o", "f.proto"})->include_prefix, "protocols");
}

// Each argument list breaks one rule and satisfies those checked before it, so the expected
// message is the first one reached.
TEST(CliTest, RefusesBadArguments) {
  const struct {
    std::vector<std::string> args;
    const char* error_start;
  } cases[] = {
      {{"--cpp_out=o", "f.proto"}, "--proto_path is required"},
      {{"--proto_path=p", "--cpp_out=o"}, "no input files"},
      {{"--proto_path=p", "f.proto"}, "nothing to do"},
      {{"--proto_path=p", "--cpp_out=o", "--bogus", "f.proto"}, "unknown option \"--bogus\""},
      {{"--proto_path=p", "--descriptor_out=d", "f.proto", "g.proto"},
       "--descriptor_out takes exactly one input file"},
  };
  for (const auto& c : cases) {
    auto o = parse_args(c.args);
    ASSERT_FALSE(o.ok()) << c.error_start;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; most of these messages go on with the usage text.
    EXPECT_EQ(o.error().rfind(c.error_start, 0), 0u) << o.error();
  }
}

// A file that cannot be opened reads as an empty string, so the content checks of the callers fail
// instead of crashing.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CliTest, WritesDescriptorAndCppFiles) {
  testing::ProtoDir src;
  src.write("d.proto", "syntax = \"proto3\";\npackage p;\nmessage D { uint32 v = 1; }\n");
  src.write("async/t.proto",
            "syntax = \"proto3\";\npackage p;\nimport \"d.proto\";\nmessage T { D d = 1; }\n");
  testing::ProtoDir out;
  CliOptions o;
  o.proto_path = src.path();
  o.files = {"async/t.proto"};
  o.descriptor_out = out.path() + "/t.desc";
  o.cpp_out = out.path() + "/gen";
  auto s = run(o);
  ASSERT_TRUE(s.ok()) << s.error();

  // Loads the same source a second time to get the expected bytes independently of the file that
  // run wrote.
  auto schema = load(src.path(), {"async/t.proto"});
  ASSERT_TRUE(schema.ok()) << schema.error();
  const auto bytes = serialize_file_descriptor(*schema->find("async/t.proto"));
  EXPECT_EQ(read_file(o.descriptor_out), std::string(bytes.begin(), bytes.end()));

  // Only the named file is generated; the import is assumed generated on its own.
  const std::string header = read_file(o.cpp_out + "/async/t.pb.h");
  const std::string source = read_file(o.cpp_out + "/async/t.pb.cc");
  EXPECT_NE(header.find("protocols::asynchronous::t"), std::string::npos);
  EXPECT_NE(header.find("#include \"protocols/d.pb.h\""), std::string::npos);
  EXPECT_NE(source.find("#include \"protocols/async/t.pb.h\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(o.cpp_out + "/d.pb.h"));
}

TEST(CliTest, ReportsLoadErrors) {
  testing::ProtoDir src;
  src.write("t.proto", "syntax = \"proto3\";\nmessage T { X x = 1; }\n");
  CliOptions o;
  o.proto_path = src.path();
  o.files = {"t.proto"};
  o.descriptor_out = src.path() + "/t.desc";
  auto s = run(o);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "t.proto:2:13: unknown type \"X\"");
  // Loading fails before the first write, so no descriptor file may appear.
  EXPECT_FALSE(std::filesystem::exists(o.descriptor_out));
}

}  // namespace
}  // namespace protoc
