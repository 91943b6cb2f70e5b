// Writes records into one pre-sized buffer. The buffer is sized by compute_size beforehand, so
// running out of room means the message changed between sizing and writing: the writer then
// stops writing and reports an Output error instead of overrunning.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pb/error.h"
#include "pb/wire.h"

namespace pb {

class Writer {
 public:
  // "[data, data + size)" must outlive this Writer.
  Writer(uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool ok() const { return !failed_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  Status status() const;

  void write_varint(uint64_t v) {
    if (remaining() < 10 && remaining() < varint_size(v)) return fail();
    while (v >= 0x80) {
      *p_++ = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p_++ = static_cast<uint8_t>(v);
  }
  void write_tag(uint32_t field, WireType wt) { write_varint(make_tag(field, wt)); }
  void write_int32(int32_t v) { write_varint(static_cast<uint64_t>(static_cast<int64_t>(v))); }
  void write_fixed32(uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    write_raw(b, 4);
  }
  void write_fixed64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    write_raw(b, 8);
  }
  void write_raw(const void* data, size_t n) {
    if (remaining() < n) return fail();
    if (n != 0) std::memcpy(p_, data, n);
    p_ += n;
  }
  // Length prefix and bytes of a `bytes` or `string` value.
  void write_length_delimited(const void* data, size_t n) {
    write_varint(n);
    write_raw(data, n);
  }

  // One packed record of a repeated varint field; nothing for an empty list.
  template <class T>
  void write_packed(uint32_t field, const std::vector<T>& values) {
    if (values.empty()) return;
    size_t len = 0;
    for (T v : values) len += varint_size(to_wire(v));
    write_tag(field, WireType::LengthDelimited);
    write_varint(len);
    for (T v : values) write_varint(to_wire(v));
  }

  template <class T>
  static uint64_t to_wire(T v) {
    if constexpr (std::is_signed_v<T>) {
      return static_cast<uint64_t>(static_cast<int64_t>(v));
    } else {
      return static_cast<uint64_t>(v);
    }
  }

 private:
  void fail() {
    failed_ = true;
    p_ = end_;
  }

  uint8_t* p_;
  uint8_t* end_;
  bool failed_ = false;
};

template <class T>
size_t packed_size(const std::vector<T>& values) {
  size_t len = 0;
  for (T v : values) len += varint_size(Writer::to_wire(v));
  return len;
}

}  // namespace pb
