#include "reflection_emitter.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace protoc {
namespace {

void collect_nested(const Message& m, std::vector<const Message*>& out) {
  for (const auto& n : m.nested) {
    out.push_back(n.get());
    collect_nested(*n, out);
  }
}

// "ombrel.ProfRegion.Sample" -> "ProfRegion.Sample".
std::string relative_name(const File& file, const std::string& full_name) {
  if (file.package.empty()) return full_name;
  return full_name.substr(file.package.size() + 1);
}

// Name of a table in the generated source: "ProfRegion.Sample" -> "kProfRegion_Sample<suffix>".
std::string table_name(const std::string& relative, const char* suffix) {
  std::string out = "k";
  for (char c : relative) out += c == '.' ? '_' : c;
  return out + suffix;
}

const char* field_type_code(const Field& f) {
  switch (f.kind) {
    case Field::Message:
      return "::pb::FieldType::Message";
    case Field::Enum:
      return "::pb::FieldType::Enum";
    case Field::Scalar:
      break;
  }
  switch (f.scalar) {
    case ScalarType::Uint32:
      return "::pb::FieldType::Uint32";
    case ScalarType::Int32:
      return "::pb::FieldType::Int32";
    case ScalarType::Int64:
      return "::pb::FieldType::Int64";
    case ScalarType::Uint64:
      return "::pb::FieldType::Uint64";
    case ScalarType::Bool:
      return "::pb::FieldType::Bool";
    case ScalarType::Bytes:
      return "::pb::FieldType::Bytes";
    case ScalarType::String:
      return "::pb::FieldType::String";
  }
  return "";
}

// Fills a code template: every "$name$" becomes the value given for name.
using Vars = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string fill(std::string_view pattern, Vars vars) {
  std::string out;
  out.reserve(pattern.size() + 64);
  for (size_t i = 0; i < pattern.size();) {
    size_t open = pattern.find('$', i);
    if (open == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    size_t close = pattern.find('$', open + 1);
    out.append(pattern.substr(i, open - i));
    std::string_view name = pattern.substr(open + 1, close - open - 1);
    for (const auto& [key, value] : vars) {
      if (key == name) out.append(value);
    }
    i = close + 1;
  }
  return out;
}

}  // namespace

ReflectionEmitter::ReflectionEmitter(const File& file, const EmitOptions& options,
                                     const CppNames& names)
    : file_(file), opt_(options), names_(names) {
  for (const auto& m : file.messages) messages_.push_back(m.get());
  size_t top = messages_.size();
  for (size_t i = 0; i < top; ++i) collect_nested(*messages_[i], messages_);
  for (const auto& e : file.enums) enums_.push_back(e.get());
  for (const Message* m : messages_) {
    for (const auto& e : m->enums) enums_.push_back(e.get());
  }
}

std::string ReflectionEmitter::header_includes() { return "#include \"pb/descriptor_fwd.h\"\n"; }

std::string ReflectionEmitter::message_members() {
  return "\n  // The schema descriptor, found in the file's descriptor on first use, and the text\n"
         "  // format (one line or pretty) and debug form, printed through it.\n"
         "  static const ::pb::MessageDescriptor& descriptor();\n"
         "  std::string text_format() const;\n"
         "  std::string text_format_pretty() const;\n"
         "  std::string debug_string() const;\n";
}

std::string ReflectionEmitter::oneof_members() {
  return "  static const ::pb::OneofDescriptor& descriptor();\n"
         "  std::string debug_string() const;  // the variant's name and its value\n";
}

std::string ReflectionEmitter::file_declarations() const {
  return "// The parsed schema of " + file_.name +
         ", parsed on first use and kept.\n"
         "const ::pb::FileDescriptorProto& file_descriptor_proto();\n"
         "// The descriptor of " +
         file_.name +
         ", built on first use from the descriptors of its imports.\n"
         "const ::pb::FileDescriptor& file_descriptor();\n\n";
}

std::string ReflectionEmitter::enum_declarations() const {
  if (enums_.empty()) return "";
  std::string out = "\nnamespace pb {\n\n";
  for (const Enum* e : enums_) {
    out += "template <>\nstruct EnumReflection<" + names_.qualified(*e) +
           "> {\n  static const EnumDescriptor& enum_descriptor();\n};\n\n";
  }
  return out + "}  // namespace pb\n";
}

std::string ReflectionEmitter::source_includes() { return "#include \"pb/reflection_data.h\"\n"; }

void ReflectionEmitter::field_accessor(std::string& out, const Message& m, const Field& f) const {
  const std::string q = names_.qualified(m);
  out +=
      fill("    {\"$name$\", $type$, $repeated$,\n", {{"name", f.name},
                                                      {"type", field_type_code(f)},
                                                      {"repeated", f.repeated ? "true" : "false"}});
  if (f.oneof_index < 0) {
    std::string optional = "nullptr", vector = "nullptr";
    if (f.kind == Field::Message) {
      const std::string sub = names_.qualified(*f.message);
      (f.repeated ? vector : optional) =
          (f.repeated ? "&::pb::kVectorOps<" : "&::pb::kOptionalOps<") + sub + ">";
    }
    out +=
        fill(R"(     [](const void* m) -> const void* { return &static_cast<const $Q$*>(m)->$x$; },
     [](void* m) -> void* { return &static_cast<$Q$*>(m)->$x$; },
     nullptr, nullptr, $optional$, $vector$},
)",
             {{"Q", q}, {"x", field_member(f.name)}, {"optional", optional}, {"vector", vector}});
    return;
  }
  const Oneof& o = m.oneofs[static_cast<size_t>(f.oneof_index)];
  const std::string t = f.kind == Field::Message ? names_.qualified(*f.message)
                        : f.kind == Field::Enum  ? std::string("int32_t")
                                                 : scalar_type(f.scalar);
  const bool by_reference = f.kind == Field::Message ||
                            (f.kind == Field::Scalar &&
                             (f.scalar == ScalarType::Bytes || f.scalar == ScalarType::String));
  const std::string w = names_.variant_type(m, o, f);
  const std::string om = oneof_member(o.name);
  const Vars vars = {{"Q", q}, {"x", f.name}, {"T", t}, {"W", w}, {"o", om}};
  if (by_reference) {
    // These members have a mut_X of their own, and X gives a reference.
    out += fill(R"(     [](const void* m) -> const void* {
       const auto* p = static_cast<const $Q$*>(m);
       return p->has_$x$() ? &p->$x$() : nullptr;
     },
     [](void* m) -> void* { return &static_cast<$Q$*>(m)->mut_$x$(); },
)",
                vars);
  } else {
    out += fill(R"(     [](const void* m) -> const void* {
       const auto& o = static_cast<const $Q$*>(m)->$o$;
       const auto* w = o ? std::get_if<$W$>(&*o) : nullptr;
       return w ? &w->value : nullptr;
     },
     [](void* m) -> void* {
       auto& o = static_cast<$Q$*>(m)->$o$;
       if (!o || !std::holds_alternative<$W$>(*o)) o.emplace($W${});
       return &std::get<$W$>(*o).value;
     },
)",
                vars);
  }
  out += fill(R"(     [](const void* m) { return static_cast<const $Q$*>(m)->has_$x$(); },
     [](void* m, void* v) { static_cast<$Q$*>(m)->set_$x$(std::move(*static_cast<$T$*>(v))); },
     nullptr, nullptr},
)",
              vars);
}

void ReflectionEmitter::message_data(std::string& out, const Message& m) const {
  const std::string rel = relative_name(file_, m.full_name);
  if (!m.fields.empty()) {
    out += "// " + m.full_name + "\nconstexpr ::pb::FieldAccessor " + table_name(rel, "Fields") +
           "[] = {\n";
    for (const Field& f : m.fields) field_accessor(out, m, f);
    out += "};\n\n";
  }
  if (!m.oneofs.empty()) {
    out += "constexpr ::pb::OneofAccessor " + table_name(rel, "Oneofs") + "[] = {\n";
    for (const Oneof& o : m.oneofs) {
      out += "    {\"" + o.name + "\", [](void* m) { static_cast<" + names_.qualified(m) +
             "*>(m)->" + oneof_member(o.name) + ".reset(); }},\n";
    }
    out += "};\n\n";
  }
}

void ReflectionEmitter::message_functions(std::string& out, const Message& m) const {
  // Without the leading "::", which would bind to a preceding return type.
  const std::string q = names_.qualified(m).substr(2);
  out += fill(R"(const ::pb::MessageDescriptor& $Q$::descriptor() {
  static const ::pb::MessageDescriptor& d =
      ::pb::generated_message_descriptor(::$ns$::file_descriptor(), "$name$");
  return d;
}

std::string $Q$::text_format() const {
  return ::pb::generated_text_format(descriptor(), this, false);
}

std::string $Q$::text_format_pretty() const {
  return ::pb::generated_text_format(descriptor(), this, true);
}

std::string $Q$::debug_string() const { return ::pb::generated_debug_string(descriptor(), this); }

)",
              {{"Q", q}, {"ns", opt_.cpp_namespace}, {"name", relative_name(file_, m.full_name)}});
  for (const Oneof& o : m.oneofs) {
    std::string variant = "std::variant<";
    for (size_t i = 0; i < o.fields.size(); ++i) {
      const Field& f = m.fields[static_cast<size_t>(o.fields[i])];
      variant += (i ? ", " : "") + names_.variant_type(m, o, f);
    }
    variant += ">";
    out += fill(R"(const ::pb::OneofDescriptor& $T$::descriptor() {
  static const ::pb::OneofDescriptor& d =
      ::pb::generated_oneof_descriptor(::$M$::descriptor(), "$name$");
  return d;
}

std::string $T$::debug_string() const {
  const void* value = std::visit([](const auto& w) -> const void* { return &w.value; },
                                 static_cast<const $variant$&>(*this));
  return ::pb::generated_oneof_debug_string(descriptor(), index(), value);
}

)",
                {{"T", names_.oneof_type(m, o).substr(2)},
                 {"M", q},
                 {"name", o.name},
                 {"variant", variant}});
  }
}

void ReflectionEmitter::enum_functions(std::string& out, const Enum& e) const {
  out += fill(R"(const ::pb::EnumDescriptor& pb::EnumReflection<$E$>::enum_descriptor() {
  static const ::pb::EnumDescriptor& d =
      ::pb::generated_enum_descriptor(::$ns$::file_descriptor(), "$name$");
  return d;
}

)",
              {{"E", names_.qualified(e)},
               {"ns", opt_.cpp_namespace},
               {"name", relative_name(file_, e.full_name)}});
}

std::string ReflectionEmitter::source_definitions() const {
  const std::string ns = opt_.cpp_namespace;
  std::string out = "// Descriptors and reflection.\n\nnamespace {\n\n";
  for (const Message* m : messages_) message_data(out, *m);
  if (!messages_.empty()) {
    out += "constexpr ::pb::GeneratedMessageDescriptorData kMessageData[] = {\n";
    for (const Message* m : messages_) {
      const std::string rel = relative_name(file_, m->full_name);
      out += "    {\"" + rel + "\", " + (m->fields.empty() ? "{}" : table_name(rel, "Fields")) +
             ", " + (m->oneofs.empty() ? "{}" : table_name(rel, "Oneofs")) +
             ", &::pb::kMessageOps<" + names_.qualified(*m) + ">},\n";
    }
    out += "};\n\n";
  }
  if (!enums_.empty()) {
    out += "constexpr ::pb::GeneratedEnumDescriptorData kEnumData[] = {\n";
    for (const Enum* e : enums_) {
      out += "    {\"" + relative_name(file_, e->full_name) + "\", ::pb::EnumTraits<" +
             names_.qualified(*e) + ">::names},\n";
    }
    out += "};\n\n";
  }
  out += "}  // namespace\n\n";

  std::string deps = "{}";
  std::string dep_list;
  for (const File* dep : file_.deps) {
    dep_list +=
        (dep_list.empty() ? "&::" : ", &::") + names_.ns_of_file(*dep) + "::file_descriptor()";
  }
  if (!dep_list.empty()) deps = "deps";
  out += fill(R"(const ::pb::FileDescriptorProto& $ns$::file_descriptor_proto() {
  static const ::pb::FileDescriptorProto& proto =
      ::pb::parse_generated_file_descriptor_proto(kFileDescriptor);
  return proto;
}

const ::pb::FileDescriptor& $ns$::file_descriptor() {
  static const ::pb::FileDescriptor& file = []() -> const ::pb::FileDescriptor& {
)",
              {{"ns", ns}});
  if (!dep_list.empty()) {
    // Built first, in import order.
    out += "    const ::pb::FileDescriptor* const deps[] = {" + dep_list + "};\n";
  }
  out += fill(
      R"(    return ::pb::build_generated_file_descriptor(file_descriptor_proto(), $deps$, $messages$,
                                                 $enums$);
  }();
  return file;
}

)",
      {{"deps", deps},
       {"messages", messages_.empty() ? "{}" : "kMessageData"},
       {"enums", enums_.empty() ? "{}" : "kEnumData"}});
  for (const Message* m : messages_) message_functions(out, *m);
  for (const Enum* e : enums_) enum_functions(out, *e);
  return out;
}

}  // namespace protoc
