// Helpers shared by the message tests: byte literals, hex display, and tables of wire cases
// whose rows hold messages of different types.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pb/bytes.h"
#include "pb/message.h"

namespace msgtest {

inline pb::Bytes bytes(std::initializer_list<uint8_t> b) { return pb::Bytes(b); }

inline pb::Bytes cat(std::initializer_list<pb::Bytes> parts) {
  pb::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline pb::Bytes text(std::string_view s) { return pb::Bytes(s.begin(), s.end()); }

inline std::string hex(std::span<const uint8_t> b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(b.size() * 3);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) out += ' ';
    out += kDigits[b[i] >> 4];
    out += kDigits[b[i] & 15];
  }
  return out;
}

// The encoding of `m`, or a recorded failure and no bytes.
template <class M>
pb::Bytes encode_ok(const M& m) {
  auto r = pb::encode(m);
  if (!r) {
    ADD_FAILURE() << "encoding failed: " << r.error().text();
    return {};
  }
  return std::move(r).value();
}

// `wire` decoded as M, or a recorded failure and nullopt.
template <class M>
std::optional<M> decode_ok(std::span<const uint8_t> wire) {
  auto r = pb::decode<M>(wire);
  if (!r) {
    ADD_FAILURE() << "decoding " << hex(wire) << " failed: " << r.error().text();
    return std::nullopt;
  }
  return std::move(r).value();
}

// Equality of messages, explained by both encodings when it fails.
template <class M>
::testing::AssertionResult same_message(const M& actual, const M& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "message encodes as " << hex(encode_ok(actual)) << ", expected one that encodes as "
         << hex(encode_ok(expected));
}

// One row of a wire table; `check` records its own failures.
struct WireCase {
  std::string name;
  std::function<void()> check;
};

inline void run_cases(const std::vector<WireCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// Both directions: `value` encodes to exactly `wire`, and `wire` decodes to `value`.
template <class M>
WireCase encodes(std::string name, M value, pb::Bytes wire) {
  return {std::move(name), [value = std::move(value), wire = std::move(wire)] {
            EXPECT_EQ(value.compute_size(), wire.size());
            EXPECT_EQ(hex(encode_ok(value)), hex(wire));
            if (auto back = decode_ok<M>(wire)) {
              EXPECT_TRUE(same_message(*back, value));
            }
          }};
}

namespace internal {
template <class M>
WireCase decodes_case(std::string name, pb::Bytes wire, M expected, bool check_reencoded,
                      pb::Bytes reencoded) {
  return {std::move(name), [wire = std::move(wire), expected = std::move(expected), check_reencoded,
                            reencoded = std::move(reencoded)] {
            auto back = decode_ok<M>(wire);
            if (!back) return;
            EXPECT_TRUE(same_message(*back, expected));
            if (check_reencoded) {
              EXPECT_EQ(hex(encode_ok(*back)), hex(reencoded));
            }
          }};
}
}  // namespace internal

// `wire` decodes to `expected`.
template <class M>
WireCase decodes(std::string name, pb::Bytes wire, M expected) {
  return internal::decodes_case(std::move(name), std::move(wire), std::move(expected), false, {});
}
// `wire` decodes to `expected`, and encoding that gives `reencoded`.
template <class M>
WireCase decodes(std::string name, pb::Bytes wire, M expected, pb::Bytes reencoded) {
  return internal::decodes_case(std::move(name), std::move(wire), std::move(expected), true,
                                std::move(reencoded));
}

// `wire` is refused as M with a decode error that says something.
template <class M>
WireCase rejects(std::string name, pb::Bytes wire) {
  return {std::move(name), [wire = std::move(wire)] {
            auto r = pb::decode<M>(wire);
            ASSERT_FALSE(r.ok()) << hex(wire) << " decoded";
            EXPECT_EQ(r.error().kind, pb::ErrorKind::Decode);
            EXPECT_FALSE(r.error().text().empty());
          }};
}

// A message with unknown varints, one per (field, value) pair, on top of `m`.
template <class M>
M with_unknown_varints(M m, std::initializer_list<std::pair<uint32_t, uint64_t>> values) {
  for (auto [field, v] : values) m.mut_special_fields().mut_unknown_fields().add_varint(field, v);
  return m;
}

}  // namespace msgtest
