// Reading and setting any field of any generated message through its descriptor, without
// knowing the message's C++ type. A field is named by its FieldDescriptor (or by its schema
// name); values travel as ValueRef (borrowed, for reading) and Value (owned, for setting).
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "pb/bytes.h"
#include "pb/descriptor.h"
#include "util/result.h"

namespace pb {

// The number held by an enumeration field, named by the enumeration or not.
struct EnumNumber {
  int32_t number = 0;
  bool operator==(const EnumNumber&) const = default;
};

enum class ReflectError {
  NoSuchField,       // the message has no field of that name
  OtherMessage,      // the field belongs to another message type
  NoReflectionData,  // the descriptor was built without reflection data
  WrongType,         // the value is not of the field's type
  IsRepeated,        // a singular access to a repeated field
  NotRepeated,       // a list access to a singular field
  NotMessage,        // a message access to a field that is not of message type
  OutOfRange,        // an index past the end of the list
};
const char* reflect_error_text(ReflectError e);

// A generated message type.
template <class M>
concept GeneratedMessage = requires {
  { M::descriptor() } -> std::same_as<const MessageDescriptor&>;
};

// A message of a type known through its descriptor. "message" must outlive the reference.
class MessageRef {
 public:
  MessageRef(const MessageDescriptor& descriptor, const void* message)
      : descriptor_(&descriptor), message_(message) {}
  template <GeneratedMessage M>
  explicit MessageRef(const M& message) : MessageRef(M::descriptor(), &message) {}

  const MessageDescriptor& descriptor() const { return *descriptor_; }
  const void* get() const { return message_; }

 private:
  const MessageDescriptor* descriptor_;
  const void* message_;
};

class MessageMut {
 public:
  MessageMut(const MessageDescriptor& descriptor, void* message)
      : descriptor_(&descriptor), message_(message) {}
  template <GeneratedMessage M>
  explicit MessageMut(M& message) : MessageMut(M::descriptor(), &message) {}

  const MessageDescriptor& descriptor() const { return *descriptor_; }
  void* get() const { return message_; }
  operator MessageRef() const { return MessageRef(*descriptor_, message_); }  // NOLINT

 private:
  const MessageDescriptor* descriptor_;
  void* message_;
};

// Owns one message of a type known through its descriptor. Copies and comparisons go field by
// field. A moved-from box may only be assigned to or destroyed.
class MessageBox {
 public:
  // A default message of the descriptor's type; it must have reflection data.
  static util::Result<MessageBox, ReflectError> create(const MessageDescriptor& descriptor);
  MessageBox(const MessageBox& other);
  MessageBox& operator=(const MessageBox& other);
  MessageBox(MessageBox&& other) noexcept;
  MessageBox& operator=(MessageBox&& other) noexcept;
  ~MessageBox();

  const MessageDescriptor& descriptor() const { return *descriptor_; }
  MessageRef ref() const { return MessageRef(*descriptor_, message_); }
  MessageMut mut() { return MessageMut(*descriptor_, message_); }
  bool operator==(const MessageBox& other) const;

 private:
  MessageBox(const MessageDescriptor& descriptor, void* message)
      : descriptor_(&descriptor), message_(message) {}
  const MessageOps& ops() const { return *descriptor_->reflection_data()->ops; }

  const MessageDescriptor* descriptor_;
  void* message_;  // null only after a move
};

// A borrowed value: scalars by value, bytes and strings as views, messages as references.
using ValueRef = std::variant<uint32_t, int32_t, int64_t, uint64_t, bool, std::span<const uint8_t>,
                              std::string_view, EnumNumber, MessageRef>;
// An owned value, to set a field with. Its alternative must be the field's type exactly.
using Value = std::variant<uint32_t, int32_t, int64_t, uint64_t, bool, Bytes, std::string,
                           EnumNumber, MessageBox>;

template <class T>
using Reflected = util::Result<T, ReflectError>;

// An owned copy of a borrowed value.
Reflected<Value> to_value(const ValueRef& v);

// Singular fields and oneof members. `has_field` is the writer's presence: a scalar that is not
// at its default, a present sub-message, a held oneof member, a non-empty list. `get_field`
// gives the default of the field's type for an absent sub-message or a member not held.
Reflected<bool> has_field(MessageRef m, const FieldDescriptor& f);
Reflected<ValueRef> get_field(MessageRef m, const FieldDescriptor& f);
Reflected<ValueRef> get_field(MessageRef m, std::string_view name);
// Setting a oneof member switches the oneof to it.
Reflected<void> set_field(MessageMut m, const FieldDescriptor& f, Value v);
Reflected<void> set_field(MessageMut m, std::string_view name, Value v);
// Write access to a message field: emplaces an absent sub-message, switches a oneof.
Reflected<MessageMut> mut_message(MessageMut m, const FieldDescriptor& f);
// Back to the default; for a oneof member the oneof is unset, as clear_X does.
Reflected<void> clear_field(MessageMut m, const FieldDescriptor& f);

// Repeated fields.
Reflected<size_t> repeated_size(MessageRef m, const FieldDescriptor& f);
Reflected<ValueRef> get_repeated(MessageRef m, const FieldDescriptor& f, size_t index);
Reflected<void> set_repeated(MessageMut m, const FieldDescriptor& f, size_t index, Value v);
Reflected<void> add_repeated(MessageMut m, const FieldDescriptor& f, Value v);
Reflected<MessageMut> add_message(MessageMut m, const FieldDescriptor& f);

// The special fields (unknown fields and cached size) of any message.
const SpecialFields& special_fields_of(MessageRef m);
SpecialFields& mut_special_fields_of(MessageMut m);

namespace internal {
// A value of f's type at `value`: for a message field the message itself, not its storage.
ValueRef value_at(const FieldDescriptor& f, const void* value);
}  // namespace internal

}  // namespace pb
