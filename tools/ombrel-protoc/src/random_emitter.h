// Emits test support: a random filler for every message of a file, for round-trip tests.
#pragma once

#include <string>

#include "cpp_emitter.h"

namespace protoc {

// "protocols/genop.pb.h" -> "protocols/genop.pb.random.h".
std::string random_header_path(const std::string& header_path);

bool emit_cpp_random(const File& file, const EmitOptions& options, std::string* header,
                     std::string* error);

}  // namespace protoc
