/*
 * Turns two encoding failures into Status values: a Writer that ran out of room and a message size
 * at or above the limit.
 */
#include "pb/message.h"

namespace pb {

Status Writer::status() const {
  if (!failed_) return {};
  return util::Err{Error{ErrorKind::Output, "output buffer too small for the message"}};
}

Status check_encoded_size(uint64_t size) {
  if (size < kMaxMessageSize) return {};
  return util::Err{Error{
      ErrorKind::MessageTooLarge,
      "message of " + std::to_string(size) + " bytes is too large to encode (limit 2147483647)"}};
}

}  // namespace pb
