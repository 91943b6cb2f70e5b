#include "cpp_names.h"

#include <set>
#include <vector>

namespace protoc {

std::string snake_case(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool upper = c >= 'A' && c <= 'Z';
    if (upper && i > 0) {
      char prev = name[i - 1];
      bool prev_lower = (prev >= 'a' && prev <= 'z') || (prev >= '0' && prev <= '9');
      bool prev_upper = prev >= 'A' && prev <= 'Z';
      bool next_lower = i + 1 < name.size() && name[i + 1] >= 'a' && name[i + 1] <= 'z';
      if (prev_lower || (prev_upper && next_lower)) out += '_';
    }
    out += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string camel_case(const std::string& name) {
  std::string out;
  bool up = true;
  for (char c : name) {
    if (c == '_') {
      up = true;
      continue;
    }
    out += up && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

std::string scalar_type(ScalarType t) {
  switch (t) {
    case ScalarType::Uint32:
      return "uint32_t";
    case ScalarType::Int32:
      return "int32_t";
    case ScalarType::Int64:
      return "int64_t";
    case ScalarType::Uint64:
      return "uint64_t";
    case ScalarType::Bool:
      return "bool";
    case ScalarType::Bytes:
      return "::pb::Bytes";
    case ScalarType::String:
      return "std::string";
  }
  return "";
}

std::string field_member(const std::string& name) {
  static const std::set<std::string> kKeywords = {
      "alignas", "alignof",   "and",    "asm",      "auto",      "bool",     "break",    "case",
      "catch",   "char",      "class",  "const",    "constexpr", "continue", "default",  "delete",
      "do",      "double",    "else",   "enum",     "explicit",  "export",   "extern",   "false",
      "float",   "for",       "friend", "goto",     "if",        "inline",   "int",      "long",
      "mutable", "namespace", "new",    "noexcept", "not",       "nullptr",  "operator", "or",
      "private", "protected", "public", "register", "return",    "short",    "signed",   "sizeof",
      "static",  "struct",    "switch", "template", "this",      "throw",    "true",     "try",
      "type",    "typedef",   "typeid", "typename", "union",     "unsigned", "using",    "virtual",
      "void",    "volatile",  "while",  "xor"};
  return kKeywords.count(name) ? name + "_" : name;
}

std::string CppNames::scope_in(const File& file, const Message* parent) const {
  std::string ns = ns_of_file(parent ? *parent->file : file);
  std::vector<std::string> chain;
  for (const Message* m = parent; m; m = m->parent) chain.push_back(snake_case(m->name));
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) ns += "::" + *it;
  return ns;
}

}  // namespace protoc
