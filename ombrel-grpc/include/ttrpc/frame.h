// ttrpc frames: a 10-byte big-endian header (length, stream id, type, flags) and the payload
// that follows it, back to back on the connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pb/bytes.h"

namespace ttrpc {

inline constexpr size_t kMessageHeaderLength = 10;
// The largest payload a frame may carry; one byte more is refused.
inline constexpr uint32_t kMessageLengthMax = 1u << 30;

inline constexpr uint8_t kMessageTypeRequest = 1;
inline constexpr uint8_t kMessageTypeResponse = 2;
inline constexpr uint8_t kMessageTypeData = 3;

// The sender will send nothing more on this stream.
inline constexpr uint8_t kFlagRemoteClosed = 1;
// The sender keeps its side open after this frame.
inline constexpr uint8_t kFlagRemoteOpen = 2;
// The frame carries no message: its payload is empty and is not decoded.
inline constexpr uint8_t kFlagNoData = 4;

struct MessageHeader {
  uint32_t length = 0;
  uint32_t stream_id = 0;
  uint8_t type_ = 0;
  uint8_t flags = 0;

  static MessageHeader make(uint32_t stream_id, uint8_t type, uint32_t length) {
    return MessageHeader{length, stream_id, type, 0};
  }
  void set_flags(uint8_t f) { flags = f; }
  void add_flags(uint8_t f) { flags = static_cast<uint8_t>(flags | f); }

  std::array<uint8_t, kMessageHeaderLength> encode() const;
  static MessageHeader decode(std::span<const uint8_t, kMessageHeaderLength> bytes);
  // "MessageHeader { length: 5, stream_id: 1, type_: 2, flags: 0 }"
  std::string debug_text() const;

  bool operator==(const MessageHeader&) const = default;
};

// "message length N exceed maximum message size of 1073741824"
std::string oversize_text(uint64_t length);
inline bool exceeds_length_limit(uint64_t length) { return length > kMessageLengthMax; }

// One frame on its way to or from the socket. The payload is the encoded message itself, so
// the writer hands it to the socket without another copy.
struct Frame {
  MessageHeader header;
  pb::Bytes payload;
};

}  // namespace ttrpc
