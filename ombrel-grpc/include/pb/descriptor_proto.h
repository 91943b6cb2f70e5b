// A schema file as its serialized FileDescriptorProto encodes it: the part of descriptor.proto
// that our schema compiler emits. Every field keeps its presence (an `oneof_index` of 0 is
// written) and records outside that part stay as unknown fields, so parsing and serializing
// again gives back the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pb/message.h"

namespace pb {

// FieldDescriptorProto.Type; the protocol uses only a few of them.
enum class FieldType : int32_t {
  Double = 1,
  Float = 2,
  Int64 = 3,
  Uint64 = 4,
  Int32 = 5,
  Fixed64 = 6,
  Fixed32 = 7,
  Bool = 8,
  String = 9,
  Group = 10,
  Message = 11,
  Bytes = 12,
  Uint32 = 13,
  Enum = 14,
  Sfixed32 = 15,
  Sfixed64 = 16,
  Sint32 = 17,
  Sint64 = 18,
};

// FieldDescriptorProto.Label
enum class FieldLabel : int32_t { Optional = 1, Required = 2, Repeated = 3 };

// The members of every descriptor record, as a generated message has them, so that the reader
// and writer handle these records like any sub-message.
#define OMBREL_PB_DESCRIPTOR_RECORD(T)                                         \
  SpecialFields special_fields_;                                               \
  bool is_initialized() const { return true; }                                 \
  uint64_t compute_size() const;                                               \
  uint32_t cached_size() const { return special_fields_.cached_size().get(); } \
  Status write_to_with_cached_sizes(Writer& w) const;                          \
  Status merge_from(Reader& r);                                                \
  bool merge_fields(Reader& r);                                                \
  void write_fields(Writer& w) const;                                          \
  bool operator==(const T&) const = default

struct FieldDescriptorProto {
  std::optional<std::string> name;       // 1
  std::optional<int32_t> number;         // 3
  std::optional<int32_t> label;          // 4, FieldLabel
  std::optional<int32_t> type;           // 5, FieldType
  std::optional<std::string> type_name;  // 6, fully qualified with a leading dot
  std::optional<int32_t> oneof_index;    // 9
  std::optional<std::string> json_name;  // 10
  OMBREL_PB_DESCRIPTOR_RECORD(FieldDescriptorProto);
};

struct OneofDescriptorProto {
  std::optional<std::string> name;  // 1
  OMBREL_PB_DESCRIPTOR_RECORD(OneofDescriptorProto);
};

struct EnumValueDescriptorProto {
  std::optional<std::string> name;  // 1
  std::optional<int32_t> number;    // 2
  OMBREL_PB_DESCRIPTOR_RECORD(EnumValueDescriptorProto);
};

struct EnumDescriptorProto {
  std::optional<std::string> name;              // 1
  std::vector<EnumValueDescriptorProto> value;  // 2
  OMBREL_PB_DESCRIPTOR_RECORD(EnumDescriptorProto);
};

struct DescriptorProto {
  std::optional<std::string> name;               // 1
  std::vector<FieldDescriptorProto> field;       // 2
  std::vector<DescriptorProto> nested_type;      // 3
  std::vector<EnumDescriptorProto> enum_type;    // 4
  std::vector<OneofDescriptorProto> oneof_decl;  // 8
  OMBREL_PB_DESCRIPTOR_RECORD(DescriptorProto);
};

struct MethodDescriptorProto {
  std::optional<std::string> name;         // 1
  std::optional<std::string> input_type;   // 2
  std::optional<std::string> output_type;  // 3
  std::optional<bool> client_streaming;    // 5
  std::optional<bool> server_streaming;    // 6
  OMBREL_PB_DESCRIPTOR_RECORD(MethodDescriptorProto);
};

struct ServiceDescriptorProto {
  std::optional<std::string> name;            // 1
  std::vector<MethodDescriptorProto> method;  // 2
  OMBREL_PB_DESCRIPTOR_RECORD(ServiceDescriptorProto);
};

struct FileDescriptorProto {
  std::optional<std::string> name;              // 1
  std::optional<std::string> package;           // 2
  std::vector<std::string> dependency;          // 3, import order
  std::vector<DescriptorProto> message_type;    // 4
  std::vector<EnumDescriptorProto> enum_type;   // 5
  std::vector<ServiceDescriptorProto> service;  // 6
  std::optional<std::string> syntax;            // 12
  OMBREL_PB_DESCRIPTOR_RECORD(FileDescriptorProto);
};

#undef OMBREL_PB_DESCRIPTOR_RECORD

util::Result<FileDescriptorProto, Error> parse_file_descriptor_proto(
    std::span<const uint8_t> bytes);
// Fields in field-number order, unknown records last.
util::Result<Bytes, Error> serialize_file_descriptor_proto(const FileDescriptorProto& file);

}  // namespace pb
