// The status codes of the three inference frameworks. Their names are their debug texts; value 2
// of the TensorFlow and Torch codes really is spelled "Unkown".
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace ombrel::ops {

namespace tensorflow {

// Numbered as the gRPC status codes.
enum class Code : uint8_t {
  Ok = 0,
  Cancelled = 1,
  Unkown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

constexpr uint8_t to_u8(Code c) { return static_cast<uint8_t>(c); }
// A number outside the enumeration gives "".
std::string_view name(Code c);
std::ostream& operator<<(std::ostream& os, Code c);

namespace lite {

// TensorFlow Lite's status order.
enum class Code : uint8_t {
  Ok = 0,
  Error = 1,
  DelegateError = 2,
  ApplicationError = 3,
  DelegateDataNotFound = 4,
  DelegateDataWriteError = 5,
  DelegateDataReadError = 6,
  UnresolvedOps = 7,
  Cancelled = 8,
};

std::string_view name(Code c);
std::ostream& operator<<(std::ostream& os, Code c);

}  // namespace lite
}  // namespace tensorflow

namespace torch {

// The same seventeen values as the TensorFlow codes.
enum class Code : uint8_t {
  Ok = 0,
  Cancelled = 1,
  Unkown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

std::string_view name(Code c);
std::ostream& operator<<(std::ostream& os, Code c);

}  // namespace torch

}  // namespace ombrel::ops
