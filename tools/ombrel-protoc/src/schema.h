// The resolved schema model: what the parser produces and every emitter consumes.
// Objects are owned through unique_ptr (or live in vectors that never change after
// parsing), so the raw pointers between them stay valid for the life of the Schema.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace protoc {

struct Message;
struct Enum;
struct File;

// Every object's `loc` is the position of its name in the file, unless noted.
struct Location {
  std::string file;  // file name as imported, e.g. "async/agent.proto"
  int line = 0;      // 1-based
  int column = 0;    // 1-based
};

enum class ScalarType { Uint32, Int32, Int64, Uint64, Bool, Bytes, String };

struct Field {
  enum Kind { Scalar, Enum, Message };

  std::string name;
  int number = 0;
  bool repeated = false;
  Kind kind = Scalar;
  ScalarType scalar = ScalarType::Uint32;    // meaningful when kind == Scalar
  std::string type_name;                     // fully qualified with leading dot, enum/message only
  const protoc::Message* message = nullptr;  // kind == Message
  const protoc::Enum* enum_type = nullptr;   // kind == Enum
  int oneof_index = -1;                      // index into Message::oneofs, -1 outside a oneof
  std::string json_name;                     // lowerCamelCase, as protoc derives it
  Location loc;                              // the field's name
  Location type_loc;                         // the field's type
};

struct Oneof {
  std::string name;
  std::vector<int> fields;  // indices into Message::fields, declaration order
  Location loc;
};

struct EnumValue {
  std::string name;
  int number = 0;
  Location loc;
};

struct Enum {
  std::string name;                 // "DataType"
  std::string full_name;            // "ombrel.Outer.DataType" (no leading dot)
  std::vector<EnumValue> values;    // declaration order
  const Message* parent = nullptr;  // enclosing message, null at file level
  const File* file = nullptr;
  Location loc;
};

struct Message {
  std::string name;                              // "Sample"
  std::string full_name;                         // "ombrel.ProfRegion.Sample" (no leading dot)
  std::vector<Field> fields;                     // declaration order (oneof members in place)
  std::vector<Oneof> oneofs;                     // declaration order
  std::vector<std::unique_ptr<Message>> nested;  // declaration order
  std::vector<std::unique_ptr<Enum>> enums;      // declaration order
  const Message* parent = nullptr;               // enclosing message, null at file level
  const File* file = nullptr;
  Location loc;
};

struct Method {
  std::string name;
  std::string input_type;   // fully qualified with leading dot
  std::string output_type;  // fully qualified with leading dot
  bool client_streaming = false;
  bool server_streaming = false;
  const Message* input = nullptr;
  const Message* output = nullptr;
  Location loc;  // the method's name
  Location input_loc;
  Location output_loc;
};

struct Service {
  std::string name;
  std::string full_name;        // "ombrel.OmbrelAgent"
  std::vector<Method> methods;  // declaration order
  Location loc;
};

struct File {
  std::string name;                                // as imported, e.g. "async/agent.proto"
  std::string package;                             // "ombrel"; empty when the file declares none
  std::string syntax;                              // "proto3"
  std::vector<std::string> imports;                // import order, as written
  std::vector<const File*> deps;                   // parallel to imports
  std::vector<std::unique_ptr<Message>> messages;  // top level, declaration order
  std::vector<std::unique_ptr<Enum>> enums;        // top level, declaration order
  std::vector<Service> services;                   // declaration order
};

// Every file loaded for one compiler run, imports included. Files are owned here and
// referenced by pointer from File::deps.
struct Schema {
  std::vector<std::unique_ptr<File>> files;  // dependencies before the files that import them

  const File* find(const std::string& name) const {
    for (const auto& f : files) {
      if (f->name == name) return f.get();
    }
    return nullptr;
  }
};

}  // namespace protoc
