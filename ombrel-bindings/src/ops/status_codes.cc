#include "ombrel/ops/status_codes.h"

#include <array>

namespace ombrel::ops {

namespace {

// Shared by the TensorFlow and Torch codes, which have the same values.
constexpr std::array<std::string_view, 17> kGrpcNames = {
    "Ok",       "Cancelled",       "Unkown",           "InvalidArgument",   "DeadlineExceeded",
    "NotFound", "AlreadyExists",   "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
    "Aborted",  "OutOfRange",      "Unimplemented",    "Internal",          "Unavailable",
    "DataLoss", "Unauthenticated",
};

constexpr std::array<std::string_view, 9> kLiteNames = {
    "Ok",
    "Error",
    "DelegateError",
    "ApplicationError",
    "DelegateDataNotFound",
    "DelegateDataWriteError",
    "DelegateDataReadError",
    "UnresolvedOps",
    "Cancelled",
};

template <size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, uint8_t v) {
  return v < N ? names[v] : std::string_view();
}

}  // namespace

namespace tensorflow {
std::string_view name(Code c) { return lookup(kGrpcNames, static_cast<uint8_t>(c)); }
std::ostream& operator<<(std::ostream& os, Code c) { return os << name(c); }

namespace lite {
std::string_view name(Code c) { return lookup(kLiteNames, static_cast<uint8_t>(c)); }
std::ostream& operator<<(std::ostream& os, Code c) { return os << name(c); }
}  // namespace lite
}  // namespace tensorflow

namespace torch {
std::string_view name(Code c) { return lookup(kGrpcNames, static_cast<uint8_t>(c)); }
std::ostream& operator<<(std::ostream& os, Code c) { return os << name(c); }
}  // namespace torch

}  // namespace ombrel::ops
