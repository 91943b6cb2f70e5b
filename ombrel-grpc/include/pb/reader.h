// A bounded reader over one encoded message. Every read checks the remaining input first, so
// malformed input fails with an error value instead of reading past the end, and no buffer is
// allocated for a length the input cannot hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pb/bytes.h"
#include "pb/error.h"
#include "pb/unknown_fields.h"
#include "pb/wire.h"

namespace pb {

class Reader {
 public:
  // "input" must outlive this Reader.
  explicit Reader(std::span<const uint8_t> input)
      : p_(input.data()), end_(input.data() + input.size()) {}

  bool at_end() const { return p_ == end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  // The first failure's text; the reader stops at the first failure.
  const std::string& error_text() const { return error_; }
  Status status() const;
  bool fail(const char* what);

  // Field number 0, wire types 4, 6 and 7 and tags above 2^32-1 are refused.
  bool read_tag(uint32_t& tag);
  bool read_varint(uint64_t& v) {
    if (remaining() >= 1 && *p_ < 0x80) {
      v = *p_++;
      return true;
    }
    return read_varint_slow(v);
  }
  bool read_uint32(uint32_t& v);
  bool read_int32(int32_t& v);
  bool read_int64(int64_t& v);
  bool read_uint64(uint64_t& v) { return read_varint(v); }
  bool read_bool(bool& v);
  bool read_bytes(Bytes& v);
  bool read_string(std::string& v);

  // One value of a repeated varint field: a packed record (wire type 2) or a single value.
  template <class T>
  bool read_repeated(WireType wt, std::vector<T>& out);

  // A sub-message record: its length, then `m.merge_fields` over exactly that many bytes.
  template <class M>
  bool read_message(M& m);

  // Stores a record with no schema field; a group is skipped whole.
  bool read_unknown(uint32_t tag, UnknownFields& unknown);

 private:
  bool read_varint_slow(uint64_t& v);
  bool read_length(size_t& len);
  template <class T>
  bool read_scalar(T& v);
  bool skip_group(uint32_t field);

  const uint8_t* p_;
  const uint8_t* end_;
  int depth_ = 0;
  std::string error_;
};

template <class T>
bool Reader::read_scalar(T& v) {
  if constexpr (std::is_same_v<T, uint32_t>) {
    return read_uint32(v);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return read_int32(v);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return read_int64(v);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return read_uint64(v);
  } else {
    static_assert(std::is_same_v<T, bool>);
    return read_bool(v);
  }
}

template <class T>
bool Reader::read_repeated(WireType wt, std::vector<T>& out) {
  if (wt != WireType::LengthDelimited) {
    T v;
    if (!read_scalar(v)) return false;
    out.push_back(v);
    return true;
  }
  size_t len;
  if (!read_length(len)) return false;
  const uint8_t* record_end = p_ + len;
  // Every varint ends in exactly one byte below 0x80: count them to reserve once.
  size_t count = 0;
  for (const uint8_t* q = p_; q != record_end; ++q) count += *q < 0x80;
  out.reserve(out.size() + count);
  const uint8_t* saved_end = end_;
  end_ = record_end;
  while (p_ != end_) {
    T v;
    if (!read_scalar(v)) {
      end_ = saved_end;
      return false;
    }
    out.push_back(v);
  }
  end_ = saved_end;
  return true;
}

template <class M>
bool Reader::read_message(M& m) {
  size_t len;
  if (!read_length(len)) return false;
  if (depth_ >= kMaxNesting) return fail("sub-messages nested more than 100 levels deep");
  const uint8_t* saved_end = end_;
  end_ = p_ + len;
  ++depth_;
  bool ok = m.merge_fields(*this);
  --depth_;
  if (ok && p_ != end_) ok = fail("sub-message ends inside a record");
  end_ = saved_end;
  return ok;
}

}  // namespace pb
