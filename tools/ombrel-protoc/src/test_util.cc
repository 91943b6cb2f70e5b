#include "test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace protoc::testing {

ProtoDir::ProtoDir() {
  const std::string pattern =
      (std::filesystem::temp_directory_path() / "ombrel-protoc-test-XXXXXX").string();
  std::string buf = pattern;
  if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  path_ = buf;
}

ProtoDir::~ProtoDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ProtoDir::write(const std::string& name, const std::string& text) const {
  const std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << "cannot write " << p;
}

}  // namespace protoc::testing
