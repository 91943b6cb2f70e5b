// What every generated message shares: special fields, enum helpers, and the encode and decode
// helpers that the RPC layer uses.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pb/bytes.h"
#include "pb/error.h"
#include "pb/reader.h"
#include "pb/unknown_fields.h"
#include "pb/writer.h"

namespace pb {

// The encoded size found by the last compute_size. Relaxed atomic so that threads that only read
// a message may size it at the same time; it never takes part in equality.
class CachedSize {
 public:
  CachedSize() = default;
  CachedSize(const CachedSize& o) : v_(o.get()) {}
  CachedSize& operator=(const CachedSize& o) {
    set(o.get());
    return *this;
  }
  uint32_t get() const { return v_.load(std::memory_order_relaxed); }
  void set(uint32_t v) const { v_.store(v, std::memory_order_relaxed); }
  bool operator==(const CachedSize&) const { return true; }

 private:
  mutable std::atomic<uint32_t> v_{0};
};

struct SpecialFields {
  const UnknownFields& unknown_fields() const { return unknown_fields_; }
  UnknownFields& mut_unknown_fields() { return unknown_fields_; }
  const CachedSize& cached_size() const { return cached_size_; }

  bool operator==(const SpecialFields&) const = default;

  UnknownFields unknown_fields_;
  CachedSize cached_size_;
};

// Generated for every enumeration: its names by number (numbers run 0..N-1).
template <class E>
struct EnumTraits;

template <class E>
constexpr int32_t enum_value(E e) {
  return static_cast<int32_t>(e);
}
template <class E>
std::optional<E> enum_from_i32(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= EnumTraits<E>::names.size()) return std::nullopt;
  return static_cast<E>(n);
}
template <class E>
std::optional<E> enum_from_str(std::string_view s) {
  const auto& names = EnumTraits<E>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == s) return static_cast<E>(i);
  }
  return std::nullopt;
}
// Empty for a number the enumeration does not name.
template <class E>
std::string_view enum_name(int32_t n) {
  const auto& names = EnumTraits<E>::names;
  if (n < 0 || static_cast<size_t>(n) >= names.size()) return {};
  return names[static_cast<size_t>(n)];
}

// Refuses an encoding of 2^31 bytes or more before anything is written.
Status check_encoded_size(uint64_t size);

template <class M>
Status encode_to(const M& m, std::span<uint8_t> out) {
  (void)m.is_initialized();
  uint64_t size = m.compute_size();
  if (auto st = check_encoded_size(size); !st) return st;
  if (size != out.size()) {
    return util::Err{Error{ErrorKind::Output, "output buffer of " + std::to_string(out.size()) +
                                                  " bytes for a message of " +
                                                  std::to_string(size) + " bytes"}};
  }
  Writer w(out.data(), out.size());
  return m.write_to_with_cached_sizes(w);
}

template <class M>
Status encode_append(const M& m, Bytes& out) {
  (void)m.is_initialized();
  uint64_t size = m.compute_size();
  if (auto st = check_encoded_size(size); !st) return st;
  size_t base = out.size();
  out.resize(base + size);
  Writer w(out.data() + base, size);
  auto st = m.write_to_with_cached_sizes(w);
  if (!st) out.resize(base);
  return st;
}

template <class M>
util::Result<Bytes, Error> encode(const M& m) {
  Bytes out;
  if (auto st = encode_append(m, out); !st) return util::Err{std::move(st).error()};
  return out;
}

template <class M>
util::Result<M, Error> decode(std::span<const uint8_t> input) {
  M m;
  Reader r(input);
  if (auto st = m.merge_from(r); !st) return util::Err{std::move(st).error()};
  return m;
}

}  // namespace pb
