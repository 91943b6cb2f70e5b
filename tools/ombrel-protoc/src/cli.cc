/*
 * Turns the command line into options and drives one run of the generator. Arguments are first
 * checked and the input names made relative to the proto path; those names then serve as schema
 * lookup keys, output paths, include paths and the source of derived namespaces. A run loads the
 * whole schema before it writes anything, then writes the descriptor, then the C++ files input by
 * input. The first failure ends the run with a message, and files written before it stay on disk.
 */
#include "cli.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "cpp_emitter.h"
#include "descriptor.h"
#include "loader.h"
#include "random_emitter.h"

namespace protoc {
namespace {

constexpr std::string_view kUsage =
    "usage: ombrel-protoc --proto_path=DIR [--cpp_out=DIR] [--namespace=ns::path] "
    "[--include_prefix=P] [--descriptor_out=FILE] file.proto...";

std::string stem(const std::string& file_name) {
  constexpr std::string_view kExt = ".proto";
  // The strict comparison leaves a file named just ".proto" unchanged rather than giving it an
  // empty stem.
  if (file_name.size() > kExt.size() &&
      file_name.compare(file_name.size() - kExt.size(), kExt.size(), kExt) == 0) {
    return file_name.substr(0, file_name.size() - kExt.size());
  }
  return file_name;
}

bool is_identifier(std::string_view s) {
  // An empty string is refused, which is how a doubled slash in a path gets caught.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (const char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

util::Result<void, std::string> write_file(const std::filesystem::path& path, const void* data,
                                           size_t size) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec)
    return util::Err{"cannot create \"" + path.parent_path().string() + "\": " + ec.message()};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Buffered bytes may reach the disk only at close, so the stream is tested afterwards; that one
  // test also covers a failed open or write.
  out.close();
  if (!out) return util::Err{"cannot write \"" + path.string() + "\""};
  return {};
}

// A file named with the proto path in front ("proto/session.proto") is taken relative to it.
std::string relative_name(const std::string& proto_path, const std::string& name) {
  std::string root = proto_path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The character after the root must be a slash, so root "proto" does not strip "protox/a.proto".
  // Root "/x/proto/" is trimmed to "/x/proto" and turns "/x/proto/ttrpc.proto" into "ttrpc.proto".
  if (name.size() > root.size() + 1 && name.compare(0, root.size(), root) == 0 &&
      name[root.size()] == '/') {
    return name.substr(root.size() + 1);
  }
  return name;
}

}  // namespace

util::Result<CliOptions, std::string> parse_args(const std::vector<std::string>& args) {
  CliOptions options;
  struct Flag {
    std::string_view prefix;
    std::string* target;
  };
  // Every prefix ends in "=", so none is the start of another and the table order does not matter.
  // A repeated flag keeps its last value, and an empty value counts as not given.
  const Flag flags[] = {
      {"--proto_path=", &options.proto_path},
      {"--cpp_out=", &options.cpp_out},
      {"--namespace=", &options.cpp_namespace},
      {"--include_prefix=", &options.include_prefix},
      {"--descriptor_out=", &options.descriptor_out},
      {"--random_out=", &options.random_out},
  };
  for (const auto& arg : args) {
    bool matched = false;
    for (const auto& flag : flags) {
      if (arg.compare(0, flag.prefix.size(), flag.prefix) == 0) {
        *flag.target = arg.substr(flag.prefix.size());
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // A lone "-" passes this test and is taken as a file name.
    if (arg.size() > 1 && arg[0] == '-') {
      return util::Err{"unknown option \"" + arg + "\"\n" + std::string(kUsage)};
    }
    options.files.push_back(arg);
  }
  if (options.proto_path.empty())
    return util::Err{"--proto_path is required\n" + std::string(kUsage)};
  if (options.files.empty()) return util::Err{"no input files\n" + std::string(kUsage)};
  if (options.cpp_out.empty() && options.descriptor_out.empty()) {
    return util::Err{"nothing to do: give --cpp_out or --descriptor_out\n" + std::string(kUsage)};
  }
  // The option names a single output file, so it can hold the descriptor of one input.
  if (!options.descriptor_out.empty() && options.files.size() != 1) {
    return util::Err{std::string("--descriptor_out takes exactly one input file")};
  }
  // Done after the loop because --proto_path may follow the file names on the command line.
  for (auto& f : options.files) f = relative_name(options.proto_path, f);
  return options;
}

util::Result<std::string, std::string> default_cpp_namespace(const std::string& file_name) {
  const std::string path = stem(file_name);
  std::string ns = "protocols";
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    // For the last component the count is npos, which takes the rest. "async/agent" yields
    // "async", then "agent", giving "protocols::asynchronous::agent".
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    // Compares the whole component, so "asyncx" stays as it is.
    if (part == "async") part = "asynchronous";
    if (!is_identifier(part)) {
      return util::Err{"cannot derive a C++ namespace from \"" + file_name +
                       "\"; give --namespace"};
    }
    ns += "::" + part;
    if (slash == std::string::npos) return ns;
    start = slash + 1;
  }
}

std::string header_path(const std::string& include_prefix, const std::string& file_name) {
  const std::string h = stem(file_name) + ".pb.h";
  return include_prefix.empty() ? h : include_prefix + "/" + h;
}

util::Result<void, std::string> run(const CliOptions& options) {
  auto schema = load(options.proto_path, options.files);
  if (!schema.ok()) return util::Err{std::move(schema).error()};

  if (!options.descriptor_out.empty()) {
    const auto bytes = serialize_file_descriptor(*schema->find(options.files.front()));
    if (auto s = write_file(options.descriptor_out, bytes.data(), bytes.size()); !s.ok()) return s;
  }
  if (options.cpp_out.empty()) return {};

  // The namespace callback returns a plain string and cannot report failure. It stores the first
  // error here and returns an empty name; the loop below checks the variable after emitting.
  std::string namespace_error;
  EmitOptions emit;
  emit.namespace_of = [&namespace_error](const File& f) {
    auto ns = default_cpp_namespace(f.name);
    if (ns.ok()) return std::move(ns).value();
    if (namespace_error.empty()) namespace_error = std::move(ns).error();
    return std::string();
  };
  // The emitter calls this for each import, so an imported "d.proto" is included under the same
  // prefix as the inputs' own headers.
  emit.header_of = [&options](const File& f) {
    return header_path(options.include_prefix, f.name);
  };
  // One EmitOptions serves all inputs, so the namespace, header path and descriptor must be set
  // again on every pass.
  for (const auto& name : options.files) {
    const File& file = *schema->find(name);
    if (options.cpp_namespace.empty()) {
      auto ns = default_cpp_namespace(name);
      if (!ns.ok()) return util::Err{std::move(ns).error()};
      emit.cpp_namespace = std::move(ns).value();
    } else {
      // Applies to the inputs only; namespace_of still derives a namespace from the file name.
      emit.cpp_namespace = options.cpp_namespace;
    }
    emit.header_path = header_path(options.include_prefix, name);
    emit.descriptor = serialize_file_descriptor(file);
    std::string header, source, error;
    if (!emit_cpp(file, emit, &header, &source, &error)) {
      return util::Err{name + ": " + error};
    }
    // Checked before the writes, so text built with an empty namespace never reaches the disk.
    if (!namespace_error.empty()) return util::Err{namespace_error};
    const std::filesystem::path out = std::filesystem::path(options.cpp_out) / stem(name);
    if (auto s = write_file(out.string() + ".pb.h", header.data(), header.size()); !s.ok()) {
      return s;
    }
    if (auto s = write_file(out.string() + ".pb.cc", source.data(), source.size()); !s.ok()) {
      return s;
    }
    if (!options.random_out.empty()) {
      std::string random;
      // Runs after this input's .pb.h and .pb.cc are written, so a failure here leaves both in
      // place.
      if (!emit_cpp_random(file, emit, &random, &error)) return util::Err{name + ": " + error};
      const auto path = std::filesystem::path(options.random_out) / (stem(name) + ".pb.random.h");
      if (auto s = write_file(path.string(), random.data(), random.size()); !s.ok()) return s;
    }
  }
  return {};
}

}  // namespace protoc
