/*
 * Reads protobuf wire format from the bytes between p_ and end_, moving p_ forward as values are
 * taken. Errors are sticky: fail records the first one, jumps to the end and returns false, which
 * callers pass up until status() turns it into a Status. The typed reads build on read_varint and
 * add their own range checks, and the length-delimited ones go through read_length.
 */
#include "pb/reader.h"

#include <cstring>
#include <limits>

#include "pb/utf8.h"

namespace pb {

Status Reader::status() const {
  if (error_.empty()) return {};
  return decode_error(error_);
}

// Keeps the first message, since later failures are mostly results of the jump to the end.
bool Reader::fail(const char* what) {
  if (error_.empty()) error_ = what;
  p_ = end_;
  return false;
}

bool Reader::read_varint_slow(uint64_t& v) {
  uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (p_ == end_) return fail("input ends inside a varint");
    uint8_t b = *p_++;
    // Nine bytes carry 63 bits, so the tenth may add only bit 63. A value above 1 means overflow
    // or a further continuation byte. In the normal case, AC 02 gives 0x2C | 2 << 7 = 300.
    if (i == 9 && b > 1) return fail("varint longer than ten bytes or above 2^64-1");
    result |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) {
      v = result;
      return true;
    }
  }
  return fail("varint longer than ten bytes or above 2^64-1");
}

// The low three bits are the wire type, the rest the field number: 26 is field 3,
// length-delimited. A group end is an error here because skip_group consumes the ends that match.
bool Reader::read_tag(uint32_t& tag) {
  uint64_t v;
  if (!read_varint(v)) return false;
  if (v > std::numeric_limits<uint32_t>::max()) return fail("tag above 2^32-1");
  if ((v >> 3) == 0) return fail("field number 0");
  switch (static_cast<WireType>(v & 7)) {
    case WireType::Varint:
    case WireType::Fixed64:
    case WireType::LengthDelimited:
    case WireType::StartGroup:
    case WireType::Fixed32:
      break;
    case WireType::EndGroup:
      return fail("group end without a group start");
    default:
      return fail("invalid wire type 6 or 7");
  }
  tag = static_cast<uint32_t>(v);
  return true;
}

bool Reader::read_uint32(uint32_t& v) {
  uint64_t raw;
  if (!read_varint(raw)) return false;
  if (raw > std::numeric_limits<uint32_t>::max()) return fail("uint32 value above 2^32-1");
  v = static_cast<uint32_t>(raw);
  return true;
}

// Negative values come sign-extended to 64 bits: -1 is sent as 2^64-1 and accepted. 4294967295 is
// refused rather than wrapped to -1.
bool Reader::read_int32(int32_t& v) {
  uint64_t raw;
  if (!read_varint(raw)) return false;
  auto s = static_cast<int64_t>(raw);
  if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max()) {
    return fail("int32 value outside the signed 32-bit range");
  }
  v = static_cast<int32_t>(s);
  return true;
}

bool Reader::read_int64(int64_t& v) {
  uint64_t raw;
  if (!read_varint(raw)) return false;
  v = static_cast<int64_t>(raw);
  return true;
}

bool Reader::read_bool(bool& v) {
  uint64_t raw;
  if (!read_varint(raw)) return false;
  v = raw != 0;
  return true;
}

bool Reader::read_length(size_t& len) {
  uint64_t raw;
  if (!read_varint(raw)) return false;
  // Checked before any caller allocates or advances, so a length prefix cannot make resize ask for
  // more than the input holds. It also means the cast to size_t loses nothing.
  if (raw > remaining()) return fail("input ends inside a length-delimited value");
  len = static_cast<size_t>(raw);
  return true;
}

bool Reader::read_bytes(Bytes& v) {
  size_t len;
  if (!read_length(len)) return false;
  // resize does not zero-fill Bytes, so this copies the payload once. (assign from iterators
  // would construct byte by byte through the allocator.)
  v.resize(len);
  // memcpy must not be given null pointers even for zero bytes, which an empty value could cause.
  if (len != 0) std::memcpy(v.data(), p_, len);
  p_ += len;
  return true;
}

bool Reader::read_string(std::string& v) {
  size_t len;
  if (!read_length(len)) return false;
  // Validated before assigning, so v is unchanged on failure.
  if (!is_valid_utf8({p_, len})) return fail("string field holds invalid UTF-8");
  v.assign(reinterpret_cast<const char*>(p_), len);
  p_ += len;
  return true;
}

// Called with the start tag already read; returns after the matching end. open lists the unclosed
// groups, innermost last. For field 5 the start tag is 43 and the end tag 44.
bool Reader::skip_group(uint32_t field) {
  // Iterative, with the nesting limit, so hostile input cannot recurse without bound.
  std::vector<uint32_t> open{field};
  while (!open.empty()) {
    uint64_t v;
    // Tested here so that the error names the group; read_varint would report an end inside a
    // varint.
    if (p_ == end_) return fail("input ends inside a group");
    if (!read_varint(v)) return false;
    if (v > std::numeric_limits<uint32_t>::max()) return fail("tag above 2^32-1");
    auto f = static_cast<uint32_t>(v >> 3);
    if (f == 0) return fail("field number 0");
    switch (static_cast<WireType>(v & 7)) {
      case WireType::Varint:
        if (!read_varint(v)) return false;
        break;
      case WireType::Fixed64:
        if (remaining() < 8) return fail("input ends inside a fixed64 value");
        p_ += 8;
        break;
      case WireType::Fixed32:
        if (remaining() < 4) return fail("input ends inside a fixed32 value");
        p_ += 4;
        break;
      case WireType::LengthDelimited: {
        size_t len;
        if (!read_length(len)) return false;
        p_ += len;
        break;
      }
      case WireType::StartGroup:
        // Open groups are added to depth_, so both count towards one limit.
        if (depth_ + static_cast<int>(open.size()) >= kMaxNesting) {
          return fail("groups nested more than 100 levels deep");
        }
        open.push_back(f);
        break;
      case WireType::EndGroup:
        if (f != open.back()) return fail("group end does not match its group start");
        open.pop_back();
        break;
      default:
        return fail("invalid wire type 6 or 7");
    }
  }
  return true;
}

bool Reader::read_unknown(uint32_t tag, UnknownFields& unknown) {
  uint32_t field = tag_field(tag);
  switch (tag_wire_type(tag)) {
    case WireType::Varint: {
      uint64_t v;
      if (!read_varint(v)) return false;
      unknown.add_varint(field, v);
      return true;
    }
    case WireType::Fixed64: {
      if (remaining() < 8) return fail("input ends inside a fixed64 value");
      uint64_t v = 0;
      // Put together byte by byte, lowest first, so the result does not depend on the host's byte
      // order: 01 02 followed by zeros gives 513.
      for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p_[i]) << (8 * i);
      p_ += 8;
      unknown.add_fixed64(field, v);
      return true;
    }
    case WireType::Fixed32: {
      if (remaining() < 4) return fail("input ends inside a fixed32 value");
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p_[i]) << (8 * i);
      p_ += 4;
      unknown.add_fixed32(field, v);
      return true;
    }
    case WireType::LengthDelimited: {
      size_t len;
      if (!read_length(len)) return false;
      // The bytes are taken as they are, with no UTF-8 check, as the type of an unknown field is
      // not known.
      unknown.add_length_delimited(field, {p_, len});
      p_ += len;
      return true;
    }
    case WireType::StartGroup:
      // The group is checked and skipped but not added to unknown, so it is absent when the
      // message is written again.
      return skip_group(field);
    default:
      return fail("invalid wire type");
  }
}

}  // namespace pb
