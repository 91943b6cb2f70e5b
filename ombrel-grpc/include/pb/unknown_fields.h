// Records the reader kept without a schema field for them, grouped by field number, so that a
// message re-encodes what it did not understand.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "pb/bytes.h"

namespace pb {

class Writer;

// The values of one field number, one ordered list per wire kind.
struct UnknownValues {
  std::vector<uint32_t> fixed32;
  std::vector<uint64_t> fixed64;
  std::vector<uint64_t> varints;
  std::vector<Bytes> length_delimited;

  bool operator==(const UnknownValues&) const = default;
};

class UnknownFields {
 public:
  using Map = std::map<uint32_t, UnknownValues>;

  UnknownFields() = default;
  UnknownFields(const UnknownFields& other);
  UnknownFields& operator=(const UnknownFields& other);
  UnknownFields(UnknownFields&&) noexcept = default;
  UnknownFields& operator=(UnknownFields&&) noexcept = default;

  bool empty() const { return !fields_ || fields_->empty(); }
  void clear() { fields_.reset(); }
  // Null when nothing arrived under `field`.
  const UnknownValues* find(uint32_t field) const;
  UnknownValues& mut(uint32_t field);

  void add_varint(uint32_t field, uint64_t v) { mut(field).varints.push_back(v); }
  void add_fixed32(uint32_t field, uint32_t v) { mut(field).fixed32.push_back(v); }
  void add_fixed64(uint32_t field, uint64_t v) { mut(field).fixed64.push_back(v); }
  void add_length_delimited(uint32_t field, std::span<const uint8_t> v) {
    Bytes& b = mut(field).length_delimited.emplace_back(v.size());
    if (!v.empty()) std::memcpy(b.data(), v.data(), v.size());
  }

  // In ascending field number; empty when nothing is stored.
  const Map& fields() const;

  size_t compute_size() const;
  void write(Writer& w) const;

  bool operator==(const UnknownFields& other) const;

 private:
  std::unique_ptr<Map> fields_;  // allocated on the first unknown record
};

}  // namespace pb
