// Element-type codes of the three frameworks. They travel unchanged between host tensors and
// wire messages, so each type keeps the exact code it was made from: a known code reads as its
// kind, any other code as UnknownValue carrying that code.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace ombrel::ops {

namespace internal {

// `K` numbers its known kinds with their codes, from `First` to `Last`, and has UnknownValue.
template <class K, uint32_t First, uint32_t Last>
class ElementType {
 public:
  using Kind = K;

  // A known kind, or UnknownValue with the kind's number (0xFFFFFFFF for UnknownValue itself):
  // a number cast to Kind outside the known ones must not pass for a known kind.
  constexpr ElementType(Kind kind)  // NOLINT: a kind is a type
      : ElementType(from_int(static_cast<uint32_t>(kind))) {}

  static constexpr ElementType from_int(uint32_t code) {
    if (code >= First && code <= Last) return ElementType(static_cast<Kind>(code), code);
    return unknown(code);
  }
  static constexpr ElementType unknown(uint32_t code) {
    return ElementType(Kind::UnknownValue, code);
  }

  constexpr uint32_t to_int() const { return code_; }
  constexpr Kind kind() const { return kind_; }
  constexpr bool is_unknown() const { return kind_ == Kind::UnknownValue; }

  friend constexpr bool operator==(ElementType a, ElementType b) {
    return a.kind_ == b.kind_ && a.code_ == b.code_;
  }

 private:
  constexpr ElementType(Kind kind, uint32_t code) : kind_(kind), code_(code) {}

  Kind kind_;
  uint32_t code_;
};

}  // namespace internal

namespace tensorflow {

// The TensorFlow C interface's numbering.
enum class DataTypeKind : uint32_t {
  Float = 1,
  Double,
  Int32,
  UInt8,
  Int16,
  Int8,
  String,
  Complex64,
  Int64,
  Bool,
  QInt8,
  QUInt8,
  QInt32,
  BFloat16,
  QInt16,
  QUInt16,
  UInt16,
  Complex128,
  Half,
  Resource,
  Variant,
  UInt32,
  UInt64,
  UnknownValue = 0xFFFFFFFF,
};
using DataType = internal::ElementType<DataTypeKind, 1, 23>;
std::ostream& operator<<(std::ostream& os, DataType t);

namespace lite {

// TensorFlow Lite's numbering, from 0.
enum class TypeKind : uint32_t {
  NoType = 0,
  Float32,
  Int32,
  UInt8,
  Int64,
  String,
  Bool,
  Int16,
  Complex64,
  Int8,
  Float16,
  Float64,
  Complex128,
  UInt64,
  Resource,
  Variant,
  UInt32,
  UInt16,
  Int4,
  UnknownValue = 0xFFFFFFFF,
};
using Type = internal::ElementType<TypeKind, 0, 18>;
std::ostream& operator<<(std::ostream& os, Type t);

}  // namespace lite
}  // namespace tensorflow

namespace torch {

enum class DataTypeKind : uint32_t {
  UInt8 = 1,
  Int8,
  Int16,
  Int32,
  Int64,
  Half,
  Float,
  UnknownValue = 0xFFFFFFFF,
};
using DataType = internal::ElementType<DataTypeKind, 1, 7>;
std::ostream& operator<<(std::ostream& os, DataType t);

}  // namespace torch

}  // namespace ombrel::ops
