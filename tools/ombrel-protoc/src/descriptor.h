// The serialized FileDescriptorProto of a schema file, byte for byte as protoc emits it
// without options and source information. Encoded here by hand: the compiler must not
// depend on code it generates.
#pragma once

#include <cstdint>
#include <vector>

#include "schema.h"

namespace protoc {

// The encoded FileDescriptorProto of `file`.
std::vector<uint8_t> serialize_file_descriptor(const File& file);

}  // namespace protoc
