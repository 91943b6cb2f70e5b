/*
 * Turns a list of file names into one schema by a depth-first walk over the imports. A file is
 * looked up among the finished ones, then read and parsed; its imports are loaded by recursion,
 * and only then is it resolved and stored, which is what puts imports first in the result. One
 * Loader serves all the requested names, so a file that several of them share is read once.
 */
#include "loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "lexer.h"
#include "parser.h"
#include "resolver.h"

namespace protoc {
namespace {

class Loader {
 public:
  explicit Loader(const std::string& root) : root_(root) {}

  util::Result<const File*, std::string> load(const std::string& name, const Location* from) {
    if (const File* done = schema_.find(name)) return done;
    // The scan starts the message at the first repeat and leaves out how the chain got there. With
    // main, a, b in progress and a wanted again, it reads "a -> b -> a".
    for (size_t i = 0; i < in_progress_.size(); ++i) {
      if (in_progress_[i] != name) continue;
      std::string cycle = "import cycle: ";
      for (size_t j = i; j < in_progress_.size(); ++j) cycle += in_progress_[j] + " -> ";
      cycle += name;
      return fail(from, cycle);
    }
    auto text = read(name, from);
    if (!text.ok()) return util::Err{std::move(text).error()};
    auto parsed = parse(*text, name);
    if (!parsed.ok()) return util::Err{std::move(parsed).error()};
    File& file = *parsed->file;

    in_progress_.push_back(name);
    file.deps.reserve(file.imports.size());
    for (size_t i = 0; i < file.imports.size(); ++i) {
      auto dep = load(file.imports[i], &parsed->import_locs[i]);
      if (!dep.ok()) return util::Err{std::move(dep).error()};
      file.deps.push_back(*dep);
    }
    // Popped only on success; after an error load() stops and the Loader is dropped, so a stale
    // chain is never consulted.
    in_progress_.pop_back();

    if (auto s = resolve(file, parsed->import_locs); !s.ok())
      return util::Err{std::move(s).error()};
    // Moves ownership only: the File stays at its heap address, so pointers in deps and in its
    // messages remain valid.
    schema_.files.push_back(std::move(parsed->file));
    return schema_.files.back().get();
  }

  Schema take() { return std::move(schema_); }

 private:
  static util::Err<std::string> fail(const Location* from, const std::string& message) {
    return util::Err{from != nullptr ? format_error(*from, message) : message};
  }

  util::Result<std::string, std::string> read(const std::string& name, const Location* from) {
    const std::filesystem::path relative(name);
    if (name.empty() || relative.is_absolute()) {
      return fail(from, "\"" + name + "\" must be a path relative to \"" + root_ + "\"");
    }
    const std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      return fail(from, (from != nullptr ? "import \"" : "file \"") + name +
                            "\" not found under \"" + root_ + "\"");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return fail(from, "cannot read \"" + path.string() + "\"");
    return std::move(text).str();
  }

  std::string root_;
  Schema schema_;
  std::vector<std::string> in_progress_;  // the import chain being loaded
};

}  // namespace

util::Result<Schema, std::string> load(const std::string& proto_path,
                                       const std::vector<std::string>& names) {
  Loader loader(proto_path);
  for (const auto& name : names) {
    // Requested names have no importing line, hence the null location and a message without a
    // position.
    auto file = loader.load(name, nullptr);
    if (!file.ok()) return util::Err{std::move(file).error()};
  }
  return loader.take();
}

}  // namespace protoc
