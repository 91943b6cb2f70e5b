// A cursor over the tokens of one file, with the small parsing steps every statement uses.
// Each step that fails gives "file:line:column: message".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer.h"
#include "util/result.h"

namespace protoc {

class TokenStream {
 public:
  using Status = util::Result<void, std::string>;

  // `tokens` ends with an End token, as tokenize() gives it.
  explicit TokenStream(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  const Token& peek(size_t ahead = 0) const;
  // Returns the current token and moves past it; stays on End.
  const Token& next();
  // The current token is the symbol or word `text`.
  bool looking_at(std::string_view text) const;

  static util::Err<std::string> fail(const Location& loc, std::string_view message);
  // "expected <what>, got <token>"
  static util::Err<std::string> unexpected(const Token& t, std::string_view what);

  Status expect(std::string_view symbol);
  util::Result<Token, std::string> expect_identifier(std::string_view what);
  // Refuses a statement outside the subset (option, reserved, map...) by its name.
  Status refuse_unsupported() const;
  // Integer literal in decimal, hex (0x) or octal (leading 0), with an optional minus;
  // *where gets the literal's position (of the minus, if any).
  util::Result<int64_t, std::string> integer(std::string_view what, Location* where);
  // ident ("." ident)*, optionally with a leading dot, which is kept.
  util::Result<std::string, std::string> dotted_name(std::string_view what, bool allow_leading_dot);

 private:
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace protoc
