// Debug forms, for logs and test failures:
//   message:     `Sample { start: 1000, time: 250, special_fields: SpecialFields { ... } }`
//   oneof value: `SharedObj(CreateSharedObjRequest { ... })`, `none` when unset
//   enumeration: its schema name, or the number when the enumeration does not name it.
// Bytes print as a list of byte values, strings quoted, absent sub-messages as `none`.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "pb/reflection.h"

namespace pb {

std::string debug_string(MessageRef m);
std::string enum_debug_string(const EnumDescriptor& e, int32_t number);

template <class E>
requires std::is_enum_v<E> std::string debug_string(E value) {
  return enum_debug_string(enum_descriptor<E>(), static_cast<int32_t>(value));
}

}  // namespace pb
