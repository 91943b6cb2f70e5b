#include "lexer.h"

#include <cstring>

namespace protoc {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

class Lexer {
 public:
  Lexer(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  util::Result<std::vector<Token>, std::string> run() {
    std::vector<Token> tokens;
    tokens.reserve(text_.size() / 4 + 1);
    for (;;) {
      if (auto skipped = skip_space_and_comments(); !skipped.ok()) {
        return util::Err{std::move(skipped).error()};
      }
      Token token;
      token.loc = here();
      if (pos_ == text_.size()) {
        tokens.push_back(std::move(token));
        return tokens;
      }
      const char c = text_[pos_];
      if (is_letter(c)) {
        token.kind = Token::Identifier;
        token.text = take_while([](char ch) { return is_letter(ch) || is_digit(ch); });
      } else if (is_digit(c)) {
        token.kind = Token::Integer;
        token.text = take_while([](char ch) { return is_letter(ch) || is_digit(ch); });
      } else if (c == '"' || c == '\'') {
        auto value = read_string();
        if (!value.ok()) return util::Err{std::move(value).error()};
        token.kind = Token::String;
        token.text = std::move(value).value();
      } else if (std::strchr("{}()[]<>;=,.-+", c) != nullptr) {
        token.kind = Token::Symbol;
        token.text = std::string(1, c);
        advance();
      } else {
        return error(token.loc, std::string("unexpected character '") + c + "'");
      }
      tokens.push_back(std::move(token));
    }
  }

 private:
  Location here() const { return Location{file_, line_, column_}; }

  static util::Err<std::string> error(const Location& loc, std::string_view message) {
    return util::Err{format_error(loc, message)};
  }

  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  bool at(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  template <class Pred>
  std::string take_while(Pred pred) {
    const size_t start = pos_;
    while (pos_ < text_.size() && pred(text_[pos_])) advance();
    return std::string(text_.substr(start, pos_ - start));
  }

  util::Result<void, std::string> skip_space_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        advance();
      } else if (at("//")) {
        while (pos_ < text_.size() && text_[pos_] != '\n') advance();
      } else if (at("/*")) {
        const Location start = here();
        advance();
        advance();
        while (pos_ < text_.size() && !at("*/")) advance();
        if (pos_ == text_.size()) return error(start, "unterminated block comment");
        advance();
        advance();
      } else {
        break;
      }
    }
    return {};
  }

  util::Result<std::string, std::string> read_string() {
    const Location start = here();
    const char quote = text_[pos_];
    advance();
    std::string value;
    for (;;) {
      if (pos_ == text_.size() || text_[pos_] == '\n') return error(start, "unterminated string");
      const char c = text_[pos_];
      if (c == quote) {
        advance();
        return value;
      }
      if (c != '\\') {
        value.push_back(c);
        advance();
        continue;
      }
      const Location escape = here();
      advance();
      if (pos_ == text_.size()) return error(start, "unterminated string");
      const char e = text_[pos_];
      advance();
      switch (e) {
        case 'n':
          value.push_back('\n');
          break;
        case 't':
          value.push_back('\t');
          break;
        case 'r':
          value.push_back('\r');
          break;
        case '\\':
        case '\'':
        case '"':
          value.push_back(e);
          break;
        case 'x': {
          if (pos_ == text_.size() || !is_hex(text_[pos_])) {
            return error(escape, "invalid hex escape");
          }
          int v = 0;
          for (int i = 0; i < 2 && pos_ < text_.size() && is_hex(text_[pos_]); ++i) {
            v = v * 16 + hex_value(text_[pos_]);
            advance();
          }
          value.push_back(static_cast<char>(v));
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int i = 0;
                 i < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++i) {
              v = v * 8 + (text_[pos_] - '0');
              advance();
            }
            value.push_back(static_cast<char>(v & 0xff));
            break;
          }
          return error(escape, std::string("invalid escape '\\") + e + "'");
      }
    }
  }

  std::string_view text_;
  const std::string& file_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

std::string describe(const Token& token) {
  switch (token.kind) {
    case Token::End:
      return "end of file";
    case Token::String:
      return "string literal";
    default:
      return "\"" + token.text + "\"";
  }
}

std::string format_error(const Location& loc, std::string_view message) {
  std::string out = loc.file;
  out += ':';
  out += std::to_string(loc.line);
  out += ':';
  out += std::to_string(loc.column);
  out += ": ";
  out += message;
  return out;
}

util::Result<std::vector<Token>, std::string> tokenize(std::string_view text,
                                                       const std::string& file_name) {
  return Lexer(text, file_name).run();
}

}  // namespace protoc
