/*
 * Keeps unrecognised field values by field number and can size, write and compare them. The map is
 * created by the first mut(), so an unused object holds just a null pointer, which the other
 * methods treat as empty. compute_size() and write() must stay in step, value for value, or the
 * computed size would not match the bytes written.
 */
#include "pb/unknown_fields.h"

#include "pb/wire.h"
#include "pb/writer.h"

namespace pb {

// The copy is deep, and an empty source yields a null map.
UnknownFields::UnknownFields(const UnknownFields& other)
    : fields_(other.empty() ? nullptr : std::make_unique<Map>(*other.fields_)) {}

UnknownFields& UnknownFields::operator=(const UnknownFields& other) {
  if (this != &other) fields_ = other.empty() ? nullptr : std::make_unique<Map>(*other.fields_);
  return *this;
}

const UnknownValues* UnknownFields::find(uint32_t field) const {
  if (!fields_) return nullptr;
  auto it = fields_->find(field);
  return it == fields_->end() ? nullptr : &it->second;
}

UnknownValues& UnknownFields::mut(uint32_t field) {
  if (!fields_) fields_ = std::make_unique<Map>();
  // operator[] adds an entry when the field has none, so use find() merely to look.
  return (*fields_)[field];
}

const UnknownFields::Map& UnknownFields::fields() const {
  static const Map kEmpty;
  return fields_ ? *fields_ : kEmpty;
}

size_t UnknownFields::compute_size() const {
  if (!fields_) return 0;
  size_t size = 0;
  for (const auto& [field, v] : *fields_) {
    size_t tag = tag_size(field);
    // Two fixed32 values of field 1 come to 2 * (1 + 4) = 10 bytes.
    size += v.fixed32.size() * (tag + 4) + v.fixed64.size() * (tag + 8);
    for (uint64_t x : v.varints) size += tag + varint_size(x);
    for (const auto& b : v.length_delimited) size += tag + length_delimited_size(b.size());
  }
  return size;
}

void UnknownFields::write(Writer& w) const {
  if (!fields_) return;
  for (const auto& [field, v] : *fields_) {
    for (uint32_t x : v.fixed32) {
      w.write_tag(field, WireType::Fixed32);
      w.write_fixed32(x);
    }
    for (uint64_t x : v.fixed64) {
      w.write_tag(field, WireType::Fixed64);
      w.write_fixed64(x);
    }
    for (uint64_t x : v.varints) {
      w.write_tag(field, WireType::Varint);
      w.write_varint(x);
    }
    for (const auto& b : v.length_delimited) {
      w.write_tag(field, WireType::LengthDelimited);
      w.write_length_delimited(b.data(), b.size());
    }
  }
}

bool UnknownFields::operator==(const UnknownFields& other) const {
  // A null map and an allocated one without entries must compare equal; past this line both
  // pointers are set.
  if (empty() || other.empty()) return empty() == other.empty();
  return *fields_ == *other.fields_;
}

}  // namespace pb
