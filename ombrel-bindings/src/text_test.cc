#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrel::internal {
namespace {

using namespace std::string_literals;

TEST(Utf8Test, AcceptsOnlyStrictUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"models/mobilenet.tflite", true},
      {"\xC3\xA9t\xC3\xA9", true},        // été
      {"\xE2\x82\xAC", true},             // euro sign
      {"\xF0\x9F\x98\x80", true},         // U+1F600
      {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
      {"\xFF", false},                    // never in UTF-8
      {"\x80", false},                    // stray continuation
      {"\xC3", false},                    // cut short
      {"\xE2\x82", false},                // cut short
      {"\xC0\xAF", false},                // overlong '/'
      {"\xE0\x80\xAF", false},            // overlong '/'
      {"\xED\xA0\x80", false},            // surrogate U+D800
      {"\xF4\x90\x80\x80", false},        // above U+10FFFF
      {"\xC3\x28", false},                // bad continuation
      {"ok\xF8\x88\x80\x80\x80", false},  // five-byte form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(CPathTest, RefusesNulAndInvalidUtf8) {
  EXPECT_EQ(to_c_path("a\0b"s).error(), Error::invalid_argument());
  EXPECT_EQ(to_c_path("\xFF.so").error(), Error::invalid_argument());
  auto ok = to_c_path("lib/\xC3\xA9.so");
  ASSERT_TRUE(ok.ok());
  EXPECT_STREQ(ok->get(), "lib/\xC3\xA9.so");
  auto empty = to_c_path("");
  ASSERT_TRUE(empty.ok());
  EXPECT_STREQ(empty->get(), "");
}

TEST(CTextTest, NoneForNullOrInvalid) {
  EXPECT_EQ(from_c_text(nullptr), std::nullopt);
  EXPECT_EQ(from_c_text("\xFE\xFF"), std::nullopt);
  EXPECT_EQ(from_c_text("node"), "node");
  // Non-UTF-8 but no NUL is fine for a plain C string.
  auto raw = to_c_string("\xFE");
  ASSERT_TRUE(raw.ok());
  EXPECT_STREQ(raw->get(), "\xFE");
}

}  // namespace
}  // namespace ombrel::internal
