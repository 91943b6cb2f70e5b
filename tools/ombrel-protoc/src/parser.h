// Parses one schema file into the model. Type references stay unresolved: each named
// field type and method type keeps its name as written in type_name / input_type /
// output_type until resolve() (resolver.h) binds it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"
#include "util/result.h"

namespace protoc {

struct ParsedFile {
  std::unique_ptr<File> file;
  std::vector<Location> import_locs;  // parallel to file->imports
};

// Checks everything that one file shows by itself: syntax, field numbers and names,
// enum values, names declared twice in one scope.
util::Result<ParsedFile, std::string> parse(std::string_view text, const std::string& file_name);

// The JSON name protoc derives from a field name: underscores dropped, the letter after
// each one upper-cased ("session_id" -> "sessionId").
std::string json_name(std::string_view field_name);

}  // namespace protoc
