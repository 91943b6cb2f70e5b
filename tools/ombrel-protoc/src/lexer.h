// Tokens of the proto3 subset the schema compiler reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "schema.h"
#include "util/result.h"

namespace protoc {

struct Token {
  enum Kind { Identifier, Integer, String, Symbol, End };

  Kind kind = End;
  std::string text;  // identifier, symbol or the literal as written; unescaped value for String
  Location loc;
};

// Describes a token for error messages: `"message"`, `"}"`, `end of file`.
std::string describe(const Token& token);

// "file:line:column: message"
std::string format_error(const Location& loc, std::string_view message);

// Splits `text` into tokens, dropping whitespace and both comment forms. The last token is
// always End. Errors (unterminated string or comment, stray character) come back as
// "file:line:column: message".
util::Result<std::vector<Token>, std::string> tokenize(std::string_view text,
                                                       const std::string& file_name);

}  // namespace protoc
