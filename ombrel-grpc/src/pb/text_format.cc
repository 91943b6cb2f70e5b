/*
 * Renders a message as text, on one line or indented, by walking its descriptor's fields through
 * the reflection calls. TextPrinter goes from fields() to field() and back into fields() for a
 * sub-message, appending to one string while depth_ tracks the indent. A message's unknown fields
 * follow its known ones, labelled by number. take() moves the string out, so a printer serves a
 * single rendering.
 */
#include "pb/text_format.h"

#include <cstdio>

#include "pb/utf8.h"

namespace pb {
namespace {

// Appends one byte's escape, or false when the byte prints as itself.
bool append_escape(std::string& out, uint8_t b) {
  switch (b) {
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '"':
      out += "\\\"";
      return true;
    case '\'':
      out += "\\'";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    default:
      break;
  }
  if (b >= 0x20 && b < 0x7f) return false;
  // A backslash, three digits and the terminator; the largest byte gives \377. The fixed width
  // keeps a following digit apart: byte 1 and then '7' print as \0017.
  char octal[5];
  std::snprintf(octal, sizeof octal, "\\%03o", b);
  out += octal;
  return true;
}

// Length of the UTF-8 sequence that a lead byte announces; 0 for a byte that leads none.
size_t sequence_length(uint8_t b) {
  // C0 and C1 are left out because they could only start overlong forms, and bytes above F4
  // because they would exceed U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

class TextPrinter {
 public:
  explicit TextPrinter(bool pretty) : pretty_(pretty) {}

  void fields(MessageRef m);
  std::string take() {
    // A message with nothing to print leaves out_ empty, and pop_back() on an empty string is
    // undefined. Pretty output keeps its last newline.
    if (!pretty_ && !out_.empty()) out_.pop_back();  // the space after the last field
    return std::move(out_);
  }

 private:
  void begin(std::string_view name) {
    if (pretty_) out_.append(2 * static_cast<size_t>(depth_), ' ');
    out_ += name;
  }
  void end() { out_ += pretty_ ? '\n' : ' '; }
  void field(const FieldDescriptor& f, const ValueRef& v);
  void unknown(const UnknownFields& unknown);

  bool pretty_;
  int depth_ = 0;
  std::string out_;
};

void TextPrinter::fields(MessageRef m) {
  // special_fields_of below needs reflection data. Without it nothing is printed, so such a
  // sub-message shows as an empty pair of braces.
  if (!m.descriptor().reflection_data()) return;
  for (const FieldDescriptor& f : m.descriptor().fields()) {
    if (f.is_repeated()) {
      // The results can be dereferenced unchecked, as f comes from m's own descriptor and matches
      // the cardinality asked for.
      size_t n = *repeated_size(m, f);
      for (size_t i = 0; i < n; ++i) field(f, *get_repeated(m, f, i));
    } else if (*has_field(m, f)) {
      field(f, *get_field(m, f));
    }
  }
  unknown(special_fields_of(m).unknown_fields());
}

void TextPrinter::field(const FieldDescriptor& f, const ValueRef& v) {
  begin(f.name());
  if (const auto* sub = std::get_if<MessageRef>(&v)) {
    out_ += pretty_ ? " {\n" : " { ";
    ++depth_;
    fields(*sub);
    // Lowered before the closing brace so that begin() lines it up with the field's name.
    --depth_;
    begin("}");
    end();
    return;
  }
  out_ += ": ";
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // bool has to be tested before is_integral_v, which also holds for it and would print 1 or
        // 0.
        if constexpr (std::is_same_v<T, bool>) {
          out_ += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::span<const uint8_t>>) {
          out_ += '"' + escape_bytes(x) + '"';
        } else if constexpr (std::is_same_v<T, std::string_view>) {
          out_ += '"' + escape_string(x) + '"';
        } else if constexpr (std::is_same_v<T, EnumNumber>) {
          // A number the enum does not name is printed as digits.
          const EnumValueDescriptor* named = f.enum_type()->value_by_number(x.number);
          out_ += named ? std::string(named->name()) : std::to_string(x.number);
        } else if constexpr (std::is_integral_v<T>) {
          out_ += std::to_string(x);
        }
      },
      v);
  end();
}

void TextPrinter::unknown(const UnknownFields& unknown) {
  // The longest text is 0x, sixteen digits and the terminator, 19 bytes.
  char hex[24];
  for (const auto& [number, values] : unknown.fields()) {
    std::string name = std::to_string(number);
    // Values are grouped by wire type within a field number, so the output does not show in what
    // order different types arrived.
    for (uint32_t v : values.fixed32) {
      std::snprintf(hex, sizeof hex, "0x%08x", v);
      begin(name);
      out_.append(": ").append(hex);
      end();
    }
    for (uint64_t v : values.fixed64) {
      std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(v));
      begin(name);
      out_.append(": ").append(hex);
      end();
    }
    for (uint64_t v : values.varints) {
      begin(name);
      out_.append(": ").append(std::to_string(v));
      end();
    }
    for (const Bytes& v : values.length_delimited) {
      begin(name);
      out_.append(": \"").append(escape_bytes(v)).append("\"");
      end();
    }
  }
}

}  // namespace

// Works byte by byte, so é (C3 A9) becomes \303\251, where escape_string leaves it readable.
std::string escape_bytes(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (!append_escape(out, b)) out += static_cast<char>(b);
  }
  return out;
}

std::string escape_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto* end = p + s.size();
  while (p != end) {
    size_t n = sequence_length(*p);
    // The length test must precede the validity check, which would otherwise read past the end. A
    // sequence that fails is escaped one byte at a time: E2 82 followed by 'a' gives \342\202a.
    if (n != 0 && static_cast<size_t>(end - p) >= n && is_valid_utf8({p, n})) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
      continue;
    }
    if (!append_escape(out, *p)) out += static_cast<char>(*p);
    ++p;
  }
  return out;
}

std::string text_format(MessageRef m) {
  TextPrinter printer(false);
  printer.fields(m);
  return printer.take();
}

std::string text_format_pretty(MessageRef m) {
  TextPrinter printer(true);
  printer.fields(m);
  return printer.take();
}

std::string generated_text_format(const MessageDescriptor& descriptor, const void* message,
                                  bool pretty) {
  MessageRef m(descriptor, message);
  return pretty ? text_format_pretty(m) : text_format(m);
}

}  // namespace pb
