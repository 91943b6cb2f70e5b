// The generated schema modules, as a table for the descriptor tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pb/descriptor.h"
#include "protocols/async/agent.pb.h"
#include "protocols/error.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/image.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/sync/agent.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/ttrpc.pb.h"

namespace descriptor_test {

// Puts the schema modules into rows of a file name, three accessor functions and the expected
// imports, so that tests can loop over the modules without naming each one. agent_schema_modules()
// builds its rows once and returns a reference to them; all_schema_modules() copies those rows and
// adds the ttrpc envelope.
struct SchemaModule {
  std::string_view file_name;
  std::span<const uint8_t> (*bytes)();
  const pb::FileDescriptorProto& (*proto)();
  const pb::FileDescriptor& (*file)();
  std::vector<std::string_view> imports;
};

// Expands to three initializers in the order of the members bytes, proto and file. The function
// types differ, so a wrong order does not compile.
#define OMBREL_SCHEMA_MODULE(ns) \
  &ns::file_descriptor_bytes, &ns::file_descriptor_proto, &ns::file_descriptor

inline const std::vector<SchemaModule>& agent_schema_modules() {
  // The order matters, because the tests compare imports by position. error.proto is missing here
  // since the agent files reach it only through other files.
  static const std::vector<std::string_view> kAgentImports = {
      "session.proto", "resources.proto", "image.proto",    "tensorflow.proto",
      "torch.proto",   "genop.proto",     "profiling.proto"};
  static const std::vector<SchemaModule> kModules = {
      {"session.proto", OMBREL_SCHEMA_MODULE(protocols::session), {}},
      {"resources.proto", OMBREL_SCHEMA_MODULE(protocols::resources), {}},
      {"image.proto", OMBREL_SCHEMA_MODULE(protocols::image), {}},
      {"error.proto", OMBREL_SCHEMA_MODULE(protocols::error), {}},
      {"genop.proto", OMBREL_SCHEMA_MODULE(protocols::genop), {"error.proto"}},
      {"tensorflow.proto", OMBREL_SCHEMA_MODULE(protocols::tensorflow), {"error.proto"}},
      {"torch.proto", OMBREL_SCHEMA_MODULE(protocols::torch), {"error.proto"}},
      {"profiling.proto", OMBREL_SCHEMA_MODULE(protocols::profiling), {"error.proto"}},
      {"async/agent.proto", OMBREL_SCHEMA_MODULE(protocols::asynchronous::agent), kAgentImports},
      {"sync/agent.proto", OMBREL_SCHEMA_MODULE(protocols::sync::agent), kAgentImports},
  };
  // The reference stays valid for the rest of the program, as the table is a function-local
  // static.
  return kModules;
}

// The ten agent files and the ttrpc envelope.
inline std::vector<SchemaModule> all_schema_modules() {
  // A copy, so that adding the envelope leaves the shared table at its ten rows.
  std::vector<SchemaModule> all = agent_schema_modules();
  all.push_back({"ttrpc.proto", OMBREL_SCHEMA_MODULE(ttrpc), {}});
  return all;
}

#undef OMBREL_SCHEMA_MODULE

}  // namespace descriptor_test
