// What a generated header needs to declare its descriptor accessors, without the descriptor
// model itself, so that code that only encodes and decodes compiles nothing more.
#pragma once

namespace pb {

struct FileDescriptorProto;
class FileDescriptor;
class MessageDescriptor;
class FieldDescriptor;
class OneofDescriptor;
class EnumDescriptor;
class EnumValueDescriptor;
class ServiceDescriptor;
class MethodDescriptor;

// Specialised by the generated code for every enumeration.
template <class E>
struct EnumReflection;

// The descriptor of the enumeration E, looked up in its file's descriptor on first use.
template <class E>
const EnumDescriptor& enum_descriptor() {
  return EnumReflection<E>::enum_descriptor();
}

}  // namespace pb
