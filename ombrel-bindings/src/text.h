// Text checks shared by the wrappers: what may be handed to the host as a C string, and what may
// be read back from it as UTF-8.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ombrel/lib.h"

namespace ombrel::internal {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

// A NUL-terminated copy from malloc, for texts the host frees or borrows. The text must be valid
// UTF-8 without NUL bytes, else InvalidArgument.
Result<CString> to_c_path(std::string_view path);

// A NUL-terminated malloc copy of any text without NUL bytes.
Result<CString> to_c_string(std::string_view text);

// The host's text as UTF-8; none for null or invalid bytes.
std::optional<std::string> from_c_text(const char* text);

}  // namespace ombrel::internal
