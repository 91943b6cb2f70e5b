// Whole messages known only by their descriptor: owned boxes, copies, moves and comparison, all
// field by field through the reflection data.
#include "pb/reflection.h"

#include <algorithm>
#include <utility>

#include "reflection_internal.h"

namespace pb {
namespace internal {
namespace {

// Unknown fields are cleared separately because the descriptor does not list them. The results are
// ignored since each field comes from the message's own descriptor. The cached size stays; assign
// overwrites it afterwards.
void clear_fields(MessageMut m) {
  for (const FieldDescriptor& f : m.descriptor().fields()) (void)clear_field(m, f);
  mut_special_fields_of(m).mut_unknown_fields().clear();
}

// What a source message is reached through: written to only when moving from it.
template <bool Move>
using Source = std::conditional_t<Move, void*, const void*>;

template <bool Move>
Source<Move> source_of(const FieldAccessor& a, Source<Move> m) {
  if constexpr (Move) {
    return a.mut(m);  // for a oneof member only when the oneof holds it: switches nothing
  } else {
    return a.get(m);
  }
}

// Declared ahead because assign_value and assign_field call it for nested messages, while it calls
// assign_field for each field.
template <bool Move>
void assign(const MessageDescriptor& d, void* to, Source<Move> from);

// Both pointers must lead to storage of the type that belongs to f.type(), as the casts below are
// unchecked.
template <bool Move>
void assign_value(const FieldDescriptor& f, void* to, Source<Move> from) {
  if (is_message(f)) return assign<Move>(*f.message_type(), to, from);
  with_storage_type(f.type(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (Move) {
      *static_cast<T*>(to) = std::move(*static_cast<T*>(from));
    } else {
      *static_cast<T*>(to) = *static_cast<const T*>(from);
    }
  });
}

// The order of the tests matters: a oneof member can itself be a message, and a repeated message
// must be caught before the single-message case, which uses other accessors.
template <bool Move>
void assign_field(const FieldDescriptor& f, void* to, Source<Move> from) {
  const FieldAccessor& a = *f.accessor();
  if (f.containing_oneof()) {
    // a.mut(to) makes the target's oneof hold this member, so it may run only for the member the
    // source holds. Calling it for each one would leave the target on the last.
    if (a.has(from)) assign_value<Move>(f, a.mut(to), source_of<Move>(a, from));
  } else if (is_message(f) && f.is_repeated()) {
    const VectorOps& v = *a.vector;
    Source<Move> list = source_of<Move>(a, from);
    void* out = a.mut(to);
    // Elements are appended, which gives an exact copy only because assign has emptied the target
    // list. When moving, the source list keeps its length and only the contents of its elements
    // are taken.
    for (size_t i = 0, n = v.size(list); i < n; ++i) {
      if constexpr (Move) {
        assign<Move>(*f.message_type(), v.add(out), v.mut(list, i));
      } else {
        assign<Move>(*f.message_type(), v.add(out), v.get(list, i));
      }
    }
  } else if (is_message(f)) {
    const OptionalOps& o = *a.optional;
    Source<Move> held = source_of<Move>(a, from);
    // Without this test, o.mut would run for the target as well, and an absent message would turn
    // into a present, empty one.
    if (o.get(held)) {
      if constexpr (Move) {
        assign<Move>(*f.message_type(), o.mut(a.mut(to)), o.mut(held));
      } else {
        assign<Move>(*f.message_type(), o.mut(a.mut(to)), o.get(held));
      }
    }
  } else if (f.is_repeated()) {
    // Lists of plain values are assigned as whole vectors, so the target's old elements are
    // replaced and a move can take over the buffer.
    with_storage_type(f.type(), [&](auto tag) {
      using V = std::vector<typename decltype(tag)::type>;
      if constexpr (Move) {
        *static_cast<V*>(a.mut(to)) = std::move(*static_cast<V*>(source_of<Move>(a, from)));
      } else {
        *static_cast<V*>(a.mut(to)) = *static_cast<const V*>(source_of<Move>(a, from));
      }
    });
  } else {
    assign_value<Move>(f, a.mut(to), source_of<Move>(a, from));
  }
}

// Clears the target first, as the field steps append to lists and pass over absent members. The
// two messages must therefore be distinct, or the source would be emptied before it is read. The
// descriptor d is applied to both, so both must be of its type.
template <bool Move>
void assign(const MessageDescriptor& d, void* to, Source<Move> from) {
  clear_fields(MessageMut(d, to));
  for (const FieldDescriptor& f : d.fields()) assign_field<Move>(f, to, from);
  const MessageOps& ops = ops_of(d);
  SpecialFields& out = ops.mut_special_fields(to);
  if constexpr (Move) {
    SpecialFields& in = ops.mut_special_fields(from);
    out.mut_unknown_fields() = std::move(in.mut_unknown_fields());
    out.cached_size().set(in.cached_size().get());
  } else {
    const SpecialFields& in = ops.special_fields(from);
    out.mut_unknown_fields() = in.unknown_fields();
    // The cached size goes along, so a copy of a measured message carries the same length.
    out.cached_size().set(in.cached_size().get());
  }
}

// The index test comes first because std::get throws when the two variants hold different
// alternatives.
bool equal_values(const ValueRef& a, const ValueRef& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<std::span<const uint8_t>>(&a)) {
    return std::ranges::equal(*x, std::get<std::span<const uint8_t>>(b));
  }
  if (const auto* x = std::get_if<MessageRef>(&a)) {
    return equal_messages(*x, std::get<MessageRef>(b));
  }
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // std::visit compiles this lambda for all alternatives, and spans have no == operator, so
        // they need a branch of their own even though they never get here.
        if constexpr (std::is_same_v<T, std::span<const uint8_t>> ||
                      std::is_same_v<T, MessageRef>) {
          return false;  // handled above
        } else {
          return x == std::get<T>(b);
        }
      },
      a);
}

}  // namespace

void copy_message(MessageMut to, MessageRef from) {
  assign<false>(to.descriptor(), to.get(), from.get());
}

void move_message(MessageMut to, MessageMut from) {
  assign<true>(to.descriptor(), to.get(), from.get());
}

// Types are compared by descriptor address, so equal definitions held in two descriptor objects do
// not match. Presence and unknown fields count, cached sizes do not. The results are dereferenced
// unchecked because f comes from the descriptor both messages share.
bool equal_messages(MessageRef a, MessageRef b) {
  if (&a.descriptor() != &b.descriptor()) return false;
  for (const FieldDescriptor& f : a.descriptor().fields()) {
    if (f.is_repeated()) {
      size_t n = *repeated_size(a, f);
      if (n != *repeated_size(b, f)) return false;
      for (size_t i = 0; i < n; ++i) {
        if (!equal_values(*get_repeated(a, f, i), *get_repeated(b, f, i))) return false;
      }
    } else {
      bool has = *has_field(a, f);
      if (has != *has_field(b, f)) return false;
      if (has && !equal_values(*get_field(a, f), *get_field(b, f))) return false;
    }
  }
  return special_fields_of(a).unknown_fields() == special_fields_of(b).unknown_fields();
}

}  // namespace internal

util::Result<MessageBox, ReflectError> MessageBox::create(const MessageDescriptor& descriptor) {
  // Must come before ops_of, which relies on the reflection data to create the message.
  if (!descriptor.reflection_data()) return util::Err{ReflectError::NoReflectionData};
  return MessageBox(descriptor, internal::ops_of(descriptor).create());
}

MessageBox::MessageBox(const MessageBox& other)
    : descriptor_(other.descriptor_), message_(other.ops().create()) {
  internal::copy_message(mut(), other.ref());
}

MessageBox& MessageBox::operator=(const MessageBox& other) {
  // Builds the complete copy before touching this box, so if copying throws, the old message is
  // still in place.
  if (this != &other) *this = MessageBox(other);
  return *this;
}

// The source is left with a null message_, so one box alone destroys the message.
MessageBox::MessageBox(MessageBox&& other) noexcept
    : descriptor_(other.descriptor_), message_(std::exchange(other.message_, nullptr)) {}

MessageBox& MessageBox::operator=(MessageBox&& other) noexcept {
  if (this != &other) {
    // Destroy before descriptor_ is replaced: ops() has to be that of the old message's type.
    if (message_) ops().destroy(message_);
    descriptor_ = other.descriptor_;
    message_ = std::exchange(other.message_, nullptr);
  }
  return *this;
}

MessageBox::~MessageBox() {
  if (message_) ops().destroy(message_);
}

bool MessageBox::operator==(const MessageBox& other) const {
  return internal::equal_messages(ref(), other.ref());
}

// Turns a view into a value that owns its data and so can outlive the message it came from. Only
// the message case can return an error, when its descriptor has no reflection data.
Reflected<Value> to_value(const ValueRef& v) {
  return std::visit(
      [](const auto& x) -> Reflected<Value> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::span<const uint8_t>>) {
          return Value(std::in_place_type<Bytes>, x.begin(), x.end());
        } else if constexpr (std::is_same_v<T, std::string_view>) {
          return Value(std::in_place_type<std::string>, x);
        } else if constexpr (std::is_same_v<T, MessageRef>) {
          auto box = MessageBox::create(x.descriptor());
          if (!box) return util::Err{box.error()};
          internal::copy_message(box->mut(), x);
          return Value(std::move(*box));
        } else {
          return Value(std::in_place_type<T>, x);
        }
      },
      v);
}

}  // namespace pb
