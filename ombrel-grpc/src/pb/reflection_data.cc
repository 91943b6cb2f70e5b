// The descriptor entry points of generated code. Each generated file keeps what these return in
// a function-local static, so each is built once, on first use, also under concurrent first use.
#include "pb/reflection_data.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "pb/descriptor.h"

namespace pb {
namespace {

// Both are plain tallies that publish no other data, so relaxed ordering is enough.
std::atomic<int> protos_parsed{0};
std::atomic<int> files_built{0};

// The functions below return references and have no way to report an error, so a bad schema ends
// the process. The flush comes first because abort() need not write out buffered streams.
[[noreturn]] void schema_fault(const std::string& what) {
  std::fprintf(stderr, "ombrel pb: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// Nothing is cached here: a second call would parse again and allocate another copy, so the caller
// has to keep the reference.
const FileDescriptorProto& parse_generated_file_descriptor_proto(std::span<const uint8_t> bytes) {
  auto parsed = parse_file_descriptor_proto(bytes);
  if (!parsed) {
    schema_fault("the serialized schema carried by the library does not parse: " +
                 parsed.error().text());
  }
  protos_parsed.fetch_add(1, std::memory_order_relaxed);
  // Kept for the life of the process, like the default instances.
  return *new FileDescriptorProto(std::move(parsed).value());
}

const FileDescriptor& build_generated_file_descriptor(
    const FileDescriptorProto& proto, std::span<const FileDescriptor* const> dependencies,
    std::span<const GeneratedMessageDescriptorData> messages,
    std::span<const GeneratedEnumDescriptorData> enums) {
  auto built = FileDescriptor::build(proto, dependencies, messages, enums);
  if (!built) schema_fault("the schema descriptor cannot be built: " + built.error());
  files_built.fetch_add(1, std::memory_order_relaxed);
  // release() gives up ownership, so the descriptor is not destroyed and references to it stay
  // valid until the process ends.
  return *std::move(built).value().release();
}

const MessageDescriptor& generated_message_descriptor(const FileDescriptor& file,
                                                      std::string_view name) {
  // A lookup returns null for an unknown name; stopping here lets callers hold a plain reference.
  // The oneof and enum lookups work the same way.
  const MessageDescriptor* m = file.message_by_name(name);
  if (!m) schema_fault(std::string(file.name()) + " has no message " + std::string(name));
  return *m;
}

const OneofDescriptor& generated_oneof_descriptor(const MessageDescriptor& message,
                                                  std::string_view name) {
  const OneofDescriptor* o = message.oneof_by_name(name);
  if (!o) schema_fault(std::string(message.full_name()) + " has no oneof " + std::string(name));
  return *o;
}

const EnumDescriptor& generated_enum_descriptor(const FileDescriptor& file, std::string_view name) {
  const EnumDescriptor* e = file.enum_by_name(name);
  if (!e) schema_fault(std::string(file.name()) + " has no enumeration " + std::string(name));
  return *e;
}

// The two loads are independent, so a call made during start-up may count a parsed schema whose
// file is not yet built.
GeneratedDescriptorCounts generated_descriptor_counts() {
  return {protos_parsed.load(std::memory_order_relaxed),
          files_built.load(std::memory_order_relaxed)};
}

}  // namespace pb
