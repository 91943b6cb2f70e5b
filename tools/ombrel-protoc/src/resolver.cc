#include "resolver.h"

#include <unordered_map>

#include "lexer.h"

namespace protoc {
namespace {

using Status = util::Result<void, std::string>;

struct Symbol {
  enum Kind { Package, MessageType, EnumType, ServiceType };
  Kind kind = Package;
  const Message* message = nullptr;
  const Enum* enumeration = nullptr;
  const File* file = nullptr;
  Location loc;

  bool is_type() const { return kind == MessageType || kind == EnumType; }
};

util::Err<std::string> fail(const Location& loc, std::string_view message) {
  return util::Err{format_error(loc, message)};
}

class Resolver {
 public:
  explicit Resolver(File& file) : file_(file) {}

  Status run(const std::vector<Location>& import_locs) {
    // Imports first, so that a clash with this file's own definition is reported there.
    for (size_t i = 0; i < file_.deps.size(); ++i) {
      if (auto s = add_file(*file_.deps[i], import_locs.at(i)); !s.ok()) return s;
    }
    if (auto s = add_file(file_, Location{file_.name, 1, 1}); !s.ok()) return s;
    for (auto& m : file_.messages) {
      if (auto s = resolve_message(*m); !s.ok()) return s;
    }
    for (auto& service : file_.services) {
      for (auto& method : service.methods) {
        if (auto s = resolve_method(method); !s.ok()) return s;
      }
    }
    return {};
  }

 private:
  Status add(const std::string& name, Symbol symbol, const Location& import_loc) {
    auto [it, fresh] = symbols_.emplace(name, symbol);
    if (fresh) return {};
    const Symbol& old = it->second;
    if (old.kind == Symbol::Package && symbol.kind == Symbol::Package) return {};
    // Point at what this file wrote: its own definition, or the import that brings the
    // second definition in.
    const bool own = symbol.file == &file_;
    const Location& at = own ? symbol.loc : import_loc;
    return fail(at, "\"" + name + "\" is already defined in \"" + old.file->name + "\"" +
                        (own ? "" : ", also defined in \"" + symbol.file->name + "\""));
  }

  Status add_file(const File& f, const Location& import_loc) {
    // Every prefix of the package is a scope of its own: "a", "a.b".
    const std::string& pkg = f.package;
    for (size_t pos = 0; !pkg.empty();) {
      pos = pkg.find('.', pos);
      Symbol s{Symbol::Package, nullptr, nullptr, &f, Location{f.name, 1, 1}};
      if (auto r = add(pkg.substr(0, pos), s, import_loc); !r.ok()) return r;
      if (pos == std::string::npos) break;
      ++pos;
    }
    for (const auto& m : f.messages) {
      if (auto r = add_message(f, *m, import_loc); !r.ok()) return r;
    }
    for (const auto& e : f.enums) {
      if (auto r =
              add(e->full_name, Symbol{Symbol::EnumType, nullptr, e.get(), &f, e->loc}, import_loc);
          !r.ok()) {
        return r;
      }
    }
    for (const auto& service : f.services) {
      Symbol s{Symbol::ServiceType, nullptr, nullptr, &f, service.loc};
      if (auto r = add(service.full_name, s, import_loc); !r.ok()) return r;
    }
    return {};
  }

  Status add_message(const File& f, const Message& m, const Location& import_loc) {
    if (auto r = add(m.full_name, Symbol{Symbol::MessageType, &m, nullptr, &f, m.loc}, import_loc);
        !r.ok()) {
      return r;
    }
    for (const auto& n : m.nested) {
      if (auto r = add_message(f, *n, import_loc); !r.ok()) return r;
    }
    for (const auto& e : m.enums) {
      if (auto r =
              add(e->full_name, Symbol{Symbol::EnumType, nullptr, e.get(), &f, e->loc}, import_loc);
          !r.ok()) {
        return r;
      }
    }
    return {};
  }

  const Symbol* find(const std::string& full_name) const {
    auto it = symbols_.find(full_name);
    return it == symbols_.end() ? nullptr : &it->second;
  }

  // Protocol Buffers scoping: a relative name is tried in the innermost scope first, then
  // in each enclosing one. Once the first component of a dotted name is found, the rest
  // must be found inside it; a leading dot makes the name absolute.
  util::Result<const Symbol*, std::string> lookup(const std::string& name, const std::string& scope,
                                                  const Location& loc) const {
    if (!name.empty() && name[0] == '.') {
      const Symbol* s = find(name.substr(1));
      if (s == nullptr || !s->is_type()) return fail(loc, "unknown type \"" + name + "\"");
      return s;
    }
    const size_t dot = name.find('.');
    const std::string first = name.substr(0, dot);
    std::string outer = scope;
    for (;;) {
      const std::string candidate = outer.empty() ? first : outer + "." + first;
      const Symbol* s = find(candidate);
      if (s != nullptr) {
        if (dot == std::string::npos) {
          if (s->is_type()) return s;
        } else {
          const std::string full = outer.empty() ? name : outer + "." + name;
          const Symbol* t = find(full);
          if (t != nullptr && t->is_type()) return t;
          return fail(loc, "unknown type \"" + name + "\" (looked up as \"" + full +
                               "\"; a leading '.' starts from the outermost scope)");
        }
      }
      if (outer.empty()) break;
      const size_t cut = outer.rfind('.');
      outer = cut == std::string::npos ? std::string() : outer.substr(0, cut);
    }
    return fail(loc, "unknown type \"" + name + "\"");
  }

  Status resolve_message(Message& m) {
    for (auto& field : m.fields) {
      if (field.kind == Field::Scalar) continue;
      auto s = lookup(field.type_name, m.full_name, field.type_loc);
      if (!s.ok()) return util::Err{std::move(s).error()};
      const Symbol& sym = **s;
      if (sym.kind == Symbol::MessageType) {
        field.kind = Field::Message;
        field.message = sym.message;
        field.type_name = "." + sym.message->full_name;
      } else {
        field.kind = Field::Enum;
        field.enum_type = sym.enumeration;
        field.type_name = "." + sym.enumeration->full_name;
      }
    }
    for (auto& n : m.nested) {
      if (auto s = resolve_message(*n); !s.ok()) return s;
    }
    return {};
  }

  Status resolve_method_type(std::string& type, const Message*& target, const Location& loc) {
    auto s = lookup(type, file_.package, loc);
    if (!s.ok()) return util::Err{std::move(s).error()};
    if ((*s)->kind != Symbol::MessageType) {
      return fail(loc, "\"" + type + "\" is not a message type");
    }
    target = (*s)->message;
    type = "." + target->full_name;
    return {};
  }

  Status resolve_method(Method& method) {
    if (auto s = resolve_method_type(method.input_type, method.input, method.input_loc); !s.ok()) {
      return s;
    }
    return resolve_method_type(method.output_type, method.output, method.output_loc);
  }

  File& file_;
  std::unordered_map<std::string, Symbol> symbols_;
};

}  // namespace

util::Result<void, std::string> resolve(File& file, const std::vector<Location>& import_locs) {
  return Resolver(file).run(import_locs);
}

}  // namespace protoc
