#include "resolver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "loader.h"
#include "test_util.h"

namespace protoc {
namespace {

using Files = std::map<std::string, std::string>;

// Writes the files and loads `main`; "{dir}" in texts stands for the directory.
class LoadTest : public ::testing::Test {
 protected:
  util::Result<Schema, std::string> load_files(const Files& files, const std::string& main) {
    for (const auto& [name, text] : files) dir_.write(name, text);
    return load(dir_.path(), {main});
  }
  std::string expand(std::string text) const {
    const std::string key = "{dir}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), dir_.path());
    }
    return text;
  }

  testing::ProtoDir dir_;
};

// Field `name` of the message `message` (full name without the package) in `file`.
const Field* field_of(const Schema& schema, const std::string& file, const std::string& message,
                      const std::string& name) {
  const File* f = schema.find(file);
  if (f == nullptr) return nullptr;
  const Message* m = nullptr;
  const auto* level = &f->messages;
  size_t start = 0;
  while (level != nullptr) {
    const size_t dot = message.find('.', start);
    const std::string part = message.substr(start, dot == std::string::npos ? dot : dot - start);
    m = nullptr;
    for (const auto& candidate : *level) {
      if (candidate->name == part) m = candidate.get();
    }
    if (m == nullptr) return nullptr;
    if (dot == std::string::npos) break;
    level = &m->nested;
    start = dot + 1;
  }
  for (const auto& field : m->fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

constexpr const char* kHead = "syntax = \"proto3\";\npackage p;\n";

struct ResolveCase {
  const char* label;
  Files files;          // "t.proto" is loaded
  const char* message;  // where the field is
  const char* field;
  const char* type_name;  // what it must resolve to
  Field::Kind kind;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.label; }

class ResolveTest : public LoadTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTest, BindsFieldType) {
  const ResolveCase& c = GetParam();
  auto schema = load_files(c.files, "t.proto");
  ASSERT_TRUE(schema.ok()) << schema.error();
  const Field* f = field_of(*schema, "t.proto", c.message, c.field);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type_name, c.type_name);
  EXPECT_EQ(f->kind, c.kind);
  if (c.kind == Field::Message) {
    ASSERT_NE(f->message, nullptr);
    EXPECT_EQ("." + f->message->full_name, c.type_name);
    EXPECT_EQ(f->enum_type, nullptr);
  } else {
    ASSERT_NE(f->enum_type, nullptr);
    EXPECT_EQ("." + f->enum_type->full_name, c.type_name);
    EXPECT_EQ(f->message, nullptr);
  }
}

std::string with_head(const char* text) { return std::string(kHead) + text; }

INSTANTIATE_TEST_SUITE_P(
    Scoping, ResolveTest,
    ::testing::Values(
        ResolveCase{"Nested",
                    {{"t.proto", with_head("message O { message I {} I i = 1; }")}},
                    "O",
                    "i",
                    ".p.O.I",
                    Field::Message},
        ResolveCase{"InnermostWins",
                    {{"t.proto", with_head("message X {}\nmessage O { message X {} X x = 1; }")}},
                    "O",
                    "x",
                    ".p.O.X",
                    Field::Message},
        ResolveCase{
            "LeadingDotIsAbsolute",
            {{"t.proto", with_head("message X {}\nmessage O { message X {} .p.X x = 1; }")}},
            "O",
            "x",
            ".p.X",
            Field::Message},
        ResolveCase{"OutwardFromNested",
                    {{"t.proto", with_head("message O { message A { S s = 1; } message S {} }")}},
                    "O.A",
                    "s",
                    ".p.O.S",
                    Field::Message},
        ResolveCase{"PackageQualified",
                    {{"t.proto", with_head("message X {}\nmessage O { message X {} p.X x = 1; }")}},
                    "O",
                    "x",
                    ".p.X",
                    Field::Message},
        ResolveCase{"PartialPackage",
                    {{"t.proto",
                      "syntax = \"proto3\";\npackage a.b;\n"
                      "message X {}\nmessage O { b.X x = 1; }"}},
                    "O",
                    "x",
                    ".a.b.X",
                    Field::Message},
        ResolveCase{"DottedRelative",
                    {{"t.proto", with_head("message O { message I { enum E { Z = 0; } } }\n"
                                           "message U { O.I.E e = 1; }")}},
                    "U",
                    "e",
                    ".p.O.I.E",
                    Field::Enum},
        ResolveCase{"EnumBeforeDeclaration",
                    {{"t.proto", with_head("message M { E e = 1; }\nenum E { Z = 0; }")}},
                    "M",
                    "e",
                    ".p.E",
                    Field::Enum},
        ResolveCase{"SelfReference",
                    {{"t.proto", with_head("message M { repeated M children = 1; }")}},
                    "M",
                    "children",
                    ".p.M",
                    Field::Message},
        ResolveCase{"ImportedFile",
                    {{"d.proto", with_head("message D { enum K { Z = 0; } }")},
                     {"t.proto", with_head("import \"d.proto\";\nmessage M { D.K k = 1; }")}},
                    "M",
                    "k",
                    ".p.D.K",
                    Field::Enum},
        ResolveCase{"ImportedFromOtherPackage",
                    {{"q/d.proto", "syntax = \"proto3\";\npackage q;\nmessage D {}"},
                     {"t.proto", with_head("import \"q/d.proto\";\nmessage M { q.D d = 1; }")}},
                    "M",
                    "d",
                    ".q.D",
                    Field::Message}),
    [](const auto& info) { return info.param.label; });

struct LoadErrorCase {
  const char* label;
  Files files;  // "t.proto" is loaded
  const char* error;
};

void PrintTo(const LoadErrorCase& c, std::ostream* os) { *os << c.label; }

class LoadErrorTest : public LoadTest, public ::testing::WithParamInterface<LoadErrorCase> {};

TEST_P(LoadErrorTest, Reports) {
  const LoadErrorCase& c = GetParam();
  auto schema = load_files(c.files, "t.proto");
  ASSERT_FALSE(schema.ok());
  EXPECT_EQ(schema.error(), expand(c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LoadErrorTest,
    ::testing::Values(
        LoadErrorCase{"UnknownType",
                      {{"t.proto", with_head("message M {\n  Nope n = 1;\n}")}},
                      "t.proto:4:3: unknown type \"Nope\""},
        LoadErrorCase{"UnknownAbsolute",
                      {{"t.proto", with_head("message M { .M m = 1; }")}},
                      "t.proto:3:13: unknown type \".M\""},
        LoadErrorCase{"DottedNameStopsAtFirstMatch",
                      {{"t.proto", with_head("message A { message B {} }\n"
                                             "message C { message A {} A.B f = 1; }")}},
                      "t.proto:4:26: unknown type \"A.B\" (looked up as \"p.C.A.B\"; a leading "
                      "'.' starts from the outermost scope)"},
        LoadErrorCase{"PackageIsNotAType",
                      {{"t.proto", with_head("message M { p m = 1; }")}},
                      "t.proto:3:13: unknown type \"p\""},
        LoadErrorCase{"TransitiveImportNotVisible",
                      {{"a.proto", with_head("message A {}")},
                       {"b.proto", with_head("import \"a.proto\";\nmessage B { A a = 1; }")},
                       {"t.proto", with_head("import \"b.proto\";\nmessage T { A a = 1; }")}},
                      "t.proto:4:13: unknown type \"A\""},
        LoadErrorCase{"MethodTakesEnum",
                      {{"t.proto", with_head("enum E { Z = 0; }\nmessage M {}\n"
                                             "service S { rpc Go(E) returns (M); }")}},
                      "t.proto:5:20: \"E\" is not a message type"},
        LoadErrorCase{
            "MethodUnknownOutput",
            {{"t.proto", with_head("message M {}\nservice S { rpc Go(M) returns (X); }")}},
            "t.proto:4:32: unknown type \"X\""},
        LoadErrorCase{"ImportNotFound",
                      {{"t.proto", with_head("import \"missing.proto\";\n")}},
                      "t.proto:3:8: import \"missing.proto\" not found under \"{dir}\""},
        LoadErrorCase{"ErrorInImportedFile",
                      {{"a.proto", with_head("message A { uint32 x = 0; }")},
                       {"t.proto", with_head("import \"a.proto\";\n")}},
                      "a.proto:3:24: field number 0 is out of range 1 to 536870911"},
        LoadErrorCase{"ImportCycle",
                      {{"a.proto", with_head("import \"t.proto\";\n")},
                       {"t.proto", with_head("import \"a.proto\";\n")}},
                      "a.proto:3:8: import cycle: t.proto -> a.proto -> t.proto"},
        LoadErrorCase{"DefinedInImport",
                      {{"a.proto", with_head("message X {}")},
                       {"t.proto", with_head("import \"a.proto\";\nmessage X {}")}},
                      "t.proto:4:9: \"p.X\" is already defined in \"a.proto\""},
        LoadErrorCase{"DefinedInTwoImports",
                      {{"a.proto", with_head("enum X { Z = 0; }")},
                       {"b.proto", with_head("message X {}")},
                       {"t.proto", with_head("import \"a.proto\";\nimport \"b.proto\";\n")}},
                      "t.proto:4:8: \"p.X\" is already defined in \"a.proto\", also defined in "
                      "\"b.proto\""},
        LoadErrorCase{"TypeNamedLikePackage",
                      {{"a.proto", "syntax = \"proto3\";\nmessage p {}"},
                       {"t.proto", with_head("import \"a.proto\";\n")}},
                      "t.proto:1:1: \"p\" is already defined in \"a.proto\""}),
    [](const auto& info) { return info.param.label; });

TEST_F(LoadTest, CrossFileReferencesPointIntoTheImportedFile) {
  auto schema = load_files(
      {{"d.proto", with_head("message D {}\nenum E { Z = 0; }")},
       {"svc/t.proto",
        with_head("import \"d.proto\";\nmessage M { D d = 1; E e = 2; }\n"
                  "service S { rpc Go(stream D) returns (M); rpc Back(M) returns (stream D); }")}},
      "svc/t.proto");
  ASSERT_TRUE(schema.ok()) << schema.error();
  ASSERT_EQ(schema->files.size(), 2u);
  const File& d = *schema->files[0];
  const File& t = *schema->files[1];
  EXPECT_EQ(d.name, "d.proto");
  EXPECT_EQ(t.name, "svc/t.proto");
  ASSERT_EQ(t.deps.size(), 1u);
  EXPECT_EQ(t.deps[0], &d);
  const Message& m = *t.messages[0];
  EXPECT_EQ(m.fields[0].message, d.messages[0].get());
  EXPECT_EQ(m.fields[1].enum_type, d.enums[0].get());
  const auto& methods = t.services.at(0).methods;
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0].input, d.messages[0].get());
  EXPECT_EQ(methods[0].output, &m);
  EXPECT_EQ(methods[0].input_type, ".p.D");
  EXPECT_EQ(methods[0].output_type, ".p.M");
  EXPECT_TRUE(methods[0].client_streaming);
  EXPECT_FALSE(methods[0].server_streaming);
  EXPECT_FALSE(methods[1].client_streaming);
  EXPECT_TRUE(methods[1].server_streaming);
}

TEST_F(LoadTest, SharedImportIsLoadedOnce) {
  auto schema = load_files({{"e.proto", with_head("message E {}")},
                            {"a.proto", with_head("import \"e.proto\";\nmessage A { E e = 1; }")},
                            {"b.proto", with_head("import \"e.proto\";\nmessage B { E e = 1; }")},
                            {"t.proto", with_head("import \"a.proto\";\nimport \"b.proto\";\n")}},
                           "t.proto");
  ASSERT_TRUE(schema.ok()) << schema.error();
  ASSERT_EQ(schema->files.size(), 4u);
  const File* e = schema->find("e.proto");
  EXPECT_EQ(schema->find("a.proto")->deps.at(0), e);
  EXPECT_EQ(schema->find("b.proto")->deps.at(0), e);
  EXPECT_EQ(schema->files.back()->name, "t.proto");
}

TEST_F(LoadTest, MissingInputFile) {
  auto schema = load(dir_.path(), {"absent.proto"});
  ASSERT_FALSE(schema.ok());
  EXPECT_EQ(schema.error(), "file \"absent.proto\" not found under \"" + dir_.path() + "\"");
}

// The real schemas: the agent files define the same names in one package, which is fine as
// long as no file sees both.
TEST(RealSchemaTest, LoadsEveryFile) {
  auto schema = load(OMBREL_PROTO_DIR, {"async/agent.proto", "sync/agent.proto", "ttrpc.proto"});
  ASSERT_TRUE(schema.ok()) << schema.error();
  EXPECT_EQ(schema->files.size(), 11u);
  const File* async_agent = schema->find("async/agent.proto");
  ASSERT_NE(async_agent, nullptr);
  ASSERT_EQ(async_agent->services.size(), 1u);
  EXPECT_EQ(async_agent->services[0].methods.size(), 18u);
  EXPECT_EQ(schema->find("sync/agent.proto")->services.at(0).methods.size(), 17u);
}

}  // namespace
}  // namespace protoc
