#include "pb/debug_form.h"

#include "pb/text_format.h"

namespace pb {
namespace {

// "tf_saved_model" -> "TfSavedModel", the name of the oneof type's variant.
std::string variant_name(std::string_view member) {
  std::string out;
  out.reserve(member.size());
  bool up = true;
  for (char c : member) {
    if (c == '_') {
      up = true;
      continue;
    }
    out += up && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

class DebugPrinter {
 public:
  void message(MessageRef m);
  void variant(const FieldDescriptor& member, const ValueRef& v);
  std::string take() { return std::move(out_); }

 private:
  void value(const FieldDescriptor& f, const ValueRef& v);
  template <class T>
  void list(const std::vector<T>& items) {
    out_ += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ", ";
      out_ += std::to_string(items[i]);
    }
    out_ += ']';
  }
  void bytes(std::span<const uint8_t> b);
  void special(const SpecialFields& s);

  std::string out_;
};

void DebugPrinter::message(MessageRef m) {
  const MessageDescriptor& d = m.descriptor();
  out_.append(d.name()).append(" { ");
  if (!d.reflection_data()) {
    out_ += '}';
    return;
  }
  for (const FieldDescriptor& f : d.fields()) {
    if (const OneofDescriptor* o = f.containing_oneof()) {
      // The oneof stands in place of its first member.
      if (o->fields().front() != &f) continue;
      out_.append(o->name()).append(": ");
      const FieldDescriptor* held = nullptr;
      for (const FieldDescriptor* member : o->fields()) {
        if (*has_field(m, *member)) held = member;
      }
      if (held) {
        variant(*held, *get_field(m, *held));
      } else {
        out_ += "none";
      }
    } else if (f.is_repeated()) {
      out_.append(f.name()).append(": [");
      size_t n = *repeated_size(m, f);
      for (size_t i = 0; i < n; ++i) {
        if (i) out_ += ", ";
        value(f, *get_repeated(m, f, i));
      }
      out_ += ']';
    } else {
      out_.append(f.name()).append(": ");
      if (f.type() == FieldType::Message && !*has_field(m, f)) {
        out_ += "none";
      } else {
        value(f, *get_field(m, f));
      }
    }
    out_ += ", ";
  }
  out_ += "special_fields: ";
  special(special_fields_of(m));
  out_ += " }";
}

void DebugPrinter::variant(const FieldDescriptor& member, const ValueRef& v) {
  out_.append(variant_name(member.name())).append("(");
  value(member, v);
  out_ += ')';
}

void DebugPrinter::value(const FieldDescriptor& f, const ValueRef& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          out_ += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::span<const uint8_t>>) {
          bytes(x);
        } else if constexpr (std::is_same_v<T, std::string_view>) {
          out_.append("\"").append(escape_string(x)).append("\"");
        } else if constexpr (std::is_same_v<T, EnumNumber>) {
          out_ += enum_debug_string(*f.enum_type(), x.number);
        } else if constexpr (std::is_same_v<T, MessageRef>) {
          message(x);
        } else {
          out_ += std::to_string(x);
        }
      },
      v);
}

void DebugPrinter::bytes(std::span<const uint8_t> b) {
  out_ += '[';
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) out_ += ", ";
    out_ += std::to_string(b[i]);
  }
  out_ += ']';
}

void DebugPrinter::special(const SpecialFields& s) {
  out_ += "SpecialFields { unknown_fields: {";
  bool first = true;
  for (const auto& [number, values] : s.unknown_fields().fields()) {
    out_.append(first ? "" : ", ").append(std::to_string(number)).append(": {");
    first = false;
    const char* sep = "";
    auto kind = [&](const char* name) {
      out_.append(sep).append(name).append(": ");
      sep = ", ";
    };
    if (!values.fixed32.empty()) {
      kind("fixed32");
      list(values.fixed32);
    }
    if (!values.fixed64.empty()) {
      kind("fixed64");
      list(values.fixed64);
    }
    if (!values.varints.empty()) {
      kind("varints");
      list(values.varints);
    }
    if (!values.length_delimited.empty()) {
      kind("length_delimited");
      out_ += '[';
      for (size_t i = 0; i < values.length_delimited.size(); ++i) {
        if (i) out_ += ", ";
        bytes(values.length_delimited[i]);
      }
      out_ += ']';
    }
    out_ += '}';
  }
  out_.append("}, cached_size: ").append(std::to_string(s.cached_size().get())).append(" }");
}

}  // namespace

std::string debug_string(MessageRef m) {
  DebugPrinter p;
  p.message(m);
  return p.take();
}

std::string enum_debug_string(const EnumDescriptor& e, int32_t number) {
  const EnumValueDescriptor* v = e.value_by_number(number);
  return v ? std::string(v->name()) : std::to_string(number);
}

std::string generated_debug_string(const MessageDescriptor& descriptor, const void* message) {
  return debug_string(MessageRef(descriptor, message));
}

std::string generated_oneof_debug_string(const OneofDescriptor& oneof, size_t index,
                                         const void* value) {
  const FieldDescriptor& member = *oneof.fields()[index];
  DebugPrinter p;
  p.variant(member, internal::value_at(member, value));
  return p.take();
}

}  // namespace pb
