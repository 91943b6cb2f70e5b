// Building a FileDescriptor: what it refuses, with a message of its own for the reflection data.
#include <gtest/gtest.h>

#include <string>

#include "pb/descriptor.h"
#include "pb/reflection.h"
#include "protocols/genop.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/session.pb.h"

namespace {

// A message written by hand, the way generated code lays one out.
struct Pair {
  // The accessors below hand out untyped pointers to these members, so the C++ types must stay in
  // step with the declared field types: `uint32_t` for Uint32 and `std::string` for String.
  uint32_t a = 0;
  std::string b;
  pb::SpecialFields special_fields_;

  // The instance is created on the first call and shared from then on; it is const, so callers
  // cannot alter the defaults.
  static const Pair& default_instance() {
    static const Pair instance;
    return instance;
  }
  const pb::SpecialFields& special_fields() const { return special_fields_; }
  pb::SpecialFields& mut_special_fields() { return special_fields_; }
  // The defaulted comparison takes in `special_fields_` as well as `a` and `b`.
  bool operator==(const Pair&) const = default;
};

// Label and type are stored as raw numbers, hence the casts; this is also what lets a schema carry
// a type number that no enumerator has. Copying the name into `json_name` suits only names without
// underscores, such as "a" and "b".
pb::FieldDescriptorProto field(const char* name, int32_t number, pb::FieldType type) {
  pb::FieldDescriptorProto f;
  f.name = name;
  f.number = number;
  f.label = static_cast<int32_t>(pb::FieldLabel::Optional);
  f.type = static_cast<int32_t>(type);
  f.json_name = name;
  return f;
}

pb::FileDescriptorProto pair_file() {
  pb::FileDescriptorProto file;
  file.name = "pair.proto";
  file.package = "test";
  file.syntax = "proto3";
  // `m` refers into the vector, so adding another message to the file would invalidate it.
  pb::DescriptorProto& m = file.message_type.emplace_back();
  m.name = "Pair";
  // The fields must match `kPairFields` in name, type and number of entries, or `build` refuses
  // the reflection data.
  m.field.push_back(field("a", 1, pb::FieldType::Uint32));
  m.field.push_back(field("b", 2, pb::FieldType::String));
  return file;
}

// Ties field "a" to its member through two functions, one for reading and one for writing. The
// lambdas capture nothing and so convert to plain function pointers, which allows a constexpr
// table. The null entries at the end include `has`, which a field outside a oneof must leave
// unset.
constexpr pb::FieldAccessor kA = {
    "a",
    pb::FieldType::Uint32,
    false,
    [](const void* m) -> const void* { return &static_cast<const Pair*>(m)->a; },
    [](void* m) -> void* { return &static_cast<Pair*>(m)->a; },
    nullptr,
    nullptr,
    nullptr,
    nullptr};
constexpr pb::FieldAccessor kB = {
    "b",
    pb::FieldType::String,
    false,
    [](const void* m) -> const void* { return &static_cast<const Pair*>(m)->b; },
    [](void* m) -> void* { return &static_cast<Pair*>(m)->b; },
    nullptr,
    nullptr,
    nullptr,
    nullptr};
constexpr pb::FieldAccessor kPairFields[] = {kA, kB};

// Follows a hand-made table all the way: the schema and the accessors go into `build`, the
// resulting descriptor is paired with a `Pair`, and setting by name must change the real members.
TEST(FileDescriptorBuild, HandWrittenReflectionDataReachesTheFields) {
  const pb::FileDescriptorProto proto = pair_file();
  const pb::GeneratedMessageDescriptorData data[] = {
      {"Pair", kPairFields, {}, &pb::kMessageOps<Pair>}};
  auto fd = pb::FileDescriptor::build(proto, {}, data);
  ASSERT_TRUE(fd.ok()) << fd.error();
  // The message descriptor belongs to the file descriptor held by `fd`, so `fd` has to outlive
  // `d`.
  const pb::MessageDescriptor& d = (*fd)->messages()[0];
  EXPECT_EQ(d.full_name(), "test.Pair");
  EXPECT_EQ(d.field_by_name("b")->full_name(), "test.Pair.b");

  Pair p;
  // The value is given as exactly `uint32_t`, and as `std::string` on the next line, to match the
  // storage types declared in the accessors.
  ASSERT_TRUE(pb::set_field(pb::MessageMut(d, &p), "a", uint32_t{7}).ok());
  ASSERT_TRUE(pb::set_field(pb::MessageMut(d, &p), "b", std::string("seven")).ok());
  EXPECT_EQ(p.a, 7u);
  EXPECT_EQ(p.b, "seven");
}

TEST(FileDescriptorBuild, WithoutReflectionDataTheFieldsCannotBeReached) {
  const pb::FileDescriptorProto proto = pair_file();
  // Leaving out the third argument is allowed. The schema is still built and can be inspected, and
  // the lack of accessors shows up only when a field is reached.
  auto fd = pb::FileDescriptor::build(proto, {});
  ASSERT_TRUE(fd.ok()) << fd.error();
  const pb::MessageDescriptor& d = (*fd)->messages()[0];
  EXPECT_EQ(d.reflection_data(), nullptr);
  Pair p;
  auto got = pb::get_field(pb::MessageRef(d, &p), "a");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), pb::ReflectError::NoReflectionData);
  // Creating a message also fails, since the descriptor has no message operations to create one
  // with.
  EXPECT_FALSE(pb::MessageBox::create(d).ok());
}

TEST(FileDescriptorBuild, RefusesReflectionDataThatDoesNotMatchTheSchema) {
  const pb::FileDescriptorProto proto = pair_file();
  // The four spoiled accessors are copies of `kB` with one property changed, while `kA` stays
  // correct. The error must therefore name `test.Pair.b` and not simply the first field.
  pb::FieldAccessor renamed = kB;
  renamed.name = "c";
  pb::FieldAccessor retyped = kB;
  retyped.type = pb::FieldType::Bytes;
  pb::FieldAccessor listed = kB;
  listed.repeated = true;
  pb::FieldAccessor member = kB;
  // Having a `has` function marks the accessor as a oneof member, which contradicts the schema,
  // where "b" belongs to no oneof.
  member.has = [](const void*) { return true; };
  const pb::FieldAccessor renamed_fields[] = {kA, renamed};
  const pb::FieldAccessor retyped_fields[] = {kA, retyped};
  const pb::FieldAccessor listed_fields[] = {kA, listed};
  const pb::FieldAccessor member_fields[] = {kA, member};
  const pb::FieldAccessor one_field[] = {kA};
  const pb::OneofAccessor oneof[] = {{"x", [](void*) {}}};
  const pb::MessageOps* ops = &pb::kMessageOps<Pair>;
  const struct {
    const char* what;
    pb::GeneratedMessageDescriptorData data;
    const char* error;
  } kCases[] = {
      {"another message name", {"Pear", kPairFields, {}, ops}, "reflection data for Pear"},
      {"a field missing", {"Pair", one_field, {}, ops}, "every field"},
      {"a field renamed", {"Pair", renamed_fields, {}, ops}, "test.Pair.b"},
      {"another storage type", {"Pair", retyped_fields, {}, ops}, "test.Pair.b"},
      {"a list for a singular field", {"Pair", listed_fields, {}, ops}, "test.Pair.b"},
      {"oneof accessors outside a oneof", {"Pair", member_fields, {}, ops}, "test.Pair.b"},
      {"a oneof the schema lacks", {"Pair", kPairFields, oneof, ops}, "every field and oneof"},
      {"no message operations", {"Pair", kPairFields, {}, nullptr}, "message operations"},
  };
  for (const auto& c : kCases) {
    // The span covers the single entry held in the case, so one message's reflection data is
    // checked per build.
    auto fd = pb::FileDescriptor::build(proto, {}, std::span(&c.data, 1));
    ASSERT_FALSE(fd.ok()) << c.what;
    EXPECT_NE(fd.error().find(c.error), std::string::npos) << c.what << ": " << fd.error();
    // `rfind` with position 0 can match only at the start, so this checks that the message begins
    // with the name of the file being built.
    EXPECT_EQ(fd.error().rfind("pair.proto: ", 0), 0u) << fd.error();
  }
}

TEST(FileDescriptorBuild, RefusesMissingOrMisorderedDependencies) {
  const pb::FileDescriptorProto& genop = protocols::genop::file_descriptor_proto();
  const pb::FileDescriptor* session = &protocols::session::file_descriptor();
  auto none = pb::FileDescriptor::build(genop, {});
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().find("0 dependencies given for 1 imports"), std::string::npos);
  auto wrong = pb::FileDescriptor::build(genop, std::span(&session, 1));
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("import 0 is error.proto"), std::string::npos);
  const pb::FileDescriptor* null_dep = nullptr;
  // The count is right here, so the null entry itself has to be detected; it must give an error
  // and not be dereferenced.
  EXPECT_FALSE(pb::FileDescriptor::build(genop, std::span(&null_dep, 1)).ok());
}

TEST(FileDescriptorBuild, RefusesTypeNamesAndOneofIndexesThatResolveToNothing) {
  const pb::FileDescriptor* error = &protocols::error::file_descriptor();
  struct Case {
    const char* what;
    // The lambdas in the table capture nothing, so a plain function pointer is enough to hold the
    // change each case makes.
    void (*spoil)(pb::FileDescriptorProto&);
    const char* error;
  };
  // The indexes follow the order in profiling.proto: `message_type[1]` is ProfRegion, with `name`
  // as field 0 and `samples` as field 1. It declares no oneof, so even index 0 is out of range.
  // Type 19 lies just past the last field type, 18.
  const Case kCases[] = {
      {"message type",
       [](pb::FileDescriptorProto& p) { p.message_type[1].field[1].type_name = ".ombrel.Nope"; },
       "ombrel.ProfRegion.samples: unknown type .ombrel.Nope"},
      {"oneof index",
       [](pb::FileDescriptorProto& p) { p.message_type[1].field[0].oneof_index = 0; },
       "ombrel.ProfRegion.name: oneof index out of range"},
      {"field type", [](pb::FileDescriptorProto& p) { p.message_type[0].field[0].type = 19; },
       "unknown field type"},
      {"field without a number",
       [](pb::FileDescriptorProto& p) { p.message_type[0].field[0].number.reset(); },
       "without a name, number or type"},
  };
  for (const auto& c : kCases) {
    // The accessor returns the schema the whole process shares, so the case must spoil a copy.
    pb::FileDescriptorProto proto = protocols::profiling::file_descriptor_proto();
    c.spoil(proto);
    auto fd = pb::FileDescriptor::build(proto, std::span(&error, 1));
    ASSERT_FALSE(fd.ok()) << c.what;
    EXPECT_NE(fd.error().find(c.error), std::string::npos) << fd.error();
  }
  // Unspoiled, the same copy builds.
  pb::FileDescriptorProto proto = protocols::profiling::file_descriptor_proto();
  // This control shows that the refusals above come from the spoiled entries and not from the
  // dependency list or the copying.
  EXPECT_TRUE(pb::FileDescriptor::build(proto, std::span(&error, 1)).ok());
}

}  // namespace
