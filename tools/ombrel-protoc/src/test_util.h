// A scratch directory of schema files for tests.
#pragma once

#include <string>

namespace protoc::testing {

class ProtoDir {
 public:
  ProtoDir();
  ~ProtoDir();
  ProtoDir(const ProtoDir&) = delete;
  ProtoDir& operator=(const ProtoDir&) = delete;

  // Writes `text` to `name` under the directory, creating subdirectories.
  void write(const std::string& name, const std::string& text) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace protoc::testing
