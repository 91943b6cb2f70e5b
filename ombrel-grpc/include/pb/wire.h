// Wire-level constants and varint arithmetic shared by the reader, writer and sizer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pb {

enum class WireType : uint8_t {
  Varint = 0,
  Fixed64 = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  Fixed32 = 5,
};

// Largest encoded message the encoder accepts is one byte below this.
inline constexpr uint64_t kMaxMessageSize = uint64_t{1} << 31;
// Deepest sub-message nesting the reader follows.
inline constexpr int kMaxNesting = 100;
inline constexpr uint32_t kMaxFieldNumber = (uint32_t{1} << 29) - 1;

constexpr uint32_t make_tag(uint32_t field, WireType wt) {
  return (field << 3) | static_cast<uint32_t>(wt);
}
constexpr uint32_t tag_field(uint32_t tag) { return tag >> 3; }
constexpr WireType tag_wire_type(uint32_t tag) { return static_cast<WireType>(tag & 7); }

constexpr size_t varint_size(uint64_t v) {
  // 1 byte per 7 bits, at least one byte.
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}
// int32 and enum values are sign-extended to 64 bits on the wire.
constexpr size_t varint_size_i32(int32_t v) {
  return varint_size(static_cast<uint64_t>(static_cast<int64_t>(v)));
}
constexpr size_t tag_size(uint32_t field) { return varint_size(uint64_t{field} << 3); }
// Size of a length-delimited value of `len` bytes, prefix included.
constexpr size_t length_delimited_size(uint64_t len) { return varint_size(len) + len; }

}  // namespace pb
