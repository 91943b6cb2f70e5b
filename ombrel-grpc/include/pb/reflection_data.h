// The reflection data that generated code hands to the runtime: constant tables of plain
// function pointers, so that the runtime reaches every field of a message without knowing its
// C++ type. The tables are constant-initialised; nothing runs until a descriptor is asked for.
//
// The pointers that the accessors give are read by the field's schema type: a scalar field is
// stored as uint32_t, int32_t, int64_t, uint64_t, bool, Bytes, std::string or (enumerations)
// int32_t, a repeated one as std::vector of that; a singular message field is std::optional<M>
// and a repeated one std::vector<M>, handled through M's MessageOps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pb/descriptor_fwd.h"
#include "pb/descriptor_proto.h"

namespace pb {

// How the sub-messages of a message field outside a oneof are reached in its std::optional<M>
// or std::vector<M>. One instance per message type and container that a field uses.
struct OptionalOps {
  const void* (*get)(const void* optional);  // null when absent
  void* (*mut)(void* optional);              // emplaces a default message when absent
  void (*reset)(void* optional);
};

struct VectorOps {
  size_t (*size)(const void* vector);
  const void* (*get)(const void* vector, size_t index);
  void* (*mut)(void* vector, size_t index);
  void* (*add)(void* vector);  // appends a default message
  void (*clear)(void* vector);
};

// One schema field of a message, under the field's name, in schema order.
struct FieldAccessor {
  std::string_view name;
  FieldType type;  // of the C++ storage; checked against the schema when the file is built
  bool repeated;
  // Outside a oneof, the read and the write accessor: the field's storage. For a oneof member,
  // `get` gives the held value (null when the oneof holds another member or none) and `mut` the
  // value after switching the oneof to this member.
  const void* (*get)(const void* message);
  void* (*mut)(void* message);
  // Oneof members only, null otherwise. `set` moves from *value, of the member's value type.
  bool (*has)(const void* message);
  void (*set)(void* message, void* value);
  // A message field outside a oneof: the operations of its container, the other one null.
  const OptionalOps* optional;
  const VectorOps* vector;
};

struct OneofAccessor {
  std::string_view name;
  void (*clear)(void* message);
};

// What the runtime does with a message type it knows only by its descriptor. Copying, moving
// and comparing go field by field through the reflection data, so that nothing here
// instantiates a message's copy, move or comparison for every type.
struct MessageOps {
  const void* (*default_instance)();
  void* (*create)();
  void (*destroy)(void* message);
  const SpecialFields& (*special_fields)(const void* message);
  SpecialFields& (*mut_special_fields)(void* message);
};

namespace internal {

template <class M>
struct MessageOpsOf {
  static const void* default_instance() { return &M::default_instance(); }
  static void* create() { return new M(); }
  static void destroy(void* m) { delete static_cast<M*>(m); }
  static const SpecialFields& special_fields(const void* m) {
    return static_cast<const M*>(m)->special_fields();
  }
  static SpecialFields& mut_special_fields(void* m) {
    return static_cast<M*>(m)->mut_special_fields();
  }
};

// Only what the generated reader and clear() already instantiate: emplace(), emplace_back(),
// reset() and clear().
template <class M>
struct OptionalOpsOf {
  using Opt = std::optional<M>;
  static const void* get(const void* o) {
    const Opt& opt = *static_cast<const Opt*>(o);
    return opt ? &*opt : nullptr;
  }
  static void* mut(void* o) {
    Opt& opt = *static_cast<Opt*>(o);
    return opt ? &*opt : &opt.emplace();
  }
  static void reset(void* o) { static_cast<Opt*>(o)->reset(); }
};

template <class M>
struct VectorOpsOf {
  using Vec = std::vector<M>;
  static size_t size(const void* v) { return static_cast<const Vec*>(v)->size(); }
  static const void* get(const void* v, size_t i) { return &(*static_cast<const Vec*>(v))[i]; }
  static void* mut(void* v, size_t i) { return &(*static_cast<Vec*>(v))[i]; }
  static void* add(void* v) { return &static_cast<Vec*>(v)->emplace_back(); }
  static void clear(void* v) { static_cast<Vec*>(v)->clear(); }
};

}  // namespace internal

template <class M>
inline constexpr MessageOps kMessageOps = {
    internal::MessageOpsOf<M>::default_instance, internal::MessageOpsOf<M>::create,
    internal::MessageOpsOf<M>::destroy, internal::MessageOpsOf<M>::special_fields,
    internal::MessageOpsOf<M>::mut_special_fields};

template <class M>
inline constexpr OptionalOps kOptionalOps = {internal::OptionalOpsOf<M>::get,
                                             internal::OptionalOpsOf<M>::mut,
                                             internal::OptionalOpsOf<M>::reset};

template <class M>
inline constexpr VectorOps kVectorOps = {
    internal::VectorOpsOf<M>::size, internal::VectorOpsOf<M>::get, internal::VectorOpsOf<M>::mut,
    internal::VectorOpsOf<M>::add, internal::VectorOpsOf<M>::clear};

// The reflection data of one message type.
struct GeneratedMessageDescriptorData {
  std::string_view name;                  // package-relative, "ProfRegion.Sample"
  std::span<const FieldAccessor> fields;  // every schema field, in schema order
  std::span<const OneofAccessor> oneofs;  // in declaration order
  const MessageOps* ops;
};

struct GeneratedEnumDescriptorData {
  std::string_view name;                     // package-relative
  std::span<const std::string_view> values;  // value names by number, which runs 0..N-1
};

// Entry points of generated code. The schemas are the library's own, so none of these can fail
// with them; if one ever does, the process stops with a message that says what did not match.
const FileDescriptorProto& parse_generated_file_descriptor_proto(std::span<const uint8_t> bytes);
const FileDescriptor& build_generated_file_descriptor(
    const FileDescriptorProto& proto, std::span<const FileDescriptor* const> dependencies,
    std::span<const GeneratedMessageDescriptorData> messages,
    std::span<const GeneratedEnumDescriptorData> enums);
const MessageDescriptor& generated_message_descriptor(const FileDescriptor& file,
                                                      std::string_view name);
const OneofDescriptor& generated_oneof_descriptor(const MessageDescriptor& message,
                                                  std::string_view name);
const EnumDescriptor& generated_enum_descriptor(const FileDescriptor& file, std::string_view name);

std::string generated_text_format(const MessageDescriptor& descriptor, const void* message,
                                  bool pretty);
std::string generated_debug_string(const MessageDescriptor& descriptor, const void* message);
// `value` is the held member's value, `index` the member's position in the oneof.
std::string generated_oneof_debug_string(const OneofDescriptor& oneof, size_t index,
                                         const void* value);

}  // namespace pb
