#include "pb/descriptor.h"

#include <algorithm>

namespace pb {

namespace {

template <class T, class Pred>
const T* find_in(std::span<const T> items, Pred pred) {
  auto it = std::find_if(items.begin(), items.end(), pred);
  return it == items.end() ? nullptr : &*it;
}

template <class T, class Pred>
const T* find_ptr(std::span<const T* const> items, Pred pred) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T* t) { return pred(*t); });
  return it == items.end() ? nullptr : *it;
}

std::string_view strip_dot(std::string_view name) {
  return !name.empty() && name.front() == '.' ? name.substr(1) : name;
}

std::string_view text_of(const std::optional<std::string>& s) {
  return s ? std::string_view(*s) : std::string_view();
}

std::string join(std::string_view scope, std::string_view name) {
  if (scope.empty()) return std::string(name);
  std::string out;
  out.reserve(scope.size() + 1 + name.size());
  out.append(scope).append(".").append(name);
  return out;
}

}  // namespace

const FieldDescriptor* MessageDescriptor::field_by_name(std::string_view name) const {
  return find_in(fields(), [&](const FieldDescriptor& f) { return f.name() == name; });
}
const FieldDescriptor* MessageDescriptor::field_by_number(int32_t number) const {
  return find_in(fields(), [&](const FieldDescriptor& f) { return f.number() == number; });
}
const OneofDescriptor* MessageDescriptor::oneof_by_name(std::string_view name) const {
  return find_in(oneofs(), [&](const OneofDescriptor& o) { return o.name() == name; });
}
const MessageDescriptor* MessageDescriptor::nested_type_by_name(std::string_view name) const {
  return find_ptr(nested_types(), [&](const MessageDescriptor& m) { return m.name() == name; });
}
const EnumValueDescriptor* EnumDescriptor::value_by_name(std::string_view name) const {
  return find_in(values(), [&](const EnumValueDescriptor& v) { return v.name() == name; });
}
const EnumValueDescriptor* EnumDescriptor::value_by_number(int32_t number) const {
  return find_in(values(), [&](const EnumValueDescriptor& v) { return v.number() == number; });
}
const MethodDescriptor* ServiceDescriptor::method_by_name(std::string_view name) const {
  return find_in(methods(), [&](const MethodDescriptor& m) { return m.name() == name; });
}
const MessageDescriptor* FileDescriptor::message_by_name(std::string_view name) const {
  return find_in(all_messages(),
                 [&](const MessageDescriptor& m) { return m.relative_name() == name; });
}
const EnumDescriptor* FileDescriptor::enum_by_name(std::string_view name) const {
  return find_in(all_enums(), [&](const EnumDescriptor& e) { return e.relative_name() == name; });
}
const ServiceDescriptor* FileDescriptor::service_by_name(std::string_view name) const {
  return find_in(services(), [&](const ServiceDescriptor& s) { return s.name() == name; });
}

const MessageDescriptor* FileDescriptor::find_message(std::string_view full_name) const {
  full_name = strip_dot(full_name);
  if (auto* m = find_in(all_messages(),
                        [&](const MessageDescriptor& m) { return m.full_name() == full_name; })) {
    return m;
  }
  for (const FileDescriptor* dep : deps_) {
    if (auto* m = dep->find_message(full_name)) return m;
  }
  return nullptr;
}

const EnumDescriptor* FileDescriptor::find_enum(std::string_view full_name) const {
  full_name = strip_dot(full_name);
  if (auto* e = find_in(all_enums(),
                        [&](const EnumDescriptor& e) { return e.full_name() == full_name; })) {
    return e;
  }
  for (const FileDescriptor* dep : deps_) {
    if (auto* e = dep->find_enum(full_name)) return e;
  }
  return nullptr;
}

namespace internal {

// Builds a FileDescriptor in two passes: first every descriptor with its names, so that the
// second can resolve type names (also to messages declared later) and attach the reflection data.
class DescriptorBuilder {
 public:
  using Built = util::Result<std::unique_ptr<const FileDescriptor>, std::string>;

  DescriptorBuilder(const FileDescriptorProto& proto,
                    std::span<const FileDescriptor* const> dependencies,
                    std::span<const GeneratedMessageDescriptorData> messages,
                    std::span<const GeneratedEnumDescriptorData> enums)
      : proto_(proto), deps_(dependencies), message_data_(messages), enum_data_(enums) {}

  Built run();

 private:
  struct MessageSlot {
    const DescriptorProto* proto;
    int parent;  // slot index, -1 at top level
    std::string relative_name;
    std::vector<size_t> nested;
  };
  struct EnumSlot {
    const EnumDescriptorProto* proto;
    int parent;
  };

  void collect_nested(size_t slot);
  bool fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }
  bool name_messages();
  bool name_enums();
  bool fill_fields(MessageDescriptor& m);
  bool resolve_fields(MessageDescriptor& m);
  bool name_services();
  bool attach_message_data();
  bool attach_enum_data();

  const FileDescriptorProto& proto_;
  std::span<const FileDescriptor* const> deps_;
  std::span<const GeneratedMessageDescriptorData> message_data_;
  std::span<const GeneratedEnumDescriptorData> enum_data_;
  std::unique_ptr<FileDescriptor> fd_;
  std::vector<MessageSlot> slots_;
  std::vector<EnumSlot> enum_slots_;
  std::string error_;
};

void DescriptorBuilder::collect_nested(size_t slot) {
  const DescriptorProto* proto = slots_[slot].proto;
  for (const DescriptorProto& n : proto->nested_type) {
    size_t index = slots_.size();
    slots_.push_back(
        {&n, static_cast<int>(slot), join(slots_[slot].relative_name, text_of(n.name)), {}});
    slots_[slot].nested.push_back(index);
    collect_nested(index);
  }
}

bool DescriptorBuilder::name_messages() {
  for (const DescriptorProto& m : proto_.message_type) {
    slots_.push_back({&m, -1, std::string(text_of(m.name)), {}});
  }
  size_t top = slots_.size();
  for (size_t i = 0; i < top; ++i) collect_nested(i);

  fd_->messages_ = std::vector<MessageDescriptor>(slots_.size());
  fd_->top_level_messages_ = top;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const MessageSlot& s = slots_[i];
    MessageDescriptor& m = fd_->messages_[i];
    if (!s.proto->name) return fail("a message without a name");
    m.proto_ = s.proto;
    m.name_ = *s.proto->name;
    m.relative_name_ = s.relative_name;
    m.full_name_ = join(fd_->package_, s.relative_name);
    m.file_ = fd_.get();
    m.containing_type_ = s.parent < 0 ? nullptr : &fd_->messages_[static_cast<size_t>(s.parent)];
    m.index_ = static_cast<int>(i);
    m.nested_.reserve(s.nested.size());
    for (size_t n : s.nested) m.nested_.push_back(&fd_->messages_[n]);
    if (!fill_fields(m)) return false;
  }
  return true;
}

bool DescriptorBuilder::fill_fields(MessageDescriptor& m) {
  const DescriptorProto& p = *m.proto_;
  m.oneofs_ = std::vector<OneofDescriptor>(p.oneof_decl.size());
  for (size_t i = 0; i < p.oneof_decl.size(); ++i) {
    OneofDescriptor& o = m.oneofs_[i];
    if (!p.oneof_decl[i].name) return fail("a oneof without a name in " + m.full_name_);
    o.proto_ = &p.oneof_decl[i];
    o.name_ = *o.proto_->name;
    o.full_name_ = join(m.full_name_, o.name_);
    o.index_ = static_cast<int>(i);
    o.containing_type_ = &m;
  }
  m.fields_ = std::vector<FieldDescriptor>(p.field.size());
  for (size_t i = 0; i < p.field.size(); ++i) {
    const FieldDescriptorProto& fp = p.field[i];
    FieldDescriptor& f = m.fields_[i];
    if (!fp.name || !fp.number || !fp.type) {
      return fail("a field without a name, number or type in " + m.full_name_);
    }
    f.proto_ = &fp;
    f.name_ = *fp.name;
    f.full_name_ = join(m.full_name_, f.name_);
    f.number_ = *fp.number;
    f.label_ = static_cast<FieldLabel>(fp.label.value_or(1));
    f.type_ = static_cast<FieldType>(*fp.type);
    f.type_name_ = text_of(fp.type_name);
    f.json_name_ = text_of(fp.json_name);
    f.index_ = static_cast<int>(i);
    f.containing_type_ = &m;
    if (*fp.type < 1 || *fp.type > 18) return fail(f.full_name_ + ": unknown field type");
    if (fp.oneof_index) {
      int32_t oi = *fp.oneof_index;
      if (oi < 0 || static_cast<size_t>(oi) >= m.oneofs_.size()) {
        return fail(f.full_name_ + ": oneof index out of range");
      }
      OneofDescriptor& o = m.oneofs_[static_cast<size_t>(oi)];
      o.fields_.push_back(&f);
      f.oneof_ = &o;
    }
  }
  return true;
}

bool DescriptorBuilder::name_enums() {
  for (const EnumDescriptorProto& e : proto_.enum_type) enum_slots_.push_back({&e, -1});
  size_t top = enum_slots_.size();
  for (size_t i = 0; i < slots_.size(); ++i) {
    for (const EnumDescriptorProto& e : slots_[i].proto->enum_type) {
      enum_slots_.push_back({&e, static_cast<int>(i)});
    }
  }
  fd_->enums_ = std::vector<EnumDescriptor>(enum_slots_.size());
  fd_->top_level_enums_ = top;
  for (size_t i = 0; i < enum_slots_.size(); ++i) {
    const EnumSlot& s = enum_slots_[i];
    EnumDescriptor& e = fd_->enums_[i];
    if (!s.proto->name) return fail("an enumeration without a name");
    MessageDescriptor* parent =
        s.parent < 0 ? nullptr : &fd_->messages_[static_cast<size_t>(s.parent)];
    e.proto_ = s.proto;
    e.name_ = *s.proto->name;
    e.relative_name_ = parent ? join(parent->relative_name_, e.name_) : std::string(e.name_);
    e.full_name_ = join(fd_->package_, e.relative_name_);
    // Values are siblings of their enumeration in the name scope.
    std::string_view scope = parent ? std::string_view(parent->full_name_) : fd_->package_;
    e.file_ = fd_.get();
    e.containing_type_ = parent;
    if (parent) parent->enums_.push_back(&e);
    e.values_ = std::vector<EnumValueDescriptor>(s.proto->value.size());
    for (size_t j = 0; j < s.proto->value.size(); ++j) {
      const EnumValueDescriptorProto& vp = s.proto->value[j];
      EnumValueDescriptor& v = e.values_[j];
      if (!vp.name || !vp.number) return fail(e.full_name_ + ": a value without name or number");
      v.proto_ = &vp;
      v.name_ = *vp.name;
      v.full_name_ = join(scope, v.name_);
      v.number_ = *vp.number;
      v.index_ = static_cast<int>(j);
      v.type_ = &e;
    }
  }
  return true;
}

bool DescriptorBuilder::resolve_fields(MessageDescriptor& m) {
  for (FieldDescriptor& f : m.fields_) {
    if (f.type_ == FieldType::Message || f.type_ == FieldType::Group) {
      f.message_type_ = fd_->find_message(f.type_name_);
      if (!f.message_type_)
        return fail(f.full_name_ + ": unknown type " + f.proto_->type_name.value_or(""));
    } else if (f.type_ == FieldType::Enum) {
      f.enum_type_ = fd_->find_enum(f.type_name_);
      if (!f.enum_type_)
        return fail(f.full_name_ + ": unknown type " + f.proto_->type_name.value_or(""));
    }
  }
  return true;
}

bool DescriptorBuilder::name_services() {
  fd_->services_ = std::vector<ServiceDescriptor>(proto_.service.size());
  for (size_t i = 0; i < proto_.service.size(); ++i) {
    const ServiceDescriptorProto& sp = proto_.service[i];
    ServiceDescriptor& s = fd_->services_[i];
    if (!sp.name) return fail("a service without a name");
    s.proto_ = &sp;
    s.name_ = *sp.name;
    s.full_name_ = join(fd_->package_, s.name_);
    s.file_ = fd_.get();
    s.methods_ = std::vector<MethodDescriptor>(sp.method.size());
    for (size_t j = 0; j < sp.method.size(); ++j) {
      const MethodDescriptorProto& mp = sp.method[j];
      MethodDescriptor& md = s.methods_[j];
      if (!mp.name) return fail(s.full_name_ + ": a method without a name");
      md.proto_ = &mp;
      md.name_ = *mp.name;
      md.full_name_ = join(s.full_name_, md.name_);
      md.service_ = &s;
      md.input_ = fd_->find_message(text_of(mp.input_type));
      md.output_ = fd_->find_message(text_of(mp.output_type));
      if (!md.input_ || !md.output_) return fail(md.full_name_ + ": unknown input or output type");
    }
  }
  return true;
}

bool DescriptorBuilder::attach_message_data() {
  if (message_data_.empty()) return true;
  if (message_data_.size() != fd_->messages_.size()) {
    return fail("reflection data for " + std::to_string(message_data_.size()) + " messages, the " +
                "schema has " + std::to_string(fd_->messages_.size()));
  }
  for (size_t i = 0; i < message_data_.size(); ++i) {
    const GeneratedMessageDescriptorData& d = message_data_[i];
    MessageDescriptor& m = fd_->messages_[i];
    if (d.name != m.relative_name_) {
      return fail("reflection data for " + std::string(d.name) + " where the schema has " +
                  m.relative_name_);
    }
    if (!d.ops) return fail(m.full_name_ + ": reflection data without message operations");
    if (d.fields.size() != m.fields_.size() || d.oneofs.size() != m.oneofs_.size()) {
      return fail(m.full_name_ + ": reflection data does not list every field and oneof");
    }
    for (size_t j = 0; j < d.fields.size(); ++j) {
      const FieldAccessor& a = d.fields[j];
      FieldDescriptor& f = m.fields_[j];
      bool member = f.oneof_ != nullptr;
      bool contained = f.type_ == FieldType::Message && !member;  // in an optional or vector
      if (a.name != f.name_ || a.type != f.type_ || a.repeated != f.is_repeated() || !a.get ||
          !a.mut || (a.has != nullptr) != member || (a.set != nullptr) != member ||
          (a.optional != nullptr) != (contained && !f.is_repeated()) ||
          (a.vector != nullptr) != (contained && f.is_repeated())) {
        return fail(f.full_name_ + ": its reflection accessors do not match the schema");
      }
      // A message-typed field is reached through its type's own operations.
      if (f.message_type_ && f.message_type_->file_ != fd_.get() && !f.message_type_->data_) {
        return fail(f.full_name_ + ": its message type has no reflection data");
      }
      f.accessor_ = &a;
    }
    for (size_t j = 0; j < d.oneofs.size(); ++j) {
      if (d.oneofs[j].name != m.oneofs_[j].name_ || !d.oneofs[j].clear) {
        return fail(m.oneofs_[j].full_name_ + ": its reflection data does not match the schema");
      }
      m.oneofs_[j].accessor_ = &d.oneofs[j];
    }
    m.data_ = &d;
  }
  return true;
}

bool DescriptorBuilder::attach_enum_data() {
  if (enum_data_.empty()) return true;
  if (enum_data_.size() != fd_->enums_.size()) {
    return fail("reflection data for " + std::to_string(enum_data_.size()) +
                " enumerations, the schema has " + std::to_string(fd_->enums_.size()));
  }
  for (size_t i = 0; i < enum_data_.size(); ++i) {
    const EnumDescriptor& e = fd_->enums_[i];
    const GeneratedEnumDescriptorData& d = enum_data_[i];
    bool same = d.name == e.relative_name_ && d.values.size() == e.values_.size();
    for (size_t j = 0; same && j < d.values.size(); ++j) {
      const EnumValueDescriptor* v = e.value_by_number(static_cast<int32_t>(j));
      same = v && v->name_ == d.values[j];
    }
    if (!same) return fail(e.full_name_ + ": its reflection data does not match the schema");
  }
  return true;
}

DescriptorBuilder::Built DescriptorBuilder::run() {
  fd_ = std::make_unique<FileDescriptor>();
  fd_->proto_ = &proto_;
  fd_->name_ = text_of(proto_.name);
  fd_->package_ = text_of(proto_.package);
  fd_->syntax_ = text_of(proto_.syntax);
  if (deps_.size() != proto_.dependency.size()) {
    return util::Err{std::string(fd_->name_) + ": " + std::to_string(deps_.size()) +
                     " dependencies given for " + std::to_string(proto_.dependency.size()) +
                     " imports"};
  }
  for (size_t i = 0; i < deps_.size(); ++i) {
    if (!deps_[i] || deps_[i]->name() != proto_.dependency[i]) {
      return util::Err{std::string(fd_->name_) + ": import " + std::to_string(i) + " is " +
                       proto_.dependency[i] + ", the dependency given is another file"};
    }
  }
  fd_->deps_.assign(deps_.begin(), deps_.end());
  bool ok = name_messages() && name_enums();
  for (size_t i = 0; ok && i < fd_->messages_.size(); ++i) ok = resolve_fields(fd_->messages_[i]);
  ok = ok && name_services() && attach_message_data() && attach_enum_data();
  if (!ok) return util::Err{std::string(fd_->name_) + ": " + error_};
  return std::unique_ptr<const FileDescriptor>(std::move(fd_));
}

}  // namespace internal

util::Result<std::unique_ptr<const FileDescriptor>, std::string> FileDescriptor::build(
    const FileDescriptorProto& proto, std::span<const FileDescriptor* const> dependencies,
    std::span<const GeneratedMessageDescriptorData> messages,
    std::span<const GeneratedEnumDescriptorData> enums) {
  return internal::DescriptorBuilder(proto, dependencies, messages, enums).run();
}

}  // namespace pb
