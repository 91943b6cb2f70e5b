/*
 * Converts the fixed ten-byte message header to and from its wire form: big-endian length and
 * stream id, then one byte each for type and flags.
 */
#include "ttrpc/frame.h"

namespace ttrpc {
namespace {

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t get_be32(const uint8_t* p) {
  // Each byte is widened first; as a plain int, 0x80 shifted by 24 would land in the sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

std::array<uint8_t, kMessageHeaderLength> MessageHeader::encode() const {
  std::array<uint8_t, kMessageHeaderLength> out;
  put_be32(out.data(), length);
  put_be32(out.data() + 4, stream_id);
  out[8] = type_;
  out[9] = flags;
  return out;
}

// Takes any ten bytes as they are; the length is not held against the limit here.
MessageHeader MessageHeader::decode(std::span<const uint8_t, kMessageHeaderLength> bytes) {
  return MessageHeader{get_be32(bytes.data()), get_be32(bytes.data() + 4), bytes[8], bytes[9]};
}

std::string MessageHeader::debug_text() const {
  return "MessageHeader { length: " + std::to_string(length) +
         ", stream_id: " + std::to_string(stream_id) + ", type_: " + std::to_string(type_) +
         ", flags: " + std::to_string(flags) + " }";
}

std::string oversize_text(uint64_t length) {
  return "message length " + std::to_string(length) + " exceed maximum message size of " +
         std::to_string(kMessageLengthMax);
}

}  // namespace ttrpc
