/*
 * Recursive-descent parser for the subset of proto3 that the tool accepts. parse() turns the whole
 * text into tokens, then a Parser walks them with one method per construct, filling out_ and
 * stopping at the first failure, so a partial model never reaches the caller. Type and service
 * names are checked across the file through declared_, while field numbers, field names and oneof
 * names are checked per message. The order of the tests in the statement loops matters: supported
 * keywords first, then refused words, then the fallback.
 */
#include "parser.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>

#include "lexer.h"
#include "token_stream.h"

namespace protoc {
namespace {

constexpr int64_t kMaxFieldNumber = 536870911;  // 2^29 - 1
constexpr int64_t kReservedFirst = 19000;
// Both ends are refused: 18999 and 20000 are valid field numbers, 19000 and 19999 are not.
constexpr int64_t kReservedLast = 19999;
// Message nesting is parsed, resolved and emitted by recursion; this keeps the stack bounded.
constexpr int kMaxNesting = 64;

struct ScalarName {
  const char* name;
  ScalarType type;
};
constexpr ScalarName kScalars[] = {
    {"uint32", ScalarType::Uint32}, {"int32", ScalarType::Int32}, {"int64", ScalarType::Int64},
    {"uint64", ScalarType::Uint64}, {"bool", ScalarType::Bool},   {"bytes", ScalarType::Bytes},
    {"string", ScalarType::String},
};
// Listed so that they are refused by name. Without this table classify_type() would take "double"
// for a reference to a message called double.
constexpr const char* kUnsupportedScalars[] = {
    "double", "float", "sint32", "sint64", "fixed32", "fixed64", "sfixed32", "sfixed64", "group"};

// An empty scope means no package, so "M" stays "M" instead of becoming ".M"; within "p" it
// becomes "p.M".
std::string join_name(const std::string& scope, const std::string& name) {
  return scope.empty() ? name : scope + "." + name;
}

// Good for one run: run() moves out_ away, after which the file pointer that the other methods use
// is null.
class Parser : private TokenStream {
 public:
  Parser(std::vector<Token> tokens, const std::string& file_name) : TokenStream(std::move(tokens)) {
    // Created before parsing starts because messages and enums store a raw pointer to this File.
    // Later moves of the unique_ptr do not change its address.
    out_.file = std::make_unique<File>();
    out_.file->name = file_name;
  }

  util::Result<ParsedFile, std::string> run() {
    if (auto s = parse_file(); !s.ok()) return util::Err{std::move(s).error()};
    return std::move(out_);
  }

 private:
  Status parse_file() {
    File& file = *out_.file;
    if (!looking_at("syntax")) {
      return fail(peek().loc, "expected 'syntax = \"proto3\";' first, got " + describe(peek()));
    }
    next();
    if (auto s = expect("="); !s.ok()) return s;
    const Token& value = peek();
    if (value.kind != Token::String) return unexpected(value, "syntax string");
    // The value token is read again after this call, so references from peek() must stay valid
    // when the stream advances.
    next();
    if (value.text != "proto3") {
      return fail(value.loc, "unsupported syntax \"" + value.text + "\", only \"proto3\" is");
    }
    file.syntax = value.text;
    if (auto s = expect(";"); !s.ok()) return s;

    // Kept apart from file.package so that a second statement is refused by its presence, at its
    // own keyword.
    bool have_package = false;
    while (peek().kind != Token::End) {
      const Token& t = peek();
      Status s;
      if (looking_at(";")) {
        next();
      } else if (looking_at("package")) {
        if (have_package) return fail(t.loc, "more than one package statement");
        have_package = true;
        s = parse_package();
      } else if (looking_at("import")) {
        s = parse_import();
      } else if (looking_at("message")) {
        // The package is passed as the scope at this moment and goes into full_name at once; a
        // null parent marks a top-level type.
        s = parse_message(nullptr, file.package, &file.messages);
      } else if (looking_at("enum")) {
        s = parse_enum(nullptr, file.package, &file.enums);
      } else if (looking_at("service")) {
        // This test sits before the fallback so that a known but unsupported word such as "option"
        // is named as unsupported, not as an unexpected token.
        s = parse_service();
      } else if (auto r = refuse_unsupported(); !r.ok()) {
        return r;
      } else {
        return unexpected(t, "a top-level statement");
      }
      if (!s.ok()) return s;
    }
    return {};
  }

  Status parse_package() {
    // Full names are built while definitions are parsed. A package that came later would leave
    // earlier types, and their entries in declared_, without its prefix.
    if (!out_.file->messages.empty() || !out_.file->enums.empty() || !out_.file->services.empty()) {
      return fail(peek().loc, "package must come before any definition");
    }
    next();
    auto name = dotted_name("package name", false);
    if (!name.ok()) return util::Err{std::move(name).error()};
    out_.file->package = std::move(name).value();
    return expect(";");
  }

  Status parse_import() {
    next();
    if (looking_at("public") || looking_at("weak")) {
      return fail(peek().loc, "\"import " + peek().text + "\" is not supported");
    }
    const Token& t = peek();
    if (t.kind != Token::String) return unexpected(t, "import file name");
    next();
    // Compares the text as written, so only an identical spelling counts as a repeat.
    for (const auto& existing : out_.file->imports) {
      if (existing == t.text) return fail(t.loc, "import \"" + t.text + "\" listed twice");
    }
    // Both vectors must grow together: the loader uses the index of an import to find its
    // location.
    out_.file->imports.push_back(t.text);
    out_.import_locs.push_back(t.loc);
    return expect(";");
  }

  // Registers a type name in its scope; a message and an enum share one namespace.
  Status declare(const std::string& scope, const Token& name) {
    const std::string full = join_name(scope, name.text);
    // insert() both tests and records the name. Since the key is the full name, N inside p.M
    // ("p.M.N") does not clash with a top-level N ("p.N"). Services are entered here too, so they
    // share the namespace.
    if (!declared_.insert(full).second) {
      return fail(name.loc, "\"" + name.text + "\" is already defined in " +
                                (scope.empty() ? std::string("this file") : "\"" + scope + "\""));
    }
    return {};
  }

  Status parse_message(const Message* parent, const std::string& scope,
                       std::vector<std::unique_ptr<Message>>* into) {
    // Counts the enclosing messages through the parent links. A top-level message has depth 0, so
    // the 64th level has depth 63 and passes, while the 65th has depth 64 and is refused before
    // any further recursion.
    int depth = 0;
    for (const Message* p = parent; p != nullptr; p = p->parent) ++depth;
    if (depth >= kMaxNesting) {
      return fail(peek().loc,
                  "messages nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }
    next();
    auto name = expect_identifier("message name");
    if (!name.ok()) return util::Err{std::move(name).error()};
    if (auto s = declare(scope, *name); !s.ok()) return s;
    auto msg = std::make_unique<Message>();
    msg->name = name->text;
    msg->full_name = join_name(scope, name->text);
    // Both pointers are non-owning. The parent is still being built, but it already sits on the
    // heap, so its address holds when it is moved into its list.
    msg->parent = parent;
    msg->file = out_.file.get();
    msg->loc = name->loc;
    if (auto s = expect("{"); !s.ok()) return s;

    // Fresh for this message; a nested message makes its own, so numbers and names may repeat
    // between the two.
    MessageChecks checks;
    while (!looking_at("}")) {
      const Token& t = peek();
      Status s;
      // Without this test an unclosed body would be reported as a missing field type instead of a
      // missing brace.
      if (t.kind == Token::End) return unexpected(t, "\"}\"");
      if (looking_at(";")) {
        next();
      } else if (looking_at("message")) {
        s = parse_message(msg.get(), msg->full_name, &msg->nested);
      } else if (looking_at("enum")) {
        s = parse_enum(msg.get(), msg->full_name, &msg->enums);
      } else if (looking_at("oneof")) {
        s = parse_oneof(*msg, checks);
      } else if (auto r = refuse_unsupported(); !r.ok()) {
        return r;
      } else {
        // Anything left must begin a field, since a field starts with its type or "repeated". The
        // index -1 means that the field is in no oneof.
        s = parse_field(*msg, -1, checks);
      }
      if (!s.ok()) return s;
    }
    next();
    // Stored only once the closing brace is reached, so a nested message is complete before its
    // parent is.
    into->push_back(std::move(msg));
    return {};
  }

  // Shared by the body of a message and its oneofs, because oneof members are ordinary fields of
  // the message and must not reuse its numbers or names. The numbers map to the field that took
  // them, for the error text. Oneof names have a set of their own, so a oneof may be called the
  // same as a field.
  struct MessageChecks {
    std::map<int64_t, std::string> numbers;
    std::set<std::string> names;
    std::set<std::string> oneofs;
  };

  Status parse_oneof(Message& msg, MessageChecks& checks) {
    next();
    auto name = expect_identifier("oneof name");
    if (!name.ok()) return util::Err{std::move(name).error()};
    if (!checks.oneofs.insert(name->text).second) {
      return fail(name->loc, "duplicate oneof name \"" + name->text + "\" in \"" + msg.name + "\"");
    }
    // Taken before push_back, so it is the position of the new entry: the first oneof gets 0.
    // Members find their oneof again through this index.
    const int index = static_cast<int>(msg.oneofs.size());
    msg.oneofs.push_back(Oneof{name->text, {}, name->loc});
    if (auto s = expect("{"); !s.ok()) return s;
    while (!looking_at("}")) {
      if (peek().kind == Token::End) return unexpected(peek(), "\"}\"");
      if (looking_at(";")) {
        next();
        continue;
      }
      // Has to be caught here, as parse_field() accepts "repeated" without looking at the oneof
      // index.
      if (looking_at("repeated")) return fail(peek().loc, "a oneof member cannot be repeated");
      if (auto r = refuse_unsupported(); !r.ok()) return r;
      if (auto s = parse_field(msg, index, checks); !s.ok()) return s;
    }
    // Tested on the recorded members, so a body holding nothing but ";" counts as empty too.
    if (msg.oneofs[static_cast<size_t>(index)].fields.empty()) {
      return fail(name->loc, "oneof \"" + name->text + "\" has no members");
    }
    next();
    return {};
  }

  // Reads ["repeated"] type name "=" number ";" and adds the field to the message. Duplicates are
  // looked for only after the semicolon, so a syntax error in the statement is reported ahead of a
  // clash, and a failed field leaves nothing in msg.fields.
  Status parse_field(Message& msg, int oneof_index, MessageChecks& checks) {
    Field field;
    if (looking_at("repeated")) {
      next();
      field.repeated = true;
    }
    // The caller has tested the first word; after "repeated" a new word is up, and it needs the
    // same test.
    if (auto r = refuse_unsupported(); !r.ok()) return r;
    field.type_loc = peek().loc;
    auto type = dotted_name("field type", true);
    if (!type.ok()) return util::Err{std::move(type).error()};
    if (auto s = classify_type(*type, field); !s.ok()) return s;

    auto name = expect_identifier("field name");
    if (!name.ok()) return util::Err{std::move(name).error()};
    field.name = name->text;
    field.loc = name->loc;
    field.json_name = json_name(field.name);
    if (auto s = expect("="); !s.ok()) return s;
    Location number_loc;
    auto number = integer("field number", &number_loc);
    if (!number.ok()) return util::Err{std::move(number).error()};
    // The number is still 64 bits wide here, so -1 and 536870912 arrive unchanged and can be
    // quoted in the message.
    if (*number < 1 || *number > kMaxFieldNumber) {
      return fail(number_loc,
                  "field number " + std::to_string(*number) + " is out of range 1 to 536870911");
    }
    if (*number >= kReservedFirst && *number <= kReservedLast) {
      return fail(number_loc, "field number " + std::to_string(*number) +
                                  " is in the reserved range 19000 to 19999");
    }
    if (looking_at("[")) return fail(peek().loc, "field options are not supported");
    if (auto s = expect(";"); !s.ok()) return s;

    // emplace() keeps the first entry when the number is taken, so it->second names the earlier
    // field.
    if (auto [it, fresh] = checks.numbers.emplace(*number, field.name); !fresh) {
      return fail(number_loc, "field number " + std::to_string(*number) + " of \"" + field.name +
                                  "\" is already used by \"" + it->second + "\" in \"" + msg.name +
                                  "\"");
    }
    if (!checks.names.insert(field.name).second) {
      return fail(field.loc, "duplicate field name \"" + field.name + "\" in \"" + msg.name + "\"");
    }
    // The range check above guarantees that the value fits in an int.
    field.number = static_cast<int>(*number);
    field.oneof_index = oneof_index;
    if (oneof_index >= 0) {
      // Must run before the push_back below, while fields.size() is still the index this field
      // will get. If field a is at 0, the first member of a following oneof is recorded as 1.
      msg.oneofs[static_cast<size_t>(oneof_index)].fields.push_back(
          static_cast<int>(msg.fields.size()));
    }
    msg.fields.push_back(std::move(field));
    return {};
  }

  // Scalars are final here; any other name is a message or enum reference that resolve()
  // settles later.
  Status classify_type(const std::string& type, Field& field) {
    for (const auto& s : kScalars) {
      if (type == s.name) {
        field.kind = Field::Scalar;
        field.scalar = s.type;
        return {};
      }
    }
    // Has to come before the fallback, which accepts any name.
    for (const char* s : kUnsupportedScalars) {
      if (type == s) return fail(field.type_loc, "type \"" + type + "\" is not supported");
    }
    // Message is provisional: an enum reference gets the same kind at this stage, with its name
    // kept as written.
    field.kind = Field::Message;
    field.type_name = type;
    return {};
  }

  Status parse_enum(const Message* parent, const std::string& scope,
                    std::vector<std::unique_ptr<Enum>>* into) {
    next();
    auto name = expect_identifier("enum name");
    if (!name.ok()) return util::Err{std::move(name).error()};
    if (auto s = declare(scope, *name); !s.ok()) return s;
    auto en = std::make_unique<Enum>();
    en->name = name->text;
    en->full_name = join_name(scope, name->text);
    en->parent = parent;
    en->file = out_.file.get();
    en->loc = name->loc;
    if (auto s = expect("{"); !s.ok()) return s;

    // Local to this enum, so two enums in one scope may each have a value called UNUSED.
    std::set<std::string> names;
    std::map<int64_t, std::string> numbers;
    while (!looking_at("}")) {
      if (peek().kind == Token::End) return unexpected(peek(), "\"}\"");
      if (looking_at(";")) {
        next();
        continue;
      }
      if (auto r = refuse_unsupported(); !r.ok()) return r;
      auto value_name = expect_identifier("enum value name");
      if (!value_name.ok()) return util::Err{std::move(value_name).error()};
      if (auto s = expect("="); !s.ok()) return s;
      Location number_loc;
      auto number = integer("enum value number", &number_loc);
      if (!number.ok()) return util::Err{std::move(number).error()};
      // Compared as 64-bit values before the cast to int: -2147483648 passes, 2147483648 does not.
      if (*number < std::numeric_limits<int32_t>::min() ||
          *number > std::numeric_limits<int32_t>::max()) {
        return fail(number_loc, "enum value " + std::to_string(*number) + " is out of range");
      }
      if (looking_at("[")) return fail(peek().loc, "enum value options are not supported");
      if (auto s = expect(";"); !s.ok()) return s;
      const std::string& vn = value_name->text;
      // An empty list means this is the first value. The test runs before the duplicate checks,
      // and later values may come in any order.
      if (en->values.empty() && *number != 0) {
        return fail(number_loc, "the first value of enum \"" + en->name + "\" must be 0");
      }
      if (!names.insert(vn).second) {
        return fail(value_name->loc,
                    "duplicate value name \"" + vn + "\" in enum \"" + en->name + "\"");
      }
      // Each number may have one name only: "A = 0; B = 0;" is an error, so there are no aliases.
      if (auto [it, fresh] = numbers.emplace(*number, vn); !fresh) {
        return fail(number_loc, "value number " + std::to_string(*number) + " of \"" + vn +
                                    "\" is already used by \"" + it->second + "\" in enum \"" +
                                    en->name + "\"");
      }
      en->values.push_back(EnumValue{vn, static_cast<int>(*number), value_name->loc});
    }
    // The closing brace has not been consumed yet, but the error points at the enum name, which
    // says more than the brace would.
    if (en->values.empty()) return fail(en->loc, "enum \"" + en->name + "\" has no values");
    next();
    into->push_back(std::move(en));
    return {};
  }

  // Accepts empty statements and rpc entries only. The service name goes through declare() with
  // the package as scope, so it cannot equal that of a top-level message or enum.
  Status parse_service() {
    File& file = *out_.file;
    next();
    auto name = expect_identifier("service name");
    if (!name.ok()) return util::Err{std::move(name).error()};
    if (auto s = declare(file.package, *name); !s.ok()) return s;
    Service service;
    service.name = name->text;
    service.full_name = join_name(file.package, name->text);
    service.loc = name->loc;
    if (auto s = expect("{"); !s.ok()) return s;
    std::set<std::string> methods;
    while (!looking_at("}")) {
      if (peek().kind == Token::End) return unexpected(peek(), "\"}\"");
      if (looking_at(";")) {
        next();
        continue;
      }
      if (auto r = refuse_unsupported(); !r.ok()) return r;
      if (!looking_at("rpc")) return unexpected(peek(), "\"rpc\"");
      next();
      Method method;
      auto method_name = expect_identifier("method name");
      if (!method_name.ok()) return util::Err{std::move(method_name).error()};
      method.name = method_name->text;
      method.loc = method_name->loc;
      if (!methods.insert(method.name).second) {
        return fail(method.loc, "duplicate method name \"" + method.name + "\" in service \"" +
                                    service.name + "\"");
      }
      // The type name is stored as written and the flag is set only for "stream", so a method
      // without it keeps the flag's initial value.
      if (auto s =
              parse_method_type(&method.input_type, &method.client_streaming, &method.input_loc);
          !s.ok()) {
        return s;
      }
      if (!looking_at("returns")) return unexpected(peek(), "\"returns\"");
      next();
      if (auto s =
              parse_method_type(&method.output_type, &method.server_streaming, &method.output_loc);
          !s.ok()) {
        return s;
      }
      // An rpc ends with ";" or with an empty "{}". A ";" after the braces is taken as an empty
      // statement by the loop.
      if (looking_at("{")) {
        next();
        if (auto r = refuse_unsupported(); !r.ok()) return r;
        if (auto s = expect("}"); !s.ok()) return s;
      } else if (auto s = expect(";"); !s.ok()) {
        return s;
      }
      service.methods.push_back(std::move(method));
    }
    next();
    file.services.push_back(std::move(service));
    return {};
  }

  // "(" ["stream"] type ")"
  Status parse_method_type(std::string* type, bool* streaming, Location* loc) {
    if (auto s = expect("("); !s.ok()) return s;
    // Looks one token ahead because "stream" can also be a type name. In "(stream M)" an
    // identifier follows and the word is a modifier; in "(stream)" a symbol follows and it is read
    // as the type.
    if (looking_at("stream") && peek(1).kind != Token::Symbol) {
      next();
      *streaming = true;
    }
    *loc = peek().loc;
    auto name = dotted_name("message type", true);
    if (!name.ok()) return util::Err{std::move(name).error()};
    *type = std::move(name).value();
    return expect(")");
  }

  // The model built so far; the File inside it is the target of the file pointers in messages and
  // enums.
  ParsedFile out_;
  std::set<std::string> declared_;  // full names of the types and services of this file
};

}  // namespace

std::string json_name(std::string_view field_name) {
  std::string out;
  out.reserve(field_name.size());
  // Survives a run of underscores and is cleared by the next other character. "a__b" gives "aB", a
  // leading underscore gives "_x" -> "X", and a trailing one just disappears.
  bool upper_next = false;
  for (const char c : field_name) {
    if (c == '_') {
      upper_next = true;
    } else if (upper_next) {
      // Only a to z change. A digit is copied as it is but still uses up the flag, so "x_1" gives
      // "x1".
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      upper_next = false;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

util::Result<ParsedFile, std::string> parse(std::string_view text, const std::string& file_name) {
  // The whole text is tokenized first, so a bad character near the end is reported ahead of a
  // grammar error near the start.
  auto tokens = tokenize(text, file_name);
  if (!tokens.ok()) return util::Err{std::move(tokens).error()};
  return Parser(std::move(tokens).value(), file_name).run();
}

}  // namespace protoc
