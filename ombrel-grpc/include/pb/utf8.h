#pragma once

#include <cstdint>
#include <span>

namespace pb {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<const uint8_t> s);

}  // namespace pb
