// Helpers shared by the reflection sources.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "pb/reflection.h"

namespace pb::internal {

template <class T>
struct Tag {
  using type = T;
};

// Calls fn with a Tag of the C++ storage type of a scalar schema type.
template <class Fn>
decltype(auto) with_storage_type(FieldType t, Fn&& fn) {
  switch (t) {
    case FieldType::Uint32:
      return fn(Tag<uint32_t>{});
    case FieldType::Int32:
    case FieldType::Enum:
      return fn(Tag<int32_t>{});
    case FieldType::Int64:
      return fn(Tag<int64_t>{});
    case FieldType::Uint64:
      return fn(Tag<uint64_t>{});
    case FieldType::Bool:
      return fn(Tag<bool>{});
    case FieldType::Bytes:
      return fn(Tag<Bytes>{});
    default:  // String; the file builder admits no other scalar type
      return fn(Tag<std::string>{});
  }
}

template <class T>
ValueRef ref_of(FieldType t, const T& v) {
  if constexpr (std::is_same_v<T, Bytes>) {
    return ValueRef(std::in_place_type<std::span<const uint8_t>>, v.data(), v.size());
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ValueRef(std::in_place_type<std::string_view>, v);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    if (t == FieldType::Enum) return EnumNumber{v};
    return ValueRef(std::in_place_type<int32_t>, v);
  } else {
    return ValueRef(std::in_place_type<T>, v);
  }
}

inline bool is_message(const FieldDescriptor& f) { return f.type() == FieldType::Message; }

inline const MessageOps& ops_of(const MessageDescriptor& d) { return *d.reflection_data()->ops; }

// Whole messages of one type, field by field; both must have reflection data. `to` ends up
// equal to `from`, cached size included; a move leaves `from` valid but unspecified.
void copy_message(MessageMut to, MessageRef from);
void move_message(MessageMut to, MessageMut from);
bool equal_messages(MessageRef a, MessageRef b);

}  // namespace pb::internal
