// The byte ranges that the host's getters lend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ombrel::resources::internal {

// None for a null address; otherwise `len` bytes, borrowed from the host.
inline std::optional<std::span<const uint8_t>> borrowed(const uint8_t* data, size_t len) {
  if (data == nullptr) return std::nullopt;
  return std::span<const uint8_t>(data, len);
}

}  // namespace ombrel::resources::internal
