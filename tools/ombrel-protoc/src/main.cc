// ombrel-protoc: compiles schema files into C++ message code and serialized descriptors.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli.h"

namespace {

int compile(int argc, char** argv) {
  // Skips the program name in argv[0].
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = protoc::parse_args(args);
  if (!options.ok()) {
    std::fprintf(stderr, "ombrel-protoc: %s\n", options.error().c_str());
    // Exit status 2 marks a bad command line, 1 a failed run.
    return 2;
  }
  if (auto s = protoc::run(*options); !s.ok()) {
    std::fprintf(stderr, "%s\n", s.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return compile(argc, argv);
  } catch (const std::exception& e) {
    // Last stop for exceptions; errors returned as results are printed in compile().
    std::fprintf(stderr, "ombrel-protoc: %s\n", e.what());
    return 1;
  }
}
