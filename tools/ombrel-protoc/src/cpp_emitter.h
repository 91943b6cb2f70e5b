// Emits the C++ message code of one schema file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "schema.h"

namespace protoc {

struct EmitOptions {
  std::string cpp_namespace;        // of this file, e.g. "protocols::genop"
  std::string header_path;          // as the source includes it, e.g. "protocols/genop.pb.h"
  std::vector<uint8_t> descriptor;  // the file's serialized FileDescriptorProto
  // Namespace and header path of an imported file.
  std::function<std::string(const File&)> namespace_of;
  std::function<std::string(const File&)> header_of;
};

// Fills *header and *source; false with *error set when the file cannot be emitted (such as a
// message that contains itself by value).
bool emit_cpp(const File& file, const EmitOptions& options, std::string* header,
              std::string* source, std::string* error);

}  // namespace protoc
