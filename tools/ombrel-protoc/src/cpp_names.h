// C++ names of schema objects, shared by the emitters.
#pragma once

#include <string>

#include "cpp_emitter.h"
#include "schema.h"

namespace protoc {

// "TFTensor" -> "tf_tensor", "CreateResourceRequest" -> "create_resource_request".
std::string snake_case(const std::string& name);
// "tf_saved_model" -> "TfSavedModel".
std::string camel_case(const std::string& name);
// C++ type of a scalar field's value: "uint32_t", "::pb::Bytes", "std::string"...
std::string scalar_type(ScalarType t);
// Data member of a schema field outside a oneof: the name, with a trailing underscore for a
// keyword (`type` -> `type_`).
std::string field_member(const std::string& name);
// Data member of a oneof: every oneof field gets the trailing underscore, because a member
// accessor may share the oneof's name (`result`).
inline std::string oneof_member(const std::string& name) { return name + "_"; }

class CppNames {
 public:
  CppNames(const File& file, const EmitOptions& options) : file_(file), opt_(options) {}

  // Namespace that holds what is declared inside `parent` (or at file level).
  std::string scope_of(const Message* parent) const { return scope_in(file_, parent); }
  std::string scope_in(const File& file, const Message* parent) const;
  std::string ns_of_file(const File& f) const {
    return &f == &file_ ? opt_.cpp_namespace : opt_.namespace_of(f);
  }
  std::string qualified(const Message& m) const {
    return "::" + scope_in(*m.file, m.parent) + "::" + m.name;
  }
  std::string qualified(const Enum& e) const {
    return "::" + scope_in(*e.file, e.parent) + "::" + e.name;
  }
  // Namespace of a message's nested types and oneof types.
  std::string member_scope(const Message& m) const {
    return scope_in(*m.file, m.parent) + "::" + snake_case(m.name);
  }
  std::string oneof_type(const Message& m, const Oneof& o) const {
    return "::" + member_scope(m) + "::" + camel_case(o.name);
  }
  std::string variant_type(const Message& m, const Oneof& o, const Field& f) const {
    return "::" + member_scope(m) + "::" + snake_case(o.name) + "::" + camel_case(f.name);
  }

 private:
  const File& file_;
  const EmitOptions& opt_;
};

}  // namespace protoc
