// Binds the type references of one parsed file to the messages and enums it can see:
// its own definitions and those of the files it imports directly.
#pragma once

#include <string>
#include <vector>

#include "schema.h"
#include "util/result.h"

namespace protoc {

// `file.deps` must already hold the imported files, resolved. `import_locs` gives the
// position of each import statement, for errors that concern an import.
util::Result<void, std::string> resolve(File& file, const std::vector<Location>& import_locs);

}  // namespace protoc
