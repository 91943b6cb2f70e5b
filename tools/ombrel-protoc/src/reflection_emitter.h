// Emits the descriptor part of a file's C++ code: the declarations that the message emitter puts
// into every message struct, oneof type and file namespace, and the definitions it appends to
// the source. The generated part is thin: constant reflection tables and one-line entry points
// into the pb runtime, which builds everything on first use.
#pragma once

#include <string>
#include <vector>

#include "cpp_emitter.h"
#include "cpp_names.h"
#include "schema.h"

namespace protoc {

class ReflectionEmitter {
 public:
  ReflectionEmitter(const File& file, const EmitOptions& options, const CppNames& names);

  // Header parts.
  static std::string header_includes();
  static std::string message_members();   // inside every message struct
  static std::string oneof_members();     // inside every oneof type
  std::string file_declarations() const;  // inside the file's namespace
  std::string enum_declarations() const;  // at file level, after the enumeration traits

  // Source parts.
  static std::string source_includes();
  // After the message definitions; refers to the serialized schema `kFileDescriptor`.
  std::string source_definitions() const;

 private:
  void field_accessor(std::string& out, const Message& m, const Field& f) const;
  void message_data(std::string& out, const Message& m) const;
  void message_functions(std::string& out, const Message& m) const;
  void enum_functions(std::string& out, const Enum& e) const;

  const File& file_;
  const EmitOptions& opt_;
  const CppNames& names_;
  // Top-level messages in declaration order, then the nested ones of each in turn, depth first:
  // the order in which the runtime lays out the file's message descriptors.
  std::vector<const Message*> messages_;
  std::vector<const Enum*> enums_;  // file level first, then those of messages_ in that order
};

}  // namespace protoc
