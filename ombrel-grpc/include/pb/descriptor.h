// Schema descriptors: the files, messages, fields, oneofs, enumerations and services of the
// schemas, built from their parsed FileDescriptorProto with type names resolved to the
// descriptors they name, and the messages' reflection data attached.
//
// A descriptor is immutable once built and lives as long as its FileDescriptor; the generated
// files keep theirs for the life of the process. Look-ups of names or numbers that the schema
// does not have return null.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pb/descriptor_fwd.h"
#include "pb/descriptor_proto.h"
#include "pb/reflection_data.h"
#include "util/result.h"

namespace pb {

namespace internal {
class DescriptorBuilder;

// Descriptors are referred to by address: they are neither copied nor moved.
struct Pinned {
  Pinned() = default;
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
};
}  // namespace internal

class FieldDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }
  std::string_view full_name() const { return full_name_; }  // "ombrel.GenopArg.buf"
  int32_t number() const { return number_; }
  FieldLabel label() const { return label_; }
  bool is_repeated() const { return label_ == FieldLabel::Repeated; }
  FieldType type() const { return type_; }
  std::string_view type_name() const {
    return type_name_;
  }  // ".ombrel.GenopArg"; empty for scalars
  std::optional<int32_t> oneof_index() const { return proto_->oneof_index; }
  std::string_view json_name() const { return json_name_; }
  int index() const { return index_; }  // in containing_type().fields()

  const MessageDescriptor& containing_type() const { return *containing_type_; }
  const OneofDescriptor* containing_oneof() const { return oneof_; }
  const MessageDescriptor* message_type() const { return message_type_; }  // message fields only
  const EnumDescriptor* enum_type() const { return enum_type_; }           // enum fields only
  const FieldAccessor* accessor() const { return accessor_; }  // null without reflection data
  const FieldDescriptorProto& proto() const { return *proto_; }

 private:
  const FieldDescriptorProto* proto_ = nullptr;
  std::string_view name_, type_name_, json_name_;
  std::string full_name_;
  int32_t number_ = 0;
  FieldLabel label_ = FieldLabel::Optional;
  FieldType type_ = FieldType::Int32;
  int index_ = 0;
  const MessageDescriptor* containing_type_ = nullptr;
  const OneofDescriptor* oneof_ = nullptr;
  const MessageDescriptor* message_type_ = nullptr;
  const EnumDescriptor* enum_type_ = nullptr;
  const FieldAccessor* accessor_ = nullptr;
};

class OneofDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }
  std::string_view full_name() const { return full_name_; }
  int index() const { return index_; }
  const MessageDescriptor& containing_type() const { return *containing_type_; }
  // Members in declaration order.
  std::span<const FieldDescriptor* const> fields() const { return fields_; }
  const OneofAccessor* accessor() const { return accessor_; }
  const OneofDescriptorProto& proto() const { return *proto_; }

 private:
  const OneofDescriptorProto* proto_ = nullptr;
  std::string_view name_;
  std::string full_name_;
  int index_ = 0;
  const MessageDescriptor* containing_type_ = nullptr;
  std::vector<const FieldDescriptor*> fields_;
  const OneofAccessor* accessor_ = nullptr;
};

class MessageDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }                    // "Sample"
  std::string_view full_name() const { return full_name_; }          // "ombrel.ProfRegion.Sample"
  std::string_view relative_name() const { return relative_name_; }  // "ProfRegion.Sample"
  const FileDescriptor& file() const { return *file_; }
  const MessageDescriptor* containing_type() const { return containing_type_; }
  int index() const { return index_; }  // in file().all_messages()

  std::span<const FieldDescriptor> fields() const { return fields_; }
  const FieldDescriptor* field_by_name(std::string_view name) const;
  const FieldDescriptor* field_by_number(int32_t number) const;
  std::span<const OneofDescriptor> oneofs() const { return oneofs_; }
  const OneofDescriptor* oneof_by_name(std::string_view name) const;
  std::span<const MessageDescriptor* const> nested_types() const { return nested_; }
  const MessageDescriptor* nested_type_by_name(std::string_view name) const;
  std::span<const EnumDescriptor* const> enum_types() const { return enums_; }

  const GeneratedMessageDescriptorData* reflection_data() const { return data_; }
  const DescriptorProto& proto() const { return *proto_; }

 private:
  const DescriptorProto* proto_ = nullptr;
  std::string_view name_;
  std::string full_name_, relative_name_;
  const FileDescriptor* file_ = nullptr;
  const MessageDescriptor* containing_type_ = nullptr;
  int index_ = 0;
  std::vector<FieldDescriptor> fields_;
  std::vector<OneofDescriptor> oneofs_;
  std::vector<const MessageDescriptor*> nested_;
  std::vector<const EnumDescriptor*> enums_;
  const GeneratedMessageDescriptorData* data_ = nullptr;
};

class EnumValueDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }
  // Values are scoped like their enumeration's siblings: "ombrel.INT4".
  std::string_view full_name() const { return full_name_; }
  int32_t number() const { return number_; }
  int index() const { return index_; }  // declaration position
  const EnumDescriptor& type() const { return *type_; }
  const EnumValueDescriptorProto& proto() const { return *proto_; }

 private:
  const EnumValueDescriptorProto* proto_ = nullptr;
  std::string_view name_;
  std::string full_name_;
  int32_t number_ = 0;
  int index_ = 0;
  const EnumDescriptor* type_ = nullptr;
};

class EnumDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }
  std::string_view full_name() const { return full_name_; }
  std::string_view relative_name() const { return relative_name_; }
  const FileDescriptor& file() const { return *file_; }
  const MessageDescriptor* containing_type() const { return containing_type_; }
  std::span<const EnumValueDescriptor> values() const { return values_; }
  const EnumValueDescriptor* value_by_name(std::string_view name) const;
  // The first value declared with that number.
  const EnumValueDescriptor* value_by_number(int32_t number) const;
  const EnumDescriptorProto& proto() const { return *proto_; }

 private:
  const EnumDescriptorProto* proto_ = nullptr;
  std::string_view name_;
  std::string full_name_, relative_name_;
  const FileDescriptor* file_ = nullptr;
  const MessageDescriptor* containing_type_ = nullptr;
  std::vector<EnumValueDescriptor> values_;
};

class MethodDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }
  std::string_view full_name() const { return full_name_; }
  const ServiceDescriptor& service() const { return *service_; }
  const MessageDescriptor& input_type() const { return *input_; }
  const MessageDescriptor& output_type() const { return *output_; }
  bool client_streaming() const { return proto_->client_streaming.value_or(false); }
  bool server_streaming() const { return proto_->server_streaming.value_or(false); }
  const MethodDescriptorProto& proto() const { return *proto_; }

 private:
  const MethodDescriptorProto* proto_ = nullptr;
  std::string_view name_;
  std::string full_name_;
  const ServiceDescriptor* service_ = nullptr;
  const MessageDescriptor* input_ = nullptr;
  const MessageDescriptor* output_ = nullptr;
};

class ServiceDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  std::string_view name() const { return name_; }
  std::string_view full_name() const { return full_name_; }
  const FileDescriptor& file() const { return *file_; }
  std::span<const MethodDescriptor> methods() const { return methods_; }
  const MethodDescriptor* method_by_name(std::string_view name) const;
  const ServiceDescriptorProto& proto() const { return *proto_; }

 private:
  const ServiceDescriptorProto* proto_ = nullptr;
  std::string_view name_;
  std::string full_name_;
  const FileDescriptor* file_ = nullptr;
  std::vector<MethodDescriptor> methods_;
};

class FileDescriptor : internal::Pinned {
  friend class internal::DescriptorBuilder;

 public:
  // "proto" and every dependency must outlive the result. The reflection data is either empty
  // or covers every message (top-level in declaration order, then the nested ones of each in
  // turn, depth first) and every enumeration in the same order; the error says what did not
  // match.
  static util::Result<std::unique_ptr<const FileDescriptor>, std::string> build(
      const FileDescriptorProto& proto, std::span<const FileDescriptor* const> dependencies,
      std::span<const GeneratedMessageDescriptorData> messages = {},
      std::span<const GeneratedEnumDescriptorData> enums = {});

  std::string_view name() const { return name_; }
  std::string_view package() const { return package_; }
  std::string_view syntax() const { return syntax_; }
  // The imported files in import order.
  std::span<const FileDescriptor* const> dependencies() const { return deps_; }

  std::span<const MessageDescriptor> messages() const {  // top level
    return std::span<const MessageDescriptor>(messages_).first(top_level_messages_);
  }
  std::span<const MessageDescriptor> all_messages() const { return messages_; }
  std::span<const EnumDescriptor> enums() const {  // top level
    return std::span<const EnumDescriptor>(enums_).first(top_level_enums_);
  }
  std::span<const EnumDescriptor> all_enums() const { return enums_; }
  std::span<const ServiceDescriptor> services() const { return services_; }

  // By package-relative name: "ProfRegion.Sample".
  const MessageDescriptor* message_by_name(std::string_view name) const;
  const EnumDescriptor* enum_by_name(std::string_view name) const;
  const ServiceDescriptor* service_by_name(std::string_view name) const;
  // By fully qualified name, with or without the leading dot, here or in the dependencies.
  const MessageDescriptor* find_message(std::string_view full_name) const;
  const EnumDescriptor* find_enum(std::string_view full_name) const;

  const FileDescriptorProto& proto() const { return *proto_; }

 private:
  const FileDescriptorProto* proto_ = nullptr;
  std::string_view name_, package_, syntax_;
  std::vector<const FileDescriptor*> deps_;
  std::vector<MessageDescriptor> messages_;
  size_t top_level_messages_ = 0;
  std::vector<EnumDescriptor> enums_;
  size_t top_level_enums_ = 0;
  std::vector<ServiceDescriptor> services_;
};

// The descriptor of one value of a generated enumeration, taken from the enumeration's
// descriptor by the value's position; null for a number that the enumeration does not name.
template <class E>
requires std::is_enum_v<E>
const EnumValueDescriptor* descriptor(E value) {
  return enum_descriptor<E>().value_by_number(static_cast<int32_t>(value));
}

// How many FileDescriptorProtos and FileDescriptors the generated files have built so far in
// this process (each at most once).
struct GeneratedDescriptorCounts {
  int protos_parsed = 0;
  int files_built = 0;
};
GeneratedDescriptorCounts generated_descriptor_counts();

}  // namespace pb
