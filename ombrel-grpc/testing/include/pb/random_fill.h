// Random values for round-trip tests of the generated messages. The generated
// `*.pb.random.h` headers define `pb_random::fill` for every message on top of this.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "pb/bytes.h"
#include "pb/unknown_fields.h"

namespace pb_random {

template <class... T>
struct TypeList {};

// Sub-messages deeper than this stay absent, so every filled message is finite and small.
inline constexpr int kMaxDepth = 4;

class Random {
 public:
  explicit Random(uint64_t seed) : g_(seed) {}

  uint64_t below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(g_); }
  bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }
  size_t count() { return static_cast<size_t>(below(4)); }

  // Edge values (0, extremes, one-byte and ten-byte varints) as often as plain random ones.
  uint64_t u64() {
    switch (below(5)) {
      case 0:
        return 0;
      case 1:
        return UINT64_MAX;
      case 2:
        return below(128);
      case 3:
        return below(1u << 20);
      default:
        return g_();
    }
  }
  uint32_t u32() { return static_cast<uint32_t>(u64()); }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  int32_t i32() { return static_cast<int32_t>(u64()); }
  // Mostly named numbers, sometimes numbers the enumeration does not name.
  int32_t enum_value(size_t named) {
    if (chance(80)) return static_cast<int32_t>(below(named));
    return chance(50) ? -static_cast<int32_t>(below(1000)) - 1
                      : static_cast<int32_t>(named + below(1000));
  }
  pb::Bytes bytes() {
    pb::Bytes b(below(40));
    for (auto& x : b) x = static_cast<uint8_t>(g_());
    return b;
  }
  std::string utf8() {
    static const char* const kPieces[] = {
        "a", "Z", "0", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\""};
    std::string s;
    for (size_t i = 0, n = below(12); i < n; ++i) s += kPieces[below(std::size(kPieces))];
    return s;
  }
  // Records under field numbers no schema message uses, of all four wire kinds.
  void unknown_fields(pb::UnknownFields& u) {
    if (!chance(20)) return;
    for (size_t i = 0, n = 1 + below(4); i < n; ++i) {
      auto field = static_cast<uint32_t>(1000 + below(3));
      switch (below(4)) {
        case 0:
          u.add_varint(field, u64());
          break;
        case 1:
          u.add_fixed32(field, u32());
          break;
        case 2:
          u.add_fixed64(field, u64());
          break;
        default: {
          pb::Bytes b = bytes();
          u.add_length_delimited(field, b);
        }
      }
    }
  }

 private:
  std::mt19937_64 g_;
};

}  // namespace pb_random
