#include "cpp_emitter.h"

#include "cpp_names.h"
#include "reflection_emitter.h"

#include <map>
#include <set>
#include <sstream>

namespace protoc {
namespace {

class Emitter {
 public:
  Emitter(const File& file, const EmitOptions& options)
      : file_(file), opt_(options), names_(file, options), reflection_(file, options, names_) {}

  bool run(std::string* header, std::string* source, std::string* error);

 private:
  std::string scope_of(const Message* parent) const { return names_.scope_of(parent); }
  std::string qualified(const Message& m) const { return names_.qualified(m); }
  std::string member_scope(const Message& m) const { return names_.member_scope(m); }
  std::string oneof_type(const Message& m, const Oneof& o) const { return names_.oneof_type(m, o); }
  std::string variant_type(const Message& m, const Oneof& o, const Field& f) const {
    return names_.variant_type(m, o, f);
  }

  std::string value_type(const Field& f) const;
  std::string field_type(const Field& f) const;
  std::string default_init(const Field& f) const;

  bool order_messages(std::string* error);
  bool visit(const Message* m, std::set<const Message*>& done, std::set<const Message*>& active,
             std::string* error);

  void emit_enum(const Enum& e);
  void emit_oneof_types(const Message& m);
  void emit_message_decl(const Message& m);
  void emit_message_defs(const Message& m);
  void emit_oneof_accessor_defs(const Message& m, const Oneof& o, const Field& f);
  // Opens the block that runs when the writer emits `f` (or, with `each_element`, a loop over a
  // repeated field's elements) and returns the expression of the value inside it.
  std::string open_field_block(const Message& m, const Field& f, bool each_element);
  void emit_size_of_field(const Message& m, const Field& f);
  void emit_write_of_field(const Message& m, const Field& f);
  void emit_read_of_field(const Message& m, const Field& f);

  const File& file_;
  const EmitOptions& opt_;
  CppNames names_;
  ReflectionEmitter reflection_;
  std::vector<const Message*> order_;
  std::vector<const Enum*> enums_;
  std::ostringstream h_;
  std::ostringstream c_;
};

bool is_length_delimited_scalar(const Field& f) {
  return f.kind == Field::Scalar &&
         (f.scalar == ScalarType::Bytes || f.scalar == ScalarType::String);
}

const EnumValue* value_named(const Enum& e, int number) {
  for (const EnumValue& v : e.values) {
    if (v.number == number) return &v;
  }
  return nullptr;
}

uint32_t tag_of(const Field& f, int wire_type) {
  return (static_cast<uint32_t>(f.number) << 3) | static_cast<uint32_t>(wire_type);
}

size_t tag_len(const Field& f) {
  uint64_t v = static_cast<uint64_t>(f.number) << 3;
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

std::string Emitter::value_type(const Field& f) const {
  switch (f.kind) {
    case Field::Scalar:
      return scalar_type(f.scalar);
    case Field::Enum:
      return "int32_t";
    case Field::Message:
      return qualified(*f.message);
  }
  return "";
}

std::string Emitter::field_type(const Field& f) const {
  std::string v = value_type(f);
  if (f.repeated) return "std::vector<" + v + ">";
  if (f.kind == Field::Message) return "std::optional<" + v + ">";
  return v;
}

std::string Emitter::default_init(const Field& f) const {
  if (f.repeated || f.kind == Field::Message || is_length_delimited_scalar(f)) return "";
  if (f.kind == Field::Scalar && f.scalar == ScalarType::Bool) return " = false";
  return " = 0";
}

bool Emitter::visit(const Message* m, std::set<const Message*>& done,
                    std::set<const Message*>& active, std::string* error) {
  if (done.count(m)) return true;
  if (active.count(m)) {
    *error = m->loc.file + ":" + std::to_string(m->loc.line) + ":" + std::to_string(m->loc.column) +
             ": message " + m->full_name + " contains itself";
    return false;
  }
  active.insert(m);
  for (const Field& f : m->fields) {
    if (f.kind == Field::Message && f.message->file == &file_) {
      if (!visit(f.message, done, active, error)) return false;
    }
  }
  active.erase(m);
  done.insert(m);
  order_.push_back(m);
  return true;
}

bool Emitter::order_messages(std::string* error) {
  std::vector<const Message*> all;
  std::vector<const Message*> stack;
  for (auto it = file_.messages.rbegin(); it != file_.messages.rend(); ++it)
    stack.push_back(it->get());
  for (const auto& e : file_.enums) enums_.push_back(e.get());
  while (!stack.empty()) {
    const Message* m = stack.back();
    stack.pop_back();
    all.push_back(m);
    for (const auto& e : m->enums) enums_.push_back(e.get());
    for (auto it = m->nested.rbegin(); it != m->nested.rend(); ++it) stack.push_back(it->get());
  }
  std::set<const Message*> done, active;
  for (const Message* m : all) {
    if (!visit(m, done, active, error)) return false;
  }
  return true;
}

void Emitter::emit_enum(const Enum& e) {
  h_ << "namespace " << scope_of(e.parent) << " {\n\n";
  h_ << "enum class " << e.name << " : int32_t {\n";
  for (const EnumValue& v : e.values) h_ << "  " << v.name << " = " << v.number << ",\n";
  h_ << "};\n\n}  // namespace " << scope_of(e.parent) << "\n\n";
}

void Emitter::emit_oneof_types(const Message& m) {
  if (m.oneofs.empty()) return;
  h_ << "namespace " << member_scope(m) << " {\n\n";
  for (const Oneof& o : m.oneofs) {
    h_ << "namespace " << snake_case(o.name) << " {\n";
    for (int idx : o.fields) {
      const Field& f = m.fields[static_cast<size_t>(idx)];
      h_ << "struct " << camel_case(f.name) << " {\n  " << value_type(f) << " value"
         << default_init(f) << ";\n  bool operator==(const " << camel_case(f.name)
         << "&) const = default;\n};\n";
    }
    h_ << "}  // namespace " << snake_case(o.name) << "\n\n";
    std::string variant = "std::variant<";
    for (size_t i = 0; i < o.fields.size(); ++i) {
      const Field& f = m.fields[static_cast<size_t>(o.fields[i])];
      variant += (i ? ", " : "") + snake_case(o.name) + "::" + camel_case(f.name);
    }
    variant += ">";
    h_ << "// The oneof `" << o.name << "` of " << m.name << ": one alternative per member.\n";
    h_ << "struct " << camel_case(o.name) << " : " << variant << " {\n";
    h_ << "  using " << variant << "::variant;\n";
    h_ << "  bool operator==(const " << camel_case(o.name) << "&) const = default;\n";
    h_ << ReflectionEmitter::oneof_members();
    h_ << "};\n\n";
  }
  h_ << "}  // namespace " << member_scope(m) << "\n\n";
}

void Emitter::emit_message_decl(const Message& m) {
  emit_oneof_types(m);
  h_ << "namespace " << scope_of(m.parent) << " {\n\n";
  h_ << "struct " << m.name << " {\n";
  for (const Field& f : m.fields) {
    if (f.oneof_index >= 0) continue;
    h_ << "  " << field_type(f) << " " << field_member(f.name) << default_init(f) << ";\n";
  }
  for (const Oneof& o : m.oneofs) {
    h_ << "  std::optional<" << oneof_type(m, o) << "> " << oneof_member(o.name) << ";\n";
  }
  h_ << "  ::pb::SpecialFields special_fields_;\n\n";
  h_ << "  static const " << m.name << "& default_instance();\n"
     << "  bool is_initialized() const { return true; }\n"
     << "  // Also stores the size of this message and of every sub-message for the writer.\n"
     << "  uint64_t compute_size() const;\n"
     << "  uint32_t cached_size() const { return special_fields_.cached_size().get(); }\n"
     << "  ::pb::Status write_to_with_cached_sizes(::pb::Writer& w) const;\n"
     << "  ::pb::Status merge_from(::pb::Reader& r);\n"
     << "  ::pb::Status merge_from(std::span<const uint8_t> input);\n"
     << "  void clear();\n"
     << "  const ::pb::SpecialFields& special_fields() const { return special_fields_; }\n"
     << "  ::pb::SpecialFields& mut_special_fields() { return special_fields_; }\n"
     << "  bool operator==(const " << m.name << "&) const = default;\n"
     << ReflectionEmitter::message_members() << "\n"
     << "  // Runtime entry points: the reader and writer call these for sub-messages.\n"
     << "  bool merge_fields(::pb::Reader& r);\n"
     << "  void write_fields(::pb::Writer& w) const;\n";
  for (const Oneof& o : m.oneofs) {
    h_ << "\n  // Accessors of the oneof `" << o.name << "`.\n";
    for (int idx : o.fields) {
      const Field& f = m.fields[static_cast<size_t>(idx)];
      std::string t = value_type(f);
      bool scalar = f.kind != Field::Message && !is_length_delimited_scalar(f);
      std::string ret = scalar ? t : "const " + t + "&";
      h_ << "  " << ret << " " << f.name << "() const;\n";
      h_ << "  void clear_" << f.name << "() { " << oneof_member(o.name) << ".reset(); }\n";
      h_ << "  bool has_" << f.name << "() const;\n";
      h_ << "  void set_" << f.name << "(" << t << " v);\n";
      if (!scalar) {
        h_ << "  " << t << "& mut_" << f.name << "();\n";
        h_ << "  " << t << " take_" << f.name << "();\n";
      }
    }
  }
  h_ << "};\n\n}  // namespace " << scope_of(m.parent) << "\n\n";
}

std::string Emitter::open_field_block(const Message& m, const Field& f, bool each_element) {
  std::string x = "this->" + field_member(f.name);
  if (f.oneof_index >= 0) {
    const Oneof& o = m.oneofs[static_cast<size_t>(f.oneof_index)];
    c_ << "  if (const auto* v = this->" << oneof_member(o.name) << " ? std::get_if<"
       << variant_type(m, o, f) << ">(&*this->" << oneof_member(o.name) << ") : nullptr) {\n";
    return "v->value";
  }
  if (f.repeated && each_element) {
    c_ << "  for (const auto& e : " << x << ") {\n";
    return "e";
  }
  if (f.repeated || is_length_delimited_scalar(f)) {
    c_ << "  if (!" << x << ".empty()) {\n";
    return x;
  }
  if (f.kind == Field::Message) {
    c_ << "  if (" << x << ") {\n";
    return "(*" + x + ")";
  }
  c_ << "  if (" << x
     << " != " << (f.kind == Field::Scalar && f.scalar == ScalarType::Bool ? "false" : "0")
     << ") {\n";
  return x;
}

void Emitter::emit_size_of_field(const Message& m, const Field& f) {
  std::string tag = std::to_string(tag_len(f));
  std::string x = open_field_block(m, f, false);
  if (f.repeated && f.kind == Field::Message) {
    c_ << "    for (const auto& e : " << x << ") {\n"
       << "      uint64_t n = e.compute_size();\n"
       << "      size += " << tag << " + ::pb::varint_size(n) + n;\n    }\n";
  } else if (f.repeated) {
    c_ << "    uint64_t n = ::pb::packed_size(" << x << ");\n"
       << "    size += " << tag << " + ::pb::varint_size(n) + n;\n";
  } else if (f.kind == Field::Message) {
    c_ << "    uint64_t n = " << x << ".compute_size();\n"
       << "    size += " << tag << " + ::pb::varint_size(n) + n;\n";
  } else if (is_length_delimited_scalar(f)) {
    c_ << "    size += " << tag << " + ::pb::length_delimited_size(" << x << ".size());\n";
  } else if (f.kind == Field::Enum || f.scalar == ScalarType::Int32) {
    c_ << "    size += " << tag << " + ::pb::varint_size_i32(" << x << ");\n";
  } else if (f.scalar == ScalarType::Bool) {
    c_ << "    size += " << tag << " + 1;\n";
  } else {
    c_ << "    size += " << tag << " + ::pb::varint_size(static_cast<uint64_t>(" << x << "));\n";
  }
  c_ << "  }\n";
}

void Emitter::emit_write_of_field(const Message& m, const Field& f) {
  if (f.repeated && f.kind != Field::Message) {
    c_ << "  w.write_packed(" << f.number << ", this->" << field_member(f.name) << ");\n";
    return;
  }
  std::string x = open_field_block(m, f, true);
  if (f.kind == Field::Message) {
    c_ << "    w.write_varint(" << tag_of(f, 2) << ");\n"
       << "    w.write_varint(" << x << ".cached_size());\n"
       << "    " << x << ".write_fields(w);\n";
  } else if (is_length_delimited_scalar(f)) {
    c_ << "    w.write_varint(" << tag_of(f, 2) << ");\n"
       << "    w.write_length_delimited(" << x << ".data(), " << x << ".size());\n";
  } else if (f.kind == Field::Enum || f.scalar == ScalarType::Int32) {
    c_ << "    w.write_varint(" << tag_of(f, 0) << ");\n    w.write_int32(" << x << ");\n";
  } else {
    c_ << "    w.write_varint(" << tag_of(f, 0) << ");\n    w.write_varint(static_cast<uint64_t>("
       << x << "));\n";
  }
  c_ << "  }\n";
}

void Emitter::emit_read_of_field(const Message& m, const Field& f) {
  std::string x = "this->" + field_member(f.name);
  std::string read;
  if (f.kind == Field::Enum) {
    read = "read_int32";
  } else if (f.kind == Field::Scalar) {
    switch (f.scalar) {
      case ScalarType::Uint32:
        read = "read_uint32";
        break;
      case ScalarType::Int32:
        read = "read_int32";
        break;
      case ScalarType::Int64:
        read = "read_int64";
        break;
      case ScalarType::Uint64:
        read = "read_uint64";
        break;
      case ScalarType::Bool:
        read = "read_bool";
        break;
      case ScalarType::Bytes:
        read = "read_bytes";
        break;
      case ScalarType::String:
        read = "read_string";
        break;
    }
  }
  if (f.repeated && f.kind != Field::Message) {
    c_ << "      case " << tag_of(f, 0) << ":\n      case " << tag_of(f, 2) << ":\n"
       << "        if (!r.read_repeated(::pb::tag_wire_type(tag), " << x << ")) return false;\n"
       << "        break;\n";
    return;
  }
  bool ld = f.kind == Field::Message || is_length_delimited_scalar(f);
  c_ << "      case " << tag_of(f, ld ? 2 : 0) << ": {\n";
  if (f.oneof_index >= 0) {
    const Oneof& o = m.oneofs[static_cast<size_t>(f.oneof_index)];
    // A later member replaces the oneof whole, with a freshly decoded value.
    c_ << "        " << value_type(f) << " v" << default_init(f) << ";\n";
    if (f.kind == Field::Message) {
      c_ << "        if (!r.read_message(v)) return false;\n";
    } else {
      c_ << "        if (!r." << read << "(v)) return false;\n";
    }
    c_ << "        this->" << oneof_member(o.name) << ".emplace(" << variant_type(m, o, f)
       << "{std::move(v)});\n";
  } else if (f.repeated) {
    c_ << "        if (!r.read_message(" << x << ".emplace_back())) return false;\n";
  } else if (f.kind == Field::Message) {
    c_ << "        if (!r.read_message(" << x << ".emplace())) return false;\n";
  } else {
    c_ << "        if (!r." << read << "(" << x << ")) return false;\n";
  }
  c_ << "        break;\n      }\n";
}

void Emitter::emit_oneof_accessor_defs(const Message& m, const Oneof& o, const Field& f) {
  std::string t = value_type(f);
  std::string w = variant_type(m, o, f);
  std::string om = "this->" + oneof_member(o.name);
  std::string q = qualified(m).substr(2);
  bool scalar = f.kind != Field::Message && !is_length_delimited_scalar(f);
  c_ << "bool " << q << "::has_" << f.name << "() const {\n  return " << om
     << " && std::holds_alternative<" << w << ">(*" << om << ");\n}\n\n";
  if (scalar) {
    c_ << t << " " << q << "::" << f.name << "() const {\n  return has_" << f.name
       << "() ? std::get<" << w << ">(*" << om << ").value : " << t << "{};\n}\n\n";
  } else {
    c_ << "const " << t << "& " << q << "::" << f.name << "() const {\n  if (has_" << f.name
       << "()) return std::get<" << w << ">(*" << om << ").value;\n";
    if (f.kind == Field::Message) {
      c_ << "  return " << t << "::default_instance();\n}\n\n";
    } else {
      c_ << "  static const " << t << " kEmpty;\n  return kEmpty;\n}\n\n";
    }
    c_ << t << "& " << q << "::mut_" << f.name << "() {\n  if (!has_" << f.name << "()) " << om
       << ".emplace(" << w << "{});\n  return std::get<" << w << ">(*" << om << ").value;\n}\n\n";
    c_ << t << " " << q << "::take_" << f.name << "() {\n  if (!has_" << f.name << "()) return "
       << t << "{};\n  " << t << " v = std::move(std::get<" << w << ">(*" << om << ").value);\n  "
       << om << ".reset();\n  return v;\n}\n\n";
  }
  c_ << "void " << q << "::set_" << f.name << "(" << t << " v) { " << om << ".emplace(" << w
     << "{std::move(v)}); }\n\n";
}

void Emitter::emit_message_defs(const Message& m) {
  // Without the leading "::", which would bind to a preceding return type.
  std::string q = qualified(m).substr(2);
  c_ << "// " << m.full_name << "\n\n";
  c_ << "const " << q << "& " << q << "::default_instance() {\n"
     << "  static const " << m.name << "* const instance = new " << m.name << "();\n"
     << "  return *instance;\n}\n\n";
  c_ << "uint64_t " << q << "::compute_size() const {\n  uint64_t size = 0;\n";
  for (const Field& f : m.fields) emit_size_of_field(m, f);
  c_ << "  size += special_fields_.unknown_fields().compute_size();\n"
     << "  special_fields_.cached_size().set(static_cast<uint32_t>(size));\n"
     << "  return size;\n}\n\n";
  c_ << "void " << q << "::write_fields(::pb::Writer& w) const {\n";
  if (m.fields.empty()) c_ << "  (void)w;\n";
  for (const Field& f : m.fields) emit_write_of_field(m, f);
  c_ << "  special_fields_.unknown_fields().write(w);\n}\n\n";
  c_ << "::pb::Status " << q << "::write_to_with_cached_sizes(::pb::Writer& w) const {\n"
     << "  write_fields(w);\n  return w.status();\n}\n\n";
  c_ << "bool " << q << "::merge_fields(::pb::Reader& r) {\n"
     << "  while (!r.at_end()) {\n    uint32_t tag;\n    if (!r.read_tag(tag)) return false;\n"
     << "    switch (tag) {\n";
  for (const Field& f : m.fields) emit_read_of_field(m, f);
  c_ << "      default:\n"
     << "        if (!r.read_unknown(tag, special_fields_.mut_unknown_fields())) return false;\n"
     << "    }\n  }\n  return true;\n}\n\n";
  c_ << "::pb::Status " << q << "::merge_from(::pb::Reader& r) {\n"
     << "  if (!merge_fields(r)) return r.status();\n  return {};\n}\n\n";
  c_ << "::pb::Status " << q << "::merge_from(std::span<const uint8_t> input) {\n"
     << "  ::pb::Reader r(input);\n  return merge_from(r);\n}\n\n";
  c_ << "void " << q << "::clear() {\n";
  for (const Field& f : m.fields) {
    if (f.oneof_index >= 0) continue;
    std::string x = "this->" + field_member(f.name);
    if (f.repeated || is_length_delimited_scalar(f)) {
      c_ << "  " << x << ".clear();\n";
    } else if (f.kind == Field::Message) {
      c_ << "  " << x << ".reset();\n";
    } else {
      c_ << "  " << x << default_init(f) << ";\n";
    }
  }
  for (const Oneof& o : m.oneofs) c_ << "  this->" << oneof_member(o.name) << ".reset();\n";
  c_ << "  special_fields_.mut_unknown_fields().clear();\n}\n\n";
  for (const Oneof& o : m.oneofs) {
    for (int idx : o.fields) emit_oneof_accessor_defs(m, o, m.fields[static_cast<size_t>(idx)]);
  }
}

bool Emitter::run(std::string* header, std::string* source, std::string* error) {
  if (!order_messages(error)) return false;
  for (const Enum* e : enums_) {
    // The enum helpers index names by number, so the numbers must run 0..N-1.
    for (size_t i = 0; i < e->values.size(); ++i) {
      if (!value_named(*e, static_cast<int>(i))) {
        *error = e->loc.file + ":" + std::to_string(e->loc.line) + ":" +
                 std::to_string(e->loc.column) + ": enum " + e->full_name +
                 " must number its values 0 to " + std::to_string(e->values.size() - 1);
        return false;
      }
    }
  }
  h_ << "// Generated by ombrel-protoc from " << file_.name << ". DO NOT EDIT.\n"
     << "#pragma once\n\n"
     << "#include <array>\n#include <cstdint>\n#include <optional>\n#include <span>\n"
     << "#include <string>\n#include <string_view>\n#include <variant>\n#include <vector>\n\n"
     << "#include \"pb/message.h\"\n"
     << ReflectionEmitter::header_includes();
  for (const File* dep : file_.deps) h_ << "#include \"" << opt_.header_of(*dep) << "\"\n";
  h_ << "\n";
  for (const Enum* e : enums_) emit_enum(*e);
  for (const Message* m : order_) emit_message_decl(*m);
  h_ << "namespace " << opt_.cpp_namespace << " {\n\n"
     << "// The serialized FileDescriptorProto of " << file_.name << ".\n"
     << "std::span<const uint8_t> file_descriptor_bytes();\n"
     << reflection_.file_declarations() << "}  // namespace " << opt_.cpp_namespace << "\n";
  if (!enums_.empty()) {
    h_ << "\nnamespace pb {\n\n";
    for (const Enum* e : enums_) {
      h_ << "template <>\nstruct EnumTraits<::" << scope_of(e->parent) << "::" << e->name
         << "> {\n  static constexpr std::string_view full_name = \"" << e->full_name << "\";\n"
         << "  // Indexed by number, whatever the declaration order.\n"
         << "  static constexpr std::array<std::string_view, " << e->values.size() << "> names = {";
      for (size_t i = 0; i < e->values.size(); ++i) {
        h_ << (i ? ", " : "") << "\"" << value_named(*e, static_cast<int>(i))->name << "\"";
      }
      h_ << "};\n};\n\n";
    }
    h_ << "}  // namespace pb\n";
  }
  h_ << reflection_.enum_declarations();

  c_ << "// Generated by ombrel-protoc from " << file_.name << ". DO NOT EDIT.\n"
     << "#include \"" << opt_.header_path << "\"\n\n#include <utility>\n\n"
     << ReflectionEmitter::source_includes() << "\n";
  c_ << "namespace {\n\nconstexpr uint8_t kFileDescriptor[" << opt_.descriptor.size() << "] = {";
  for (size_t i = 0; i < opt_.descriptor.size(); ++i) {
    c_ << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(opt_.descriptor[i]) << ",";
  }
  c_ << "\n};\n\n}  // namespace\n\n";
  c_ << "std::span<const uint8_t> " << opt_.cpp_namespace << "::file_descriptor_bytes() {\n"
     << "  return kFileDescriptor;\n}\n\n";
  for (const Message* m : order_) emit_message_defs(*m);
  c_ << reflection_.source_definitions();
  *header = h_.str();
  *source = c_.str();
  return true;
}

}  // namespace

bool emit_cpp(const File& file, const EmitOptions& options, std::string* header,
              std::string* source, std::string* error) {
  Emitter e(file, options);
  return e.run(header, source, error);
}

}  // namespace protoc
