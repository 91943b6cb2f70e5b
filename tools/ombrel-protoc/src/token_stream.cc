#include "token_stream.h"

namespace protoc {
namespace {

// Statements of the language that this compiler does not take.
constexpr const char* kUnsupportedStatements[] = {"option",   "reserved", "extensions", "extend",
                                                  "optional", "required", "map"};

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 16;  // not a digit in any base we read
}

}  // namespace

const Token& TokenStream::peek(size_t ahead) const {
  const size_t i = pos_ + ahead;
  return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token& TokenStream::next() {
  const Token& t = peek();
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return t;
}

bool TokenStream::looking_at(std::string_view text) const {
  const Token& t = peek();
  return (t.kind == Token::Symbol || t.kind == Token::Identifier) && t.text == text;
}

util::Err<std::string> TokenStream::fail(const Location& loc, std::string_view message) {
  return util::Err{format_error(loc, message)};
}

util::Err<std::string> TokenStream::unexpected(const Token& t, std::string_view what) {
  return fail(t.loc, "expected " + std::string(what) + ", got " + describe(t));
}

TokenStream::Status TokenStream::expect(std::string_view symbol) {
  if (!looking_at(symbol)) return unexpected(peek(), "\"" + std::string(symbol) + "\"");
  next();
  return {};
}

util::Result<Token, std::string> TokenStream::expect_identifier(std::string_view what) {
  if (peek().kind != Token::Identifier) return unexpected(peek(), what);
  return next();
}

TokenStream::Status TokenStream::refuse_unsupported() const {
  const Token& t = peek();
  if (t.kind != Token::Identifier) return {};
  for (const char* s : kUnsupportedStatements) {
    if (t.text == s) return fail(t.loc, "\"" + t.text + "\" is not supported");
  }
  return {};
}

util::Result<int64_t, std::string> TokenStream::integer(std::string_view what, Location* where) {
  *where = peek().loc;
  const bool negative = looking_at("-");
  if (negative) next();
  const Token& t = peek();
  if (t.kind != Token::Integer) return unexpected(t, what);
  next();
  const std::string& s = t.text;
  int base = 10;
  size_t i = 0;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    i = 1;
  }
  if (i == s.size()) return fail(t.loc, "invalid integer \"" + s + "\"");
  // Far above any number the schema takes, far below overflow.
  constexpr uint64_t kLimit = uint64_t{1} << 40;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int digit = digit_value(s[i]);
    if (digit >= base) return fail(t.loc, "invalid integer \"" + s + "\"");
    if (value > kLimit) return fail(t.loc, "integer \"" + s + "\" is out of range");
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  const auto v = static_cast<int64_t>(value);
  return negative ? -v : v;
}

util::Result<std::string, std::string> TokenStream::dotted_name(std::string_view what,
                                                                bool allow_leading_dot) {
  std::string name;
  if (allow_leading_dot && looking_at(".")) {
    next();
    name = ".";
  }
  for (;;) {
    auto part = expect_identifier(what);
    if (!part.ok()) return util::Err{std::move(part).error()};
    name += part->text;
    if (!looking_at(".")) return name;
    next();
    name += '.';
  }
}

}  // namespace protoc
