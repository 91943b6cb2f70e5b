#include "descriptor.h"

#include <string_view>

namespace protoc {
namespace {

// Field numbers of descriptor.proto.
namespace file_proto {
constexpr int kName = 1, kPackage = 2, kDependency = 3, kMessageType = 4, kEnumType = 5,
              kService = 6, kSyntax = 12;
}
namespace message_proto {
constexpr int kName = 1, kField = 2, kNestedType = 3, kEnumType = 4, kOneofDecl = 8;
}
namespace field_proto {
constexpr int kName = 1, kNumber = 3, kLabel = 4, kType = 5, kTypeName = 6, kOneofIndex = 9,
              kJsonName = 10;
constexpr int kLabelOptional = 1, kLabelRepeated = 3;
}  // namespace field_proto
namespace enum_proto {
constexpr int kName = 1, kValue = 2;
constexpr int kValueName = 1, kValueNumber = 2;
}  // namespace enum_proto
namespace service_proto {
constexpr int kName = 1, kMethod = 2;
constexpr int kMethodName = 1, kInputType = 2, kOutputType = 3, kClientStreaming = 5,
              kServerStreaming = 6;
}  // namespace service_proto
constexpr int kOneofName = 1;

// FieldDescriptorProto.Type
int type_code(const Field& f) {
  switch (f.kind) {
    case Field::Message:
      return 11;
    case Field::Enum:
      return 14;
    case Field::Scalar:
      break;
  }
  switch (f.scalar) {
    case ScalarType::Int64:
      return 3;
    case ScalarType::Uint64:
      return 4;
    case ScalarType::Int32:
      return 5;
    case ScalarType::Bool:
      return 8;
    case ScalarType::String:
      return 9;
    case ScalarType::Bytes:
      return 12;
    case ScalarType::Uint32:
      return 13;
  }
  return 0;
}

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(*out) {}

  void varint(uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<uint8_t>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
  }
  void tag(int number, int wire_type) {
    varint(static_cast<uint64_t>(number) << 3 | static_cast<uint64_t>(wire_type));
  }
  // int32 fields take the sign-extended 64-bit varint, as protoc writes them.
  void int32_field(int number, int32_t v) {
    tag(number, 0);
    varint(static_cast<uint64_t>(static_cast<int64_t>(v)));
  }
  void bool_field(int number, bool v) {
    tag(number, 0);
    varint(v ? 1 : 0);
  }
  void string_field(int number, std::string_view s) { bytes_field(number, s.data(), s.size()); }
  void bytes_field(int number, const void* data, size_t size) {
    tag(number, 2);
    varint(size);
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  // Writes a sub-message: the body goes to a scratch buffer first so that its length,
  // which precedes it, is known.
  template <class Body>
  void message_field(int number, Body&& body) {
    std::vector<uint8_t> sub;
    Writer w(&sub);
    body(w);
    bytes_field(number, sub.data(), sub.size());
  }

 private:
  std::vector<uint8_t>& out_;
};

void write_field(Writer& w, const Field& f) {
  using namespace field_proto;
  w.string_field(kName, f.name);
  w.int32_field(kNumber, f.number);
  w.int32_field(kLabel, f.repeated ? kLabelRepeated : kLabelOptional);
  w.int32_field(kType, type_code(f));
  if (f.kind != Field::Scalar) w.string_field(kTypeName, f.type_name);
  if (f.oneof_index >= 0) w.int32_field(kOneofIndex, f.oneof_index);
  w.string_field(kJsonName, f.json_name);
}

void write_enum(Writer& w, const Enum& e) {
  using namespace enum_proto;
  w.string_field(kName, e.name);
  for (const auto& v : e.values) {
    w.message_field(kValue, [&](Writer& vw) {
      vw.string_field(kValueName, v.name);
      vw.int32_field(kValueNumber, v.number);
    });
  }
}

void write_message(Writer& w, const Message& m) {
  using namespace message_proto;
  w.string_field(kName, m.name);
  for (const auto& f : m.fields) {
    w.message_field(kField, [&](Writer& fw) { write_field(fw, f); });
  }
  for (const auto& n : m.nested) {
    w.message_field(kNestedType, [&](Writer& nw) { write_message(nw, *n); });
  }
  for (const auto& e : m.enums) {
    w.message_field(kEnumType, [&](Writer& ew) { write_enum(ew, *e); });
  }
  for (const auto& o : m.oneofs) {
    w.message_field(kOneofDecl, [&](Writer& ow) { ow.string_field(kOneofName, o.name); });
  }
}

void write_service(Writer& w, const Service& s) {
  using namespace service_proto;
  w.string_field(kName, s.name);
  for (const auto& m : s.methods) {
    w.message_field(kMethod, [&](Writer& mw) {
      mw.string_field(kMethodName, m.name);
      mw.string_field(kInputType, m.input_type);
      mw.string_field(kOutputType, m.output_type);
      if (m.client_streaming) mw.bool_field(kClientStreaming, true);
      if (m.server_streaming) mw.bool_field(kServerStreaming, true);
    });
  }
}

}  // namespace

std::vector<uint8_t> serialize_file_descriptor(const File& file) {
  using namespace file_proto;
  std::vector<uint8_t> out;
  Writer w(&out);
  w.string_field(kName, file.name);
  if (!file.package.empty()) w.string_field(kPackage, file.package);
  for (const auto& dep : file.imports) w.string_field(kDependency, dep);
  for (const auto& m : file.messages) {
    w.message_field(kMessageType, [&](Writer& mw) { write_message(mw, *m); });
  }
  for (const auto& e : file.enums) {
    w.message_field(kEnumType, [&](Writer& ew) { write_enum(ew, *e); });
  }
  for (const auto& s : file.services) {
    w.message_field(kService, [&](Writer& sw) { write_service(sw, s); });
  }
  w.string_field(kSyntax, file.syntax);
  return out;
}

}  // namespace protoc
