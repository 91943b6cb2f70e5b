// Error values of the Protocol Buffers runtime.
#pragma once

#include <string>

#include "util/result.h"

namespace pb {

enum class ErrorKind {
  Decode,           // the input is not a valid encoding of the message
  MessageTooLarge,  // the encoding would reach 2^31 bytes
  Output,           // the output buffer cannot take what must be written
};

struct Error {
  ErrorKind kind = ErrorKind::Decode;
  std::string message;

  const std::string& text() const { return message; }
  bool operator==(const Error&) const = default;
};

using Status = util::Result<void, Error>;

inline util::Err<Error> decode_error(std::string message) {
  return util::Err<Error>{Error{ErrorKind::Decode, std::move(message)}};
}

}  // namespace pb
