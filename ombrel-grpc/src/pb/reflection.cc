/*
 * Reads and changes message fields through their descriptors, carrying values in the Value and
 * ValueRef variants. Calls that take a message and a field first resolve the field's accessor,
 * which checks that the field belongs to the message's type, and then work on the untyped storage
 * pointer it returns. Message fields go through type-erased optional or vector operations, while
 * scalars are cast back to their C++ type by with_storage_type. Setters check the value before
 * they ask for mutable storage, so a refused call leaves the message as it was.
 */
#include "pb/reflection.h"

#include <utility>
#include <vector>

#include "reflection_internal.h"

namespace pb {
namespace {

using internal::is_message;
using internal::ref_of;
using internal::with_storage_type;

// The alternative of Value and ValueRef that holds a value of each schema type.
size_t alternative_of(FieldType t) {
  // payload() compares these positions with Value's index(), so reordering the variant's
  // alternatives means changing them here too.
  switch (t) {
    case FieldType::Uint32:
      return 0;
    case FieldType::Int32:
      return 1;
    case FieldType::Int64:
      return 2;
    case FieldType::Uint64:
      return 3;
    case FieldType::Bool:
      return 4;
    case FieldType::Bytes:
      return 5;
    case FieldType::String:
      return 6;
    case FieldType::Enum:
      return 7;
    default:
      return 8;
  }
}

// Neither this nor vector_of checks its pointers: the caller must already have resolved the
// accessor and know that f is a message field of the matching cardinality.
const OptionalOps& optional_of(const FieldDescriptor& f) { return *f.accessor()->optional; }
const VectorOps& vector_of(const FieldDescriptor& f) { return *f.accessor()->vector; }

// Moves a boxed message of f's type into the sub-message at `to`.
void move_into(const FieldDescriptor& f, void* to, void* boxed) {
  internal::move_message(MessageMut(*f.message_type(), to), MessageMut(*f.message_type(), boxed));
}

// The field's accessor, when `f` is a field of m's type with reflection data.
Reflected<const FieldAccessor*> accessor_of(const MessageDescriptor& m, const FieldDescriptor& f) {
  // Types are compared by address, so a field from a separately built descriptor is refused even
  // if the schema is identical.
  if (&f.containing_type() != &m) return util::Err{ReflectError::OtherMessage};
  if (!f.accessor()) return util::Err{ReflectError::NoReflectionData};
  return f.accessor();
}

Reflected<const FieldAccessor*> singular(const MessageDescriptor& m, const FieldDescriptor& f) {
  auto a = accessor_of(m, f);
  // Testing `a` first keeps the earlier error: a repeated field of another type reports
  // OtherMessage, not IsRepeated.
  if (a && f.is_repeated()) return util::Err{ReflectError::IsRepeated};
  return a;
}

Reflected<const FieldAccessor*> repeated(const MessageDescriptor& m, const FieldDescriptor& f) {
  auto a = accessor_of(m, f);
  if (a && !f.is_repeated()) return util::Err{ReflectError::NotRepeated};
  return a;
}

// What an unset field reads as: the shared default instance for a message, the zero value of the
// storage type for a scalar.
ValueRef default_of(const FieldDescriptor& f) {
  if (is_message(f))
    return MessageRef(*f.message_type(), internal::ops_of(*f.message_type()).default_instance());
  return with_storage_type(f.type(), [&](auto tag) {
    // Static because ref_of returns views into strings and bytes, which must outlive this call.
    // There is one object per storage type, so Int32 and Enum share theirs and f.type() tells them
    // apart.
    static const typename decltype(tag)::type kDefault{};
    return ref_of(f.type(), kDefault);
  });
}

// The value inside a Value, as the field's C++ type stores it; `number` holds an enum's.
Reflected<void*> payload(const FieldDescriptor& f, Value& v, int32_t& number) {
  // The match is exact, with no widening: an Int32 value (index 1) is refused for an Int64 field
  // (index 2).
  if (v.index() != alternative_of(f.type())) return util::Err{ReflectError::WrongType};
  // EnumNumber is a wrapper while the field stores a plain int32_t, so the number is copied out
  // and its address returned. The caller's `number` must therefore live as long as the pointer is
  // used.
  if (auto* e = std::get_if<EnumNumber>(&v)) {
    number = e->number;
    return static_cast<void*>(&number);
  }
  if (auto* box = std::get_if<MessageBox>(&v)) {
    // The index only says that this is some message; the descriptor says which type.
    if (&box->descriptor() != f.message_type()) return util::Err{ReflectError::WrongType};
    return box->mut().get();
  }
  // The result points into v itself, so v must stay alive and unchanged until the value has been
  // moved out.
  return std::visit([](auto& x) -> void* { return &x; }, v);
}

}  // namespace

const char* reflect_error_text(ReflectError e) {
  switch (e) {
    case ReflectError::NoSuchField:
      return "no field of that name";
    case ReflectError::OtherMessage:
      return "the field belongs to another message type";
    case ReflectError::NoReflectionData:
      return "the descriptor has no reflection data";
    case ReflectError::WrongType:
      return "the value is not of the field's type";
    case ReflectError::IsRepeated:
      return "the field is repeated";
    case ReflectError::NotRepeated:
      return "the field is not repeated";
    case ReflectError::NotMessage:
      return "the field is not of message type";
    case ReflectError::OutOfRange:
      return "index out of range";
  }
  return "reflection error";
}

// Presence is decided by the first rule that fits: a repeated field is present when it has
// elements, a field with a `has` function asks it, a message field needs a non-null optional, and
// other scalars must differ from zero. An int32 without `has` that was set to 0 thus reads as
// absent.
Reflected<bool> has_field(MessageRef m, const FieldDescriptor& f) {
  auto a = accessor_of(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  // The dereference cannot fail: accessor_of has passed and f is repeated, which is what
  // repeated_size checks.
  if (f.is_repeated()) return *repeated_size(m, f) != 0;
  if ((*a)->has) return (*a)->has(m.get());
  const void* storage = (*a)->get(m.get());
  if (is_message(f)) return optional_of(f).get(storage) != nullptr;
  return with_storage_type(f.type(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    return !(*static_cast<const T*>(storage) == T{});
  });
}

// `value` must point at the message or scalar itself, not at an optional or vector around it.
// String and bytes results borrow from it.
ValueRef internal::value_at(const FieldDescriptor& f, const void* value) {
  if (is_message(f)) return ValueRef(MessageRef(*f.message_type(), value));
  return with_storage_type(f.type(), [&](auto tag) {
    return ref_of(f.type(), *static_cast<const typename decltype(tag)::type*>(value));
  });
}

// The descriptor must have reflection data, because ops_of dereferences it unchecked;
// TextPrinter::fields tests for it first. The same holds for the mutable variant.
const SpecialFields& special_fields_of(MessageRef m) {
  return internal::ops_of(m.descriptor()).special_fields(m.get());
}

SpecialFields& mut_special_fields_of(MessageMut m) {
  return internal::ops_of(m.descriptor()).mut_special_fields(m.get());
}

Reflected<ValueRef> get_field(MessageRef m, const FieldDescriptor& f) {
  auto a = singular(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  const void* p = (*a)->get(m.get());
  // Without `has`, a message field's accessor returns the optional wrapper, which has to be opened
  // to reach the message. With `has`, the pointer is used as it comes.
  if (!(*a)->has && is_message(f)) p = optional_of(f).get(p);
  // Unset is not an error: a null pointer turns into the default value.
  if (!p) return default_of(f);
  return internal::value_at(f, p);
}

Reflected<ValueRef> get_field(MessageRef m, std::string_view name) {
  const FieldDescriptor* f = m.descriptor().field_by_name(name);
  if (!f) return util::Err{ReflectError::NoSuchField};
  return get_field(m, *f);
}

Reflected<void> set_field(MessageMut m, const FieldDescriptor& f, Value v) {
  auto a = singular(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  // Declared out here because src may point at it until the assignment is done.
  int32_t number;
  auto src = payload(f, v, number);
  if (!src) return util::Err{src.error()};
  // The setter gets the same pointer the other branches read from: an int32_t for an enum, the
  // message itself for a message field.
  if ((*a)->set) {
    (*a)->set(m.get(), *src);
  } else if (is_message(f)) {
    move_into(f, optional_of(f).mut((*a)->mut(m.get())), *src);
  } else {
    with_storage_type(f.type(), [&](auto tag) {
      using T = typename decltype(tag)::type;
      *static_cast<T*>((*a)->mut(m.get())) = std::move(*static_cast<T*>(*src));
    });
  }
  return {};
}

Reflected<void> set_field(MessageMut m, std::string_view name, Value v) {
  const FieldDescriptor* f = m.descriptor().field_by_name(name);
  if (!f) return util::Err{ReflectError::NoSuchField};
  return set_field(m, *f, std::move(v));
}

Reflected<MessageMut> mut_message(MessageMut m, const FieldDescriptor& f) {
  auto a = singular(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  if (!is_message(f)) return util::Err{ReflectError::NotMessage};
  void* p = (*a)->mut(m.get());
  // Opens the optional wrapper under the same condition as get_field.
  if (!(*a)->has) p = optional_of(f).mut(p);
  return MessageMut(*f.message_type(), p);
}

Reflected<void> clear_field(MessageMut m, const FieldDescriptor& f) {
  auto a = accessor_of(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  if (const OneofDescriptor* o = f.containing_oneof()) {
    o->accessor()->clear(m.get());
    return {};
  }
  void* storage = (*a)->mut(m.get());
  if (is_message(f)) {
    f.is_repeated() ? vector_of(f).clear(storage) : optional_of(f).reset(storage);
    return {};
  }
  // Writing the zero value is what makes has_field report a scalar without `has` as absent.
  with_storage_type(f.type(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if (f.is_repeated()) {
      static_cast<std::vector<T>*>(storage)->clear();
    } else {
      *static_cast<T*>(storage) = T{};
    }
  });
  return {};
}

Reflected<size_t> repeated_size(MessageRef m, const FieldDescriptor& f) {
  auto a = repeated(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  const void* storage = (*a)->get(m.get());
  if (is_message(f)) return vector_of(f).size(storage);
  return with_storage_type(f.type(), [&](auto tag) {
    return static_cast<const std::vector<typename decltype(tag)::type>*>(storage)->size();
  });
}

Reflected<ValueRef> get_repeated(MessageRef m, const FieldDescriptor& f, size_t index) {
  // Besides the size, this call performs the type and cardinality checks, which is why the
  // accessor is used unchecked below.
  auto size = repeated_size(m, f);
  if (!size) return util::Err{size.error()};
  if (index >= *size) return util::Err{ReflectError::OutOfRange};
  const void* storage = f.accessor()->get(m.get());
  if (is_message(f)) {
    return ValueRef(MessageRef(*f.message_type(), vector_of(f).get(storage, index)));
  }
  return with_storage_type(f.type(), [&](auto tag) {
    const auto& list = *static_cast<const std::vector<typename decltype(tag)::type>*>(storage);
    return ref_of(f.type(), list[index]);  // a copy for std::vector<bool>, which has no element
  });
}

Reflected<void> set_repeated(MessageMut m, const FieldDescriptor& f, size_t index, Value v) {
  auto size = repeated_size(m, f);
  if (!size) return util::Err{size.error()};
  // Only existing elements can be replaced: with three elements, indexes 0 to 2 pass and 3 is
  // OutOfRange. Growing the list is left to add_repeated.
  if (index >= *size) return util::Err{ReflectError::OutOfRange};
  int32_t number;
  auto src = payload(f, v, number);
  if (!src) return util::Err{src.error()};
  void* storage = f.accessor()->mut(m.get());
  if (is_message(f)) {
    move_into(f, vector_of(f).mut(storage, index), *src);
    return {};
  }
  // The element is assigned through operator[] rather than a T&, which also works for
  // std::vector<bool> and its proxy elements.
  with_storage_type(f.type(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    (*static_cast<std::vector<T>*>(storage))[index] = std::move(*static_cast<T*>(*src));
  });
  return {};
}

Reflected<void> add_repeated(MessageMut m, const FieldDescriptor& f, Value v) {
  auto a = repeated(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  int32_t number;
  // Checked before the list is touched, so a value of the wrong type does not leave an empty
  // element behind.
  auto src = payload(f, v, number);
  if (!src) return util::Err{src.error()};
  void* storage = (*a)->mut(m.get());
  if (is_message(f)) {
    move_into(f, vector_of(f).add(storage), *src);
    return {};
  }
  with_storage_type(f.type(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    static_cast<std::vector<T>*>(storage)->push_back(std::move(*static_cast<T*>(*src)));
  });
  return {};
}

// Appends an element and returns it for the caller to fill in place, so no MessageBox has to be
// built and moved as in add_repeated.
Reflected<MessageMut> add_message(MessageMut m, const FieldDescriptor& f) {
  auto a = repeated(m.descriptor(), f);
  if (!a) return util::Err{a.error()};
  if (!is_message(f)) return util::Err{ReflectError::NotMessage};
  return MessageMut(*f.message_type(), vector_of(f).add((*a)->mut(m.get())));
}

}  // namespace pb
