// Loads schema files and, transitively, the files they import, from one root directory.
#pragma once

#include <string>
#include <vector>

#include "schema.h"
#include "util/result.h"

namespace protoc {

// `names` are relative to `proto_path`, as are imports. The result holds every file read,
// each after the files it imports, all parsed and resolved. The first error ends the load.
util::Result<Schema, std::string> load(const std::string& proto_path,
                                       const std::vector<std::string>& names);

}  // namespace protoc
