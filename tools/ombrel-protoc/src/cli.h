// Command line of ombrel-protoc:
//   ombrel-protoc --proto_path=DIR [--cpp_out=DIR] [--namespace=ns::path]
//                 [--include_prefix=P] [--descriptor_out=FILE] [--random_out=DIR]
//                 file.proto...
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace protoc {

struct CliOptions {
  std::string proto_path;
  std::string cpp_out;                       // empty: no C++ output
  std::string cpp_namespace;                 // empty: derived from each file's name
  std::string include_prefix = "protocols";  // directory the generated headers are included from
  std::string
      descriptor_out;      // empty: none; otherwise the raw FileDescriptorProto of the one input
  std::string random_out;  // empty: none; otherwise where the test-only random fillers go
  std::vector<std::string> files;
};

util::Result<CliOptions, std::string> parse_args(const std::vector<std::string>& args);

// "protocols::" + the file's path without ".proto", "/" -> "::", with the directory
// "async" (a keyword in other languages that share these names) as "asynchronous".
util::Result<std::string, std::string> default_cpp_namespace(const std::string& file_name);

// The path the generated header is included by: "<prefix>/<stem>.pb.h".
std::string header_path(const std::string& include_prefix, const std::string& file_name);

// Loads the files and writes the requested outputs.
util::Result<void, std::string> run(const CliOptions& options);

}  // namespace protoc
