#include "ombrel/ops/element_types.h"

#include <array>

namespace ombrel::ops {

namespace {

constexpr std::array<std::string_view, 23> kTfNames = {
    "Float",  "Double",     "Int32", "UInt8",    "Int16",   "Int8",     "String", "Complex64",
    "Int64",  "Bool",       "QInt8", "QUInt8",   "QInt32",  "BFloat16", "QInt16", "QUInt16",
    "UInt16", "Complex128", "Half",  "Resource", "Variant", "UInt32",   "UInt64",
};
constexpr std::array<std::string_view, 19> kLiteNames = {
    "NoType",   "Float32",   "Int32",  "UInt8",   "Int64",   "String",     "Bool",
    "Int16",    "Complex64", "Int8",   "Float16", "Float64", "Complex128", "UInt64",
    "Resource", "Variant",   "UInt32", "UInt16",  "Int4",
};
constexpr std::array<std::string_view, 7> kTorchNames = {
    "UInt8", "Int8", "Int16", "Int32", "Int64", "Half", "Float",
};

template <class T, size_t N>
std::ostream& print(std::ostream& os, T t, const std::array<std::string_view, N>& names,
                    uint32_t first) {
  if (t.is_unknown()) return os << "UnknownValue(" << t.to_int() << ")";
  return os << names[t.to_int() - first];
}

}  // namespace

namespace tensorflow {
std::ostream& operator<<(std::ostream& os, DataType t) { return print(os, t, kTfNames, 1); }
namespace lite {
std::ostream& operator<<(std::ostream& os, Type t) { return print(os, t, kLiteNames, 0); }
}  // namespace lite
}  // namespace tensorflow

namespace torch {
std::ostream& operator<<(std::ostream& os, DataType t) { return print(os, t, kTorchNames, 1); }
}  // namespace torch

}  // namespace ombrel::ops
