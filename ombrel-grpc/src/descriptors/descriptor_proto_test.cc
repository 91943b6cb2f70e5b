// The carried serialized schemas and our FileDescriptorProto reader and writer.
#include "pb/descriptor_proto.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "schema_files.h"

namespace {

using descriptor_test::agent_schema_modules;
using descriptor_test::all_schema_modules;

// Copies the view into an owning vector so that it can be compared by value with serializer
// output.
pb::Bytes bytes_of(std::span<const uint8_t> s) { return pb::Bytes(s.begin(), s.end()); }

TEST(CarriedSchema, ByteCountsOfTheTenFiles) {
  const struct {
    std::string_view file;
    size_t size;
  } kCases[] = {
      {"session.proto", 266},     {"resources.proto", 1004}, {"image.proto", 163},
      {"error.proto", 125},       {"genop.proto", 492},      {"tensorflow.proto", 2470},
      {"torch.proto", 680},       {"profiling.proto", 360},  {"async/agent.proto", 1685},
      {"sync/agent.proto", 1622},
  };
  // The loop indexes both lists with the same `i`, so the lengths must agree first. Files are
  // matched by position, and adding or reordering a schema means changing this table too.
  ASSERT_EQ(agent_schema_modules().size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& module = agent_schema_modules()[i];
    EXPECT_EQ(module.file_name, kCases[i].file);
    EXPECT_EQ(module.bytes().size(), kCases[i].size) << kCases[i].file;
  }
}

TEST(CarriedSchema, ParsingAndSerializingAgainGivesTheSameBytes) {
  for (const auto& module : all_schema_modules()) {
    SCOPED_TRACE(std::string(module.file_name));
    auto parsed = pb::parse_file_descriptor_proto(module.bytes());
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    // Equality of bytes is stricter than equality of content: field order and the presence of
    // optional fields must survive the round trip as well.
    auto again = pb::serialize_file_descriptor_proto(*parsed);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, bytes_of(module.bytes()));
    // The module's own parse is the same schema, parsed once and kept.
    EXPECT_EQ(module.proto(), *parsed);
    // Two calls must return the same address, which a fresh parse on each call would not give.
    EXPECT_EQ(&module.proto(), &module.proto());
  }
}

TEST(CarriedSchema, NamePackageSyntaxAndImportsInImportOrder) {
  for (const auto& module : all_schema_modules()) {
    SCOPED_TRACE(std::string(module.file_name));
    const pb::FileDescriptorProto& p = module.proto();
    EXPECT_EQ(p.name, std::string(module.file_name));
    EXPECT_EQ(p.package, module.file_name == "ttrpc.proto" ? "grpc" : "ombrel");
    EXPECT_EQ(p.syntax, "proto3");
    // Checked before the loop, which indexes both lists; the position matters because dependencies
    // are later matched to imports by index.
    ASSERT_EQ(p.dependency.size(), module.imports.size());
    for (size_t i = 0; i < module.imports.size(); ++i) {
      EXPECT_EQ(p.dependency[i], module.imports[i]);
    }
  }
}

TEST(CarriedSchema, OneofMembersKeepAnOneofIndexOfZero) {
  const pb::FileDescriptorProto& p = protocols::resources::file_descriptor_proto();
  const pb::DescriptorProto* request = nullptr;
  for (const auto& m : p.message_type) {
    // The message is found by name, so the test does not depend on where it stands in the file;
    // the null check below catches a rename.
    if (m.name == "CreateResourceRequest") request = &m;
  }
  ASSERT_NE(request, nullptr);
  ASSERT_EQ(request->oneof_decl.size(), 1u);
  EXPECT_EQ(request->oneof_decl[0].name, "resource");
  const char* const kMembers[] = {"shared_obj", "single_model", "tf_saved_model", "caffe_model"};
  ASSERT_EQ(request->field.size(), std::size(kMembers));
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    const pb::FieldDescriptorProto& f = request->field[i];
    EXPECT_EQ(f.name, kMembers[i]);
    EXPECT_EQ(f.number, static_cast<int32_t>(i + 1));
    EXPECT_EQ(f.label, static_cast<int32_t>(pb::FieldLabel::Optional));
    EXPECT_EQ(f.type, static_cast<int32_t>(pb::FieldType::Message));
    // `oneof_index` is optional, and an empty optional does not compare equal to 0. This therefore
    // fails if the reader drops a zero as if it were a default, which would turn the member into
    // an ordinary field.
    EXPECT_EQ(f.oneof_index, 0);
  }
  EXPECT_EQ(request->field[0].type_name, ".ombrel.CreateSharedObjRequest");
  // The JSON name is carried in the schema in camel case: `tf_saved_model` becomes `tfSavedModel`.
  EXPECT_EQ(request->field[2].json_name, "tfSavedModel");
}

// Cut anywhere, the input either fails to parse or, cut between two top-level records, is a
// shorter valid schema that serializes back to exactly the bytes that were kept.
TEST(CarriedSchema, EveryPrefixFailsOrIsTheSchemaUpToThere) {
  for (auto bytes : {protocols::genop::file_descriptor_bytes(),
                     protocols::asynchronous::agent::file_descriptor_bytes()}) {
    int parsed = 0;
    // Starts with the empty prefix and stops one byte short of the full schema, which the round
    // trip test covers.
    for (size_t n = 0; n < bytes.size(); ++n) {
      auto prefix = bytes.first(n);
      auto p = pb::parse_file_descriptor_proto(prefix);
      // A refusal is a correct result for a cut inside a record. Only prefixes that parse have to
      // serialize back to the same bytes.
      if (!p.ok()) continue;
      ++parsed;
      auto again = pb::serialize_file_descriptor_proto(*p);
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(*again, bytes_of(prefix)) << "prefix of " << n << " bytes";
    }
    // Only the cuts between top-level records parse: far fewer than the bytes.
    EXPECT_GT(parsed, 1);
    // The upper bound guards against a reader that accepts truncated records: it would let through
    // far more cuts, up to one per byte.
    EXPECT_LT(parsed, 30);
  }
}

// Builds records by hand: tag bytes and values as the wire has them.
pb::Bytes record(uint8_t tag, std::initializer_list<uint8_t> value) {
  // The length is written as a single byte, which is a valid varint only up to 127, so the values
  // built here must stay shorter than 128 bytes.
  pb::Bytes out{tag, static_cast<uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
// Same layout for a value that is itself built from records, which is how a field is nested in a
// message and a message in a file.
pb::Bytes record(uint8_t tag, const pb::Bytes& value) {
  pb::Bytes out{tag, static_cast<uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
pb::Bytes cat(std::initializer_list<pb::Bytes> parts) {
  pb::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(FileDescriptorProtoReader, KeepsRecordsItDoesNotModel) {
  // A field with options (8) and proto3_optional (17), a message with options (7), a file with
  // options (8): all kept and written back after the modelled fields.
  pb::Bytes field =
      cat({record(0x0A, {'a'}), pb::Bytes{0x18, 0x01, 0x20, 0x01, 0x28, 0x0D}, record(0x52, {'a'}),
           record(0x42, {0x10, 0x01}), pb::Bytes{0x88, 0x01, 0x01}});
  // 0x12 wraps the field as record 2 of the message, and 0x3A with length 0 is an empty record 7.
  // Even an empty unmodelled record has to survive.
  pb::Bytes message = cat({record(0x0A, {'M'}), record(0x12, field), record(0x3A, {})});
  // The options record (0x42, field 8) deliberately stands after the syntax record (0x62, field
  // 12). Unmodelled records are written last, so in ascending order the input would not come back
  // byte for byte.
  pb::Bytes file = cat({record(0x0A, {'x'}), record(0x22, message), record(0x62, {'p', '3'}),
                        record(0x42, {0x08, 0x01})});
  auto p = pb::parse_file_descriptor_proto(file);
  ASSERT_TRUE(p.ok()) << p.error().text();
  ASSERT_EQ(p->message_type.size(), 1u);
  ASSERT_EQ(p->message_type[0].field.size(), 1u);
  EXPECT_EQ(p->message_type[0].field[0].number, 1);
  // No record for the index was given, so it must read as absent and not as 0, which would name
  // the first oneof.
  EXPECT_FALSE(p->message_type[0].field[0].oneof_index.has_value());
  EXPECT_FALSE(p->message_type[0].field[0].special_fields_.unknown_fields().empty());
  auto again = pb::serialize_file_descriptor_proto(*p);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, file);
}

TEST(FileDescriptorProtoReader, RefusesMalformedInput) {
  const struct {
    const char* what;
    pb::Bytes input;
  } kCases[] = {
      {"name runs past the end", {0x0A, 0x05, 'a'}},
      {"name is not UTF-8", {0x0A, 0x01, 0xFF}},
      {"message record runs past the end", {0x22, 0x04, 0x0A, 0x01}},
      {"field number inside a field is truncated", {0x22, 0x04, 0x12, 0x02, 0x18, 0x80}},
      {"tag with field number 0", {0x02, 0x00}},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(pb::parse_file_descriptor_proto(c.input).ok()) << c.what;
  }
}

TEST(FileDescriptorProtoReaderDeathTest, ACarriedSchemaThatDoesNotParseStopsTheProcess) {
  // The same broken name record as in the table above: five bytes promised, one given. The
  // ordinary parser returns an error for it, while the variant for built-in schemas ends the
  // process, as its callers get no error to check.
  const pb::Bytes bad = {0x0A, 0x05, 'a'};
  EXPECT_DEATH(pb::parse_generated_file_descriptor_proto(bad),
               "serialized schema carried by the library does not parse");
}

}  // namespace
