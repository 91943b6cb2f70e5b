/*
 * Decodes and encodes protobuf descriptor records by hand, with three matching methods per record.
 * merge_fields loops over tags until the reader is at its end, handing known ones to read_opt,
 * read_string or read_message and the rest to read_unknown. Encoding takes two passes:
 * compute_size measures the tree and caches the size of each record in it, then write_fields uses
 * the cached sizes of nested records as their length prefixes. So compute_size must run first,
 * with no change to the record in between. A field's number and kind must agree across the three
 * methods, or the lengths written no longer match the bytes.
 */
#include "pb/descriptor_proto.h"

namespace pb {
namespace {

// Builds whole tags, field number and wire type together, as constants so they can be case labels.
// A known number with another wire type therefore matches no case: ld(1) is 1 << 3 | 2 = 10, while
// field 1 sent as a varint has tag 8 and goes to default.
constexpr uint32_t ld(uint32_t field) { return make_tag(field, WireType::LengthDelimited); }
constexpr uint32_t vi(uint32_t field) { return make_tag(field, WireType::Varint); }

// emplace() drops an earlier value, so the last occurrence of a field wins. It also runs before
// the read, so a failed read leaves an empty string present rather than no value.
bool read_opt(Reader& r, std::optional<std::string>& out) { return r.read_string(out.emplace()); }
// Reads into a local first, so a failed read leaves the earlier value, or its absence, as it was.
bool read_opt(Reader& r, std::optional<int32_t>& out) {
  int32_t v;
  if (!r.read_int32(v)) return false;
  out = v;
  return true;
}
bool read_opt(Reader& r, std::optional<bool>& out) {
  bool v;
  if (!r.read_bool(v)) return false;
  out = v;
  return true;
}

// Presence decides, not content: an absent string takes 0 bytes, an empty one still takes its tag
// and a zero length. "abc" in field 1 takes 1 + 1 + 3 = 5 bytes.
size_t size_of(uint32_t field, const std::optional<std::string>& s) {
  return s ? tag_size(field) + length_delimited_size(s->size()) : 0;
}
size_t size_of(uint32_t field, const std::optional<int32_t>& v) {
  return v ? tag_size(field) + varint_size_i32(*v) : 0;
}
// One byte is enough because put writes a bool as 0 or 1. A present false is still counted and
// written, which keeps it distinct from an absent one.
size_t size_of(uint32_t field, const std::optional<bool>& v) { return v ? tag_size(field) + 1 : 0; }
// The tag is repeated for each element, so empty strings keep their place in the list and an empty
// list adds nothing.
size_t size_of(uint32_t field, const std::vector<std::string>& list) {
  size_t n = 0;
  for (const auto& s : list) n += tag_size(field) + length_delimited_size(s.size());
  return n;
}
template <class M>
size_t size_of(uint32_t field, const std::vector<M>& list) {
  size_t n = 0;
  for (const auto& m : list) {
    // Needed for more than the number: this call also stores the size inside m, where put reads it
    // back. A record of 5 bytes in field 2 adds 1 + 1 + 5 = 7 here.
    uint64_t s = m.compute_size();
    n += tag_size(field) + varint_size(s) + s;
  }
  return n;
}

// The put overloads must emit exactly the bytes their size_of counterparts count, including
// writing nothing for an absent value.
void put(Writer& w, uint32_t field, const std::optional<std::string>& s) {
  if (!s) return;
  w.write_tag(field, WireType::LengthDelimited);
  w.write_length_delimited(s->data(), s->size());
}
void put(Writer& w, uint32_t field, const std::optional<int32_t>& v) {
  if (!v) return;
  w.write_tag(field, WireType::Varint);
  w.write_int32(*v);
}
void put(Writer& w, uint32_t field, const std::optional<bool>& v) {
  if (!v) return;
  w.write_tag(field, WireType::Varint);
  w.write_varint(*v ? 1 : 0);
}
void put(Writer& w, uint32_t field, const std::vector<std::string>& list) {
  for (const auto& s : list) {
    w.write_tag(field, WireType::LengthDelimited);
    w.write_length_delimited(s.data(), s.size());
  }
}
template <class M>
void put(Writer& w, uint32_t field, const std::vector<M>& list) {
  for (const auto& m : list) {
    w.write_tag(field, WireType::LengthDelimited);
    // Uses the size left by the last compute_size instead of measuring again, which would repeat
    // the work at each nesting level. If m changed since then, this prefix disagrees with what
    // write_fields emits next.
    w.write_varint(m.cached_size());
    m.write_fields(w);
  }
}

// Last step of each compute_size: adds the unknown fields, which write_fields also emits, and
// caches the total. The cache is updated although m is const. It holds 32 bits, while the returned
// total keeps all 64, the width check_encoded_size takes.
template <class M>
uint64_t finish_size(const M& m, uint64_t size) {
  size += m.special_fields_.unknown_fields().compute_size();
  m.special_fields_.cached_size().set(static_cast<uint32_t>(size));
  return size;
}

}  // namespace

// Defines the two entry points that are alike for all records. Writing is not checked call by
// call; the Writer remembers a failure and its status is read once at the end. merge_from adds to
// what the record already holds: single values are replaced, lists grow, and fields read before an
// error stay.
#define OMBREL_PB_RECORD_COMMON(T)                        \
  Status T::write_to_with_cached_sizes(Writer& w) const { \
    write_fields(w);                                      \
    return w.status();                                    \
  }                                                       \
  Status T::merge_from(Reader& r) {                       \
    if (!merge_fields(r)) return r.status();              \
    return {};                                            \
  }

// FieldDescriptorProto

bool FieldDescriptorProto::merge_fields(Reader& r) {
  // Input may end only between fields; an end inside one is an error raised by the reader.
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case vi(3):
        ok = read_opt(r, number);
        break;
      case vi(4):
        ok = read_opt(r, label);
        break;
      case vi(5):
        ok = read_opt(r, type);
        break;
      case ld(6):
        ok = read_opt(r, type_name);
        break;
      case vi(9):
        // An index of 0 is a real value, the first entry of the enclosing message's oneof_decl, so
        // only the optional's presence tells whether the field belongs to a oneof.
        ok = read_opt(r, oneof_index);
        break;
      case ld(10):
        ok = read_opt(r, json_name);
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    // This test cannot be left to the loop condition: Reader::fail moves to the end of the input,
    // so the loop would simply stop and report success.
    if (!ok) return false;
  }
  return true;
}

uint64_t FieldDescriptorProto::compute_size() const {
  // With name "id", number 1 and nothing else set, this gives (1 + 1 + 2) + (1 + 1) = 6.
  return finish_size(*this, size_of(1, name) + size_of(3, number) + size_of(4, label) +
                                size_of(5, type) + size_of(6, type_name) + size_of(9, oneof_index) +
                                size_of(10, json_name));
}

void FieldDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 3, number);
  put(w, 4, label);
  put(w, 5, type);
  put(w, 6, type_name);
  put(w, 9, oneof_index);
  put(w, 10, json_name);
  // Unknown fields come after the modelled ones wherever they stood in the input, so re-encoding
  // can change the order of the bytes.
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(FieldDescriptorProto)

// OneofDescriptorProto

bool OneofDescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

// A record with no name and no unknown fields has size 0. As a list element it is still written,
// as a tag and a zero length, so the element count survives.
uint64_t OneofDescriptorProto::compute_size() const { return finish_size(*this, size_of(1, name)); }

void OneofDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(OneofDescriptorProto)

// EnumValueDescriptorProto

bool EnumValueDescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case vi(2):
        // A negative number arrives as a ten-byte varint, which read_int32 accepts.
        ok = read_opt(r, number);
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

uint64_t EnumValueDescriptorProto::compute_size() const {
  return finish_size(*this, size_of(1, name) + size_of(2, number));
}

void EnumValueDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 2, number);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(EnumValueDescriptorProto)

// EnumDescriptorProto

bool EnumDescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case ld(2):
        // Each occurrence of the tag appends one element, in input order. The element is added
        // before it is read, so after a failure the list ends with a partly filled one.
        ok = r.read_message(value.emplace_back());
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

uint64_t EnumDescriptorProto::compute_size() const {
  // size_of on the list calls compute_size on each value, so the caches below this record are
  // filled before its own.
  return finish_size(*this, size_of(1, name) + size_of(2, value));
}

void EnumDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 2, value);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(EnumDescriptorProto)

// DescriptorProto

bool DescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case ld(2):
        ok = r.read_message(field.emplace_back());
        break;
      case ld(3):
        // Nested types are DescriptorProto records themselves, so reading one comes back into this
        // method a level deeper.
        ok = r.read_message(nested_type.emplace_back());
        break;
      case ld(4):
        ok = r.read_message(enum_type.emplace_back());
        break;
      case ld(8):
        // Order matters here, since the fields' oneof_index values refer to positions in this
        // list.
        ok = r.read_message(oneof_decl.emplace_back());
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

uint64_t DescriptorProto::compute_size() const {
  // Recursion through nested_type measures the innermost records first, so one call on the
  // outermost record fills the caches of the whole tree.
  return finish_size(*this, size_of(1, name) + size_of(2, field) + size_of(3, nested_type) +
                                size_of(4, enum_type) + size_of(8, oneof_decl));
}

void DescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 2, field);
  put(w, 3, nested_type);
  put(w, 4, enum_type);
  put(w, 8, oneof_decl);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(DescriptorProto)

// MethodDescriptorProto

bool MethodDescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case ld(2):
        ok = read_opt(r, input_type);
        break;
      case ld(3):
        ok = read_opt(r, output_type);
        break;
      case vi(5):
        // Any nonzero varint reads as true, and true is written back as 1, so an input value of 2
        // does not come back unchanged.
        ok = read_opt(r, client_streaming);
        break;
      case vi(6):
        ok = read_opt(r, server_streaming);
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

uint64_t MethodDescriptorProto::compute_size() const {
  return finish_size(*this, size_of(1, name) + size_of(2, input_type) + size_of(3, output_type) +
                                size_of(5, client_streaming) + size_of(6, server_streaming));
}

void MethodDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 2, input_type);
  put(w, 3, output_type);
  put(w, 5, client_streaming);
  put(w, 6, server_streaming);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(MethodDescriptorProto)

// ServiceDescriptorProto

bool ServiceDescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case ld(2):
        // Methods are appended, so merging a second input into the same service adds its methods
        // after those already there, without looking for equal names.
        ok = r.read_message(method.emplace_back());
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

uint64_t ServiceDescriptorProto::compute_size() const {
  return finish_size(*this, size_of(1, name) + size_of(2, method));
}

void ServiceDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 2, method);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(ServiceDescriptorProto)

// FileDescriptorProto

bool FileDescriptorProto::merge_fields(Reader& r) {
  while (!r.at_end()) {
    uint32_t tag;
    if (!r.read_tag(tag)) return false;
    bool ok;
    switch (tag) {
      case ld(1):
        ok = read_opt(r, name);
        break;
      case ld(2):
        ok = read_opt(r, package);
        break;
      case ld(3):
        // Read straight into the new element, as the list holds plain strings. Invalid UTF-8 fails
        // the read and leaves an empty last element.
        ok = r.read_string(dependency.emplace_back());
        break;
      case ld(4):
        ok = r.read_message(message_type.emplace_back());
        break;
      case ld(5):
        ok = r.read_message(enum_type.emplace_back());
        break;
      case ld(6):
        ok = r.read_message(service.emplace_back());
        break;
      // The tag is 12 << 3 | 2 = 98. Field numbers 7 to 11 have no case here and end up in
      // default.
      case ld(12):
        ok = read_opt(r, syntax);
        break;
      default:  // not a field we model, or another wire type: kept
        ok = r.read_unknown(tag, special_fields_.mut_unknown_fields());
    }
    if (!ok) return false;
  }
  return true;
}

uint64_t FileDescriptorProto::compute_size() const {
  // Every list here except dependency holds records, so this sum also caches the sizes of all
  // messages, enums and services in the file.
  return finish_size(*this, size_of(1, name) + size_of(2, package) + size_of(3, dependency) +
                                size_of(4, message_type) + size_of(5, enum_type) +
                                size_of(6, service) + size_of(12, syntax));
}

void FileDescriptorProto::write_fields(Writer& w) const {
  put(w, 1, name);
  put(w, 2, package);
  put(w, 3, dependency);
  put(w, 4, message_type);
  put(w, 5, enum_type);
  put(w, 6, service);
  put(w, 12, syntax);
  special_fields_.unknown_fields().write(w);
}

OMBREL_PB_RECORD_COMMON(FileDescriptorProto)

#undef OMBREL_PB_RECORD_COMMON

util::Result<FileDescriptorProto, Error> parse_file_descriptor_proto(
    std::span<const uint8_t> bytes) {
  return decode<FileDescriptorProto>(bytes);
}

// The file is const, yet measuring it rewrites the cached sizes in it and in its nested records.
util::Result<Bytes, Error> serialize_file_descriptor_proto(const FileDescriptorProto& file) {
  return encode(file);
}

}  // namespace pb
