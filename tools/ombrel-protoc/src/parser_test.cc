#include "parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace protoc {
namespace {

constexpr const char* kHead = "syntax = \"proto3\";\npackage p;\n";  // body starts on line 3

// The error is compared in full, so rewording a parser message or moving the token it points at
// means updating the cases here.
struct ErrorCase {
  const char* label;
  std::string text;  // the whole of t.proto
  const char* error;
};

std::string body(const char* lines) { return std::string(kHead) + lines; }

// GoogleTest finds this overload through the namespace of the argument type and prints the label
// in place of the raw struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, ReportsPositionAndReason) {
  const ErrorCase& c = GetParam();
  auto parsed = parse(c.text, "t.proto");
  // ASSERT, not EXPECT: the test must stop here when the text was accepted, as there is then no
  // error to read below.
  ASSERT_FALSE(parsed.ok()) << "accepted:\n" << c.text;
  EXPECT_EQ(parsed.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"NoSyntax", "package p;\n",
                  "t.proto:1:1: expected 'syntax = \"proto3\";' first, got \"package\""},
        ErrorCase{"Proto2", "syntax = \"proto2\";\n",
                  "t.proto:1:10: unsupported syntax \"proto2\", only \"proto3\" is"},
        ErrorCase{"MissingSemicolon", body("message M { uint32 a = 1 }\n"),
                  "t.proto:3:26: expected \";\", got \"}\""},
        ErrorCase{"EndInsideMessage", body("message M {\n"),
                  "t.proto:4:1: expected \"}\", got end of file"},
        ErrorCase{"MissingFieldName", body("message M { uint32 = 1; }\n"),
                  "t.proto:3:20: expected field name, got \"=\""},
        ErrorCase{"StrayTopLevel", body("uint32 a = 1;\n"),
                  "t.proto:3:1: expected a top-level statement, got \"uint32\""},
        ErrorCase{"UnexpectedCharacter", body("message M { @ }\n"),
                  "t.proto:3:13: unexpected character '@'"},
        ErrorCase{"UnterminatedComment", body("/* never\nclosed\n"),
                  "t.proto:3:1: unterminated block comment"},
        ErrorCase{"UnterminatedString", body("import \"a.proto;\n"),
                  "t.proto:3:8: unterminated string"},
        ErrorCase{"TwoPackages", body("package q;\n"),
                  "t.proto:3:1: more than one package statement"},
        ErrorCase{"PackageAfterDefinition", "syntax = \"proto3\";\nmessage M {}\npackage p;\n",
                  "t.proto:3:1: package must come before any definition"},
        ErrorCase{"ImportTwice", body("import \"a.proto\";\nimport \"a.proto\";\n"),
                  "t.proto:4:8: import \"a.proto\" listed twice"},
        ErrorCase{"ImportPublic", body("import public \"a.proto\";\n"),
                  "t.proto:3:8: \"import public\" is not supported"},
        ErrorCase{"RpcWithoutReturns", body("service S { rpc Go(M) (M); }\n"),
                  "t.proto:3:23: expected \"returns\", got \"(\""},
        ErrorCase{"InvalidInteger", body("message M { uint32 a = 09; }\n"),
                  "t.proto:3:24: invalid integer \"09\""},
        ErrorCase{"HexWithoutDigits", body("message M { uint32 a = 0x; }\n"),
                  "t.proto:3:24: invalid integer \"0x\""}),
    [](const auto& info) { return info.param.label; });

// Words and forms that are recognised in order to be refused. They take three routes: statement
// words such as "option" or "map" are caught before a type is read, scalar names such as "double"
// in classify_type(), and options at the opening bracket after the number. RepeatedFixed32 shows
// that the position is that of the type (column 22), not of "repeated" (column 13).
INSTANTIATE_TEST_SUITE_P(
    Unsupported, ParseErrorTest,
    ::testing::Values(ErrorCase{"Option", body("option java_package = \"x\";\n"),
                                "t.proto:3:1: \"option\" is not supported"},
                      ErrorCase{"OptionalLabel", body("message M { optional uint32 a = 1; }\n"),
                                "t.proto:3:13: \"optional\" is not supported"},
                      ErrorCase{"Map", body("message M { map<string, string> m = 1; }\n"),
                                "t.proto:3:13: \"map\" is not supported"},
                      ErrorCase{"Reserved", body("message M { reserved 2; }\n"),
                                "t.proto:3:13: \"reserved\" is not supported"},
                      ErrorCase{"Double", body("message M { double d = 1; }\n"),
                                "t.proto:3:13: type \"double\" is not supported"},
                      ErrorCase{"RepeatedFixed32", body("message M { repeated fixed32 d = 1; }\n"),
                                "t.proto:3:22: type \"fixed32\" is not supported"},
                      ErrorCase{"FieldOptions",
                                body("message M { uint32 a = 1 [packed = false]; }\n"),
                                "t.proto:3:26: field options are not supported"},
                      ErrorCase{"EnumValueOptions", body("enum E { A = 0 [deprecated = true]; }\n"),
                                "t.proto:3:16: enum value options are not supported"}),
    [](const auto& info) { return info.param.label; });

// Values on the wrong side of each limit. 536870912 is one above the maximum, and 19000 and 19999
// are the two ends of the reserved range. HugeLiteral does not fit in 64 bits, so it fails while
// the integer is being read and gets a different message from the field range check.
// DuplicateNumberInOneof pins down that oneof members share the numbers of the message around
// them.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"Zero", body("message M { uint32 a = 0; }\n"),
                  "t.proto:3:24: field number 0 is out of range 1 to 536870911"},
        ErrorCase{"Negative", body("message M { uint32 a = -1; }\n"),
                  "t.proto:3:24: field number -1 is out of range 1 to 536870911"},
        ErrorCase{"AboveMaximum", body("message M { uint32 a = 536870912; }\n"),
                  "t.proto:3:24: field number 536870912 is out of range 1 to 536870911"},
        ErrorCase{"HugeLiteral", body("message M { uint32 a = 99999999999999999999; }\n"),
                  "t.proto:3:24: integer \"99999999999999999999\" is out of range"},
        ErrorCase{"ReservedLow", body("message M { uint32 a = 19000; }\n"),
                  "t.proto:3:24: field number 19000 is in the reserved range 19000 to 19999"},
        ErrorCase{"ReservedHigh", body("message M { uint32 a = 19999; }\n"),
                  "t.proto:3:24: field number 19999 is in the reserved range 19000 to 19999"},
        ErrorCase{"DuplicateNumber", body("message M { uint32 a = 1; uint32 b = 1; }\n"),
                  "t.proto:3:38: field number 1 of \"b\" is already used by \"a\" in \"M\""},
        ErrorCase{"DuplicateNumberInOneof",
                  body("message M { uint32 a = 1; oneof o { uint32 b = 1; } }\n"),
                  "t.proto:3:48: field number 1 of \"b\" is already used by \"a\" in \"M\""},
        ErrorCase{"EnumValueTooLarge", body("enum E { A = 0; B = 2147483648; }\n"),
                  "t.proto:3:21: enum value 2147483648 is out of range"}),
    [](const auto& info) { return info.param.label; });

// Clashes are reported at the second use of the name, with the scope in which it was taken: "p"
// for a top-level type, "p.M" inside message M, and "this file" when there is no package.
// Messages, enums and services clash with one another. A oneof member clashes with a plain field
// of the same message.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"DuplicateField", body("message M { uint32 a = 1; uint32 a = 2; }\n"),
                  "t.proto:3:34: duplicate field name \"a\" in \"M\""},
        ErrorCase{"DuplicateMessage", body("message M {}\nmessage M {}\n"),
                  "t.proto:4:9: \"M\" is already defined in \"p\""},
        ErrorCase{"MessageAndEnumShareName", body("message M {}\nenum M { A = 0; }\n"),
                  "t.proto:4:6: \"M\" is already defined in \"p\""},
        ErrorCase{"DuplicateNested", body("message M { message N {} enum N { A = 0; } }\n"),
                  "t.proto:3:31: \"N\" is already defined in \"p.M\""},
        ErrorCase{"ServiceClashesWithMessage", body("message S {}\nservice S {}\n"),
                  "t.proto:4:9: \"S\" is already defined in \"p\""},
        ErrorCase{"NoPackageScope", "syntax = \"proto3\";\nmessage M {}\nmessage M {}\n",
                  "t.proto:3:9: \"M\" is already defined in this file"},
        ErrorCase{"DuplicateOneof",
                  body("message M { oneof o { uint32 a = 1; } oneof o { uint32 b = 2; } }\n"),
                  "t.proto:3:45: duplicate oneof name \"o\" in \"M\""},
        ErrorCase{"OneofMemberSharesFieldName",
                  body("message M { uint32 a = 1; oneof o { uint32 a = 2; } }\n"),
                  "t.proto:3:44: duplicate field name \"a\" in \"M\""},
        ErrorCase{"RepeatedInOneof", body("message M { oneof o { repeated uint32 a = 1; } }\n"),
                  "t.proto:3:23: a oneof member cannot be repeated"},
        ErrorCase{"EmptyOneof", body("message M { oneof o { } }\n"),
                  "t.proto:3:19: oneof \"o\" has no members"},
        ErrorCase{"DuplicateMethod",
                  body("service S { rpc A(M) returns (M); rpc A(M) returns (M); }\n"),
                  "t.proto:3:39: duplicate method name \"A\" in service \"S\""}),
    [](const auto& info) { return info.param.label; });

// Each case breaks one rule of an enum body. The positions differ on purpose: a wrong number is
// reported at the number, a repeated name at the name, and an empty enum at the enum's own name,
// since it has no value to point at.
INSTANTIATE_TEST_SUITE_P(
    Enums, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"FirstNotZero", body("enum E { A = 1; }\n"),
                  "t.proto:3:14: the first value of enum \"E\" must be 0"},
        ErrorCase{"DuplicateValueName", body("enum E { A = 0; A = 1; }\n"),
                  "t.proto:3:17: duplicate value name \"A\" in enum \"E\""},
        ErrorCase{"DuplicateValueNumber", body("enum E { A = 0; B = 0; }\n"),
                  "t.proto:3:21: value number 0 of \"B\" is already used by \"A\" in enum \"E\""},
        ErrorCase{"Empty", body("enum E { }\n"), "t.proto:3:6: enum \"E\" has no values"}),
    [](const auto& info) { return info.param.label; });

// What the parser must take, including what protoc itself refuses.
struct AcceptCase {
  const char* label;
  std::string text;
};

// Same purpose as the overload for ErrorCase: a failure shows the label.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.label; }

class ParseAcceptTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(ParseAcceptTest, Accepts) {
  auto parsed = parse(GetParam().text, "t.proto");
  // The streamed part is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(parsed.ok()) << parsed.error();
}

// Inputs close to a rule that must not trigger it. Equal value names in two enums pass because the
// names are kept per enum, and a oneof may be named like its member because oneofs have their own
// set. NumberBounds takes the maximum and the neighbours of the reserved range, 18999 and 20000,
// and adds a hex literal and one with a leading zero. KeywordsAsFieldNames works because the type
// comes first, so the keyword stands where a name is expected.
INSTANTIATE_TEST_SUITE_P(
    Valid, ParseAcceptTest,
    ::testing::Values(
        AcceptCase{"SharedEnumValueNames",
                   body("enum A { UNUSED = 0; INT32 = 1; }\nenum B { UNUSED = 0; INT32 = 3; }\n")},
        AcceptCase{"OneofNamedLikeMember",
                   body("message R {}\nmessage M { oneof result { R result = 2; } }\n")},
        AcceptCase{"NumberBounds",
                   body("message M { uint32 a = 536870911; uint32 b = 18999; uint32 c = 20000; "
                        "uint32 d = 0x10; uint32 e = 017; }\n")},
        AcceptCase{"NegativeEnumValue", body("enum E { Z = 0; N = -2147483648; }\n")},
        AcceptCase{"KeywordsAsFieldNames",
                   body("message M { string message = 1; string service = 2; bool enum = 3; "
                        "int32 syntax = 4; }\n")},
        AcceptCase{"CommentsEverywhere",
                   body("// line\nmessage /* a */ M /* b */ { // c\n uint32 /**/ a = 1; }\n")},
        AcceptCase{"EmptyStatements", body(";\nmessage M { ; }\nenum E { ; A = 0; }\n")},
        AcceptCase{"RpcWithEmptyBody", body("service S { rpc A(M) returns (M) {} }\n")}),
    [](const auto& info) { return info.param.label; });

TEST(ParseLimitTest, BoundsMessageNesting) {
  auto nested = [](int levels) {
    std::string text(kHead);
    for (int i = 0; i < levels; ++i) text += "message M" + std::to_string(i) + " {\n";
    for (int i = 0; i < levels; ++i) text += "}\n";
    return text;
  };
  EXPECT_TRUE(parse(nested(64), "t.proto").ok());
  auto deep = parse(nested(100000), "t.proto");
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "t.proto:67:1: messages nested more than 64 levels deep");
}

// One message with a plain field, a oneof, a repeated field and nested types, followed by a
// streaming service. Field N is used before message N is declared, which parse() allows because it
// does not look references up.
TEST(ParseModelTest, KeepsDeclarationOrderAndOneofMembership) {
  auto parsed = parse(body("message M {\n"
                           "  uint32 a = 3;\n"
                           "  oneof pick {\n"
                           "    bytes b = 1;\n"
                           "    N n = 2;\n"
                           "  }\n"
                           "  repeated int64 c = 4;\n"
                           "  message N {}\n"
                           "  enum K { Z = 0; }\n"
                           "}\n"
                           "service S { rpc Go(stream M) returns (stream M); }\n"),
                      "t.proto");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const File& f = *parsed->file;
  EXPECT_EQ(f.package, "p");
  EXPECT_EQ(f.syntax, "proto3");
  ASSERT_EQ(f.messages.size(), 1u);
  const Message& m = *f.messages[0];
  EXPECT_EQ(m.full_name, "p.M");
  // Holds even though the ParsedFile was moved out of the parser, because the File itself did not
  // move.
  EXPECT_EQ(m.file, &f);
  ASSERT_EQ(m.fields.size(), 4u);
  const char* names[] = {"a", "b", "n", "c"};
  const int numbers[] = {3, 1, 2, 4};
  // -1 marks fields outside any oneof; b and n belong to oneof 0.
  const int oneofs[] = {-1, 0, 0, -1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.fields[i].name, names[i]);
    EXPECT_EQ(m.fields[i].number, numbers[i]);
    EXPECT_EQ(m.fields[i].oneof_index, oneofs[i]);
  }
  EXPECT_TRUE(m.fields[3].repeated);
  EXPECT_EQ(m.fields[3].scalar, ScalarType::Int64);
  EXPECT_EQ(m.fields[0].loc.line, 4);
  EXPECT_EQ(m.fields[0].loc.column, 10);
  EXPECT_EQ(m.fields[2].type_loc.column, 5);
  ASSERT_EQ(m.oneofs.size(), 1u);
  // Indexes into m.fields, not field numbers: b is at 1 and n at 2, after a at 0.
  EXPECT_EQ(m.oneofs[0].fields, (std::vector<int>{1, 2}));
  ASSERT_EQ(m.nested.size(), 1u);
  EXPECT_EQ(m.nested[0]->full_name, "p.M.N");
  // The parent link must be the address of the message that the file finally owns, not of a
  // temporary.
  EXPECT_EQ(m.nested[0]->parent, &m);
  ASSERT_EQ(m.enums.size(), 1u);
  EXPECT_EQ(m.enums[0]->full_name, "p.M.K");
  EXPECT_EQ(m.enums[0]->parent, &m);
  ASSERT_EQ(f.services.size(), 1u);
  const Method& go = f.services[0].methods.at(0);
  EXPECT_TRUE(go.client_streaming);
  EXPECT_TRUE(go.server_streaming);
}

// "t.proto:<line>:<column>: <text>"
bool is_located(const std::string& error) {
  if (error.rfind("t.proto:", 0) != 0) return false;
  // Starts just after the eight characters of "t.proto:". Each round then needs at least one digit
  // and a colon. In "t.proto:3:26: x" pos goes from 8 to 10 to 13.
  size_t pos = 8;
  for (int part = 0; part < 2; ++part) {
    const size_t digits = error.find_first_not_of("0123456789", pos);
    if (digits == pos || digits == std::string::npos || error[digits] != ':') return false;
    pos = digits + 1;
  }
  // There must be a space and at least one character of text after it.
  return error.size() > pos + 1 && error[pos] == ' ';
}

// Every prefix of a real schema either parses or fails with a located error: the lexer and
// parser never read past the end of what they were given.
TEST(ParseRobustnessTest, TruncatedInputFailsCleanly) {
  // OMBREL_PROTO_DIR has to be defined by the build as a string naming the directory of the
  // schema.
  std::ifstream in(std::string(OMBREL_PROTO_DIR) + "/tensorflow.proto", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // Guards against an empty pass: if the file could not be opened, text would be empty and the
  // loop below would check nothing.
  ASSERT_GT(text.size(), 1000u);
  // Goes byte by byte from the empty text on, so cuts fall inside words, strings, comments and
  // numbers as well as between them. Success is allowed, since a cut between two definitions
  // leaves a valid file.
  for (size_t n = 0; n < text.size(); ++n) {
    auto parsed = parse(std::string_view(text).substr(0, n), "t.proto");
    if (!parsed.ok()) {
      // Stops at the first bad prefix and prints its length, which is enough to reproduce the
      // case.
      ASSERT_TRUE(is_located(parsed.error())) << n << ": " << parsed.error();
    }
  }
  // A cut inside a definition cannot parse.
  const size_t inside = text.find("message TFTensor {") + 12;
  // The offset of 12 ends the text inside the message name, after "message TFTe". That still reads
  // as an identifier, so the failure comes from the missing brace.
  EXPECT_FALSE(parse(std::string_view(text).substr(0, inside), "t.proto").ok());
  // The complete schema has to parse, so it can use only what the parser supports.
  EXPECT_TRUE(parse(text, "t.proto").ok());
}

// Covers the edges of the rule: double, leading and trailing underscores, a digit after an
// underscore, and capitals that are already there. Without an underscore nothing changes, so
// "HTTPServer" keeps its first letter.
TEST(JsonNameTest, FollowsProtocRule) {
  const struct {
    const char* field;
    const char* json;
  } cases[] = {
      {"flags", "flags"},
      {"session_id", "sessionId"},
      {"tf_saved_model", "tfSavedModel"},
      {"part_no", "partNo"},
      {"a__b", "aB"},
      {"_x", "X"},
      {"x_", "x"},
      {"x_1", "x1"},
      {"already_Camel", "alreadyCamel"},
      {"HTTPServer", "HTTPServer"},
  };
  // Streams the field name so that a failure tells which row it came from.
  for (const auto& c : cases) EXPECT_EQ(json_name(c.field), c.json) << c.field;
}

}  // namespace
}  // namespace protoc
