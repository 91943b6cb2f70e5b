// The descriptor model built from the carried schemas: files, services, look-ups.
#include "pb/descriptor.h"

#include <gtest/gtest.h>

#include <string>

#include "protocols/async/agent.pb.random.h"
#include "protocols/error.pb.random.h"
#include "protocols/genop.pb.random.h"
#include "protocols/image.pb.random.h"
#include "protocols/profiling.pb.random.h"
#include "protocols/resources.pb.random.h"
#include "protocols/session.pb.random.h"
#include "protocols/sync/agent.pb.random.h"
#include "protocols/tensorflow.pb.random.h"
#include "protocols/torch.pb.random.h"
#include "schema_files.h"
#include "ttrpc/ttrpc.pb.random.h"

namespace {

using descriptor_test::all_schema_modules;

// Checks that the descriptors form one connected graph, where the same object is reached from a
// module's function, a message type, an import list or a name look-up. That is why so many
// comparisons are of addresses and not of contents. The tests start with files and services, go on
// to nested messages, oneofs and enums with their numbers written out, then try look-ups that must
// give null, and end with a template run over lists of message types. Counts and positions given
// as literals have to change together with the schemas.
TEST(FileDescriptor, IsBuiltFromTheImportsOwnDescriptorsInImportOrder) {
  for (const auto& module : all_schema_modules()) {
    SCOPED_TRACE(std::string(module.file_name));
    const pb::FileDescriptor& fd = module.file();
    // A second call must give the same object. The address comparisons in these tests would mean
    // nothing if a descriptor were built anew on each call.
    EXPECT_EQ(&fd, &module.file());
    EXPECT_EQ(&fd.proto(), &module.proto());
    EXPECT_EQ(fd.name(), module.file_name);
    EXPECT_EQ(fd.syntax(), "proto3");
    // Fatal on a mismatch, because the loop below indexes dependencies() with the size of the
    // expected list.
    ASSERT_EQ(fd.dependencies().size(), module.imports.size());
    for (size_t i = 0; i < module.imports.size(); ++i) {
      const pb::FileDescriptor* dep = fd.dependencies()[i];
      EXPECT_EQ(dep->name(), module.imports[i]);
      // A matching name is not enough: the dependency must be the very object the imported module
      // returns. For genop.proto, imports[0] is "error.proto", so dep has to equal
      // &protocols::error::file_descriptor().
      for (const auto& other : all_schema_modules()) {
        if (other.file_name == module.imports[i]) {
          EXPECT_EQ(dep, &other.file());
        }
      }
    }
  }
}

TEST(FileDescriptor, AgentServices) {
  // The two agents share the service name and differ by one method, 18 against 17; has_stream ties
  // that difference to GenopStream.
  const struct {
    const pb::FileDescriptor& file;
    size_t methods;
    bool has_stream;
  } kCases[] = {
      {protocols::asynchronous::agent::file_descriptor(), 18, true},
      {protocols::sync::agent::file_descriptor(), 17, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.file.name()));
    ASSERT_EQ(c.file.services().size(), 1u);
    const pb::ServiceDescriptor* s = c.file.service_by_name("OmbrelAgent");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->full_name(), "ombrel.OmbrelAgent");
    // Fatal, since front() and back() below are undefined on an empty list.
    ASSERT_EQ(s->methods().size(), c.methods);
    EXPECT_EQ(s->methods().front().name(), "CreateSession");
    EXPECT_EQ(s->methods().back().name(), "GetTimers");
    for (const pb::MethodDescriptor& m : s->methods()) {
      // Comparing two bools checks both directions: GenopStream must stream from the client, and a
      // method with another name must not. In the sync file no method has that name, so there the
      // left side has to be false throughout.
      EXPECT_EQ(m.client_streaming(), m.name() == "GenopStream") << m.name();
      EXPECT_FALSE(m.server_streaming()) << m.name();
    }
    EXPECT_EQ(s->method_by_name("GenopStream") != nullptr, c.has_stream);
    // Input and output types are the descriptors of the messages in their own files.
    const pb::MethodDescriptor* genop = s->method_by_name("Genop");
    ASSERT_NE(genop, nullptr);
    // Both agent files import genop.proto, so both rounds of the loop expect the same two
    // descriptor objects.
    EXPECT_EQ(&genop->input_type(), &protocols::genop::GenopRequest::descriptor());
    EXPECT_EQ(&genop->output_type(), &protocols::genop::GenopResponse::descriptor());
    EXPECT_EQ(&genop->service(), s);
  }
  // Dereferenced without a check because the loop above has already ended the test if the async
  // file lacks this service.
  const auto& async =
      *protocols::asynchronous::agent::file_descriptor().service_by_name("OmbrelAgent");
  EXPECT_EQ(&async.method_by_name("UpdateSession")->output_type(),
            &protocols::asynchronous::agent::OmbrelEmpty::descriptor());
  // Each agent file declares its own OmbrelEmpty. The shared short name must not make the two
  // types share a descriptor.
  EXPECT_NE(&protocols::asynchronous::agent::OmbrelEmpty::descriptor(),
            &protocols::sync::agent::OmbrelEmpty::descriptor());
}

TEST(MessageDescriptor, NestedSampleOfProfRegion) {
  // In C++ the nested type sits in the namespace prof_region beside ProfRegion, not inside the
  // class, so the nesting can only be read from containing_type() and the names.
  const pb::MessageDescriptor& sample = protocols::profiling::prof_region::Sample::descriptor();
  const pb::MessageDescriptor& region = protocols::profiling::ProfRegion::descriptor();
  EXPECT_EQ(sample.name(), "Sample");
  // relative_name() is the path inside the file without the package. It is what message_by_name()
  // takes, while find_message() takes the full name, with a leading dot here and without one in
  // the look-up test further down.
  EXPECT_EQ(sample.relative_name(), "ProfRegion.Sample");
  EXPECT_EQ(sample.full_name(), "ombrel.ProfRegion.Sample");
  EXPECT_EQ(sample.containing_type(), &region);
  EXPECT_EQ(&sample.file(), &protocols::profiling::file_descriptor());
  EXPECT_EQ(region.nested_type_by_name("Sample"), &sample);
  EXPECT_EQ(protocols::profiling::file_descriptor().message_by_name("ProfRegion.Sample"), &sample);
  EXPECT_EQ(protocols::profiling::file_descriptor().find_message(".ombrel.ProfRegion.Sample"),
            &sample);
  // Nested messages come after the top-level ones.
  EXPECT_EQ(protocols::profiling::file_descriptor().messages().size(), 4u);
  EXPECT_EQ(&protocols::profiling::file_descriptor().all_messages().back(), &sample);

  const pb::FieldDescriptor* samples = region.field_by_name("samples");
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(samples->number(), 2);
  EXPECT_TRUE(samples->is_repeated());
  EXPECT_EQ(samples->type(), pb::FieldType::Message);
  EXPECT_EQ(samples->type_name(), ".ombrel.ProfRegion.Sample");
  // The schema names the type only as text, ".ombrel.ProfRegion.Sample"; this checks that the text
  // was resolved to the descriptor itself.
  EXPECT_EQ(samples->message_type(), &sample);
  EXPECT_EQ(region.field_by_number(2), samples);
}

TEST(MessageDescriptor, OneofResourceOfCreateResourceRequest) {
  using protocols::resources::CreateResourceRequest;
  const pb::MessageDescriptor& d = CreateResourceRequest::descriptor();
  const pb::OneofDescriptor* resource = d.oneof_by_name("resource");
  ASSERT_NE(resource, nullptr);
  // The oneof is reachable from the generated Resource type as well as by name from the message,
  // and both ways must end at one object.
  EXPECT_EQ(&protocols::resources::create_resource_request::Resource::descriptor(), resource);
  EXPECT_EQ(&resource->containing_type(), &d);
  const struct {
    std::string_view name;
    const pb::MessageDescriptor& type;
  } kMembers[] = {
      {"shared_obj", protocols::resources::CreateSharedObjRequest::descriptor()},
      {"single_model", protocols::resources::CreateSingleModelRequest::descriptor()},
      {"tf_saved_model", protocols::resources::CreateTensorflowSavedModelRequest::descriptor()},
      {"caffe_model", protocols::resources::CreateCaffeModelRequest::descriptor()},
  };
  // The table is in declaration order and the numbers follow it, i + 1: shared_obj is 1 and
  // caffe_model is 4. A size mismatch is fatal because fields() is indexed below.
  ASSERT_EQ(resource->fields().size(), std::size(kMembers));
  for (size_t i = 0; i < std::size(kMembers); ++i) {
    const pb::FieldDescriptor* f = resource->fields()[i];
    EXPECT_EQ(f->name(), kMembers[i].name);
    EXPECT_EQ(f->number(), static_cast<int32_t>(i + 1));
    EXPECT_EQ(f->containing_oneof(), resource);
    // The index counts oneofs within the message, not members within the oneof, so it is 0 for all
    // four.
    EXPECT_EQ(f->oneof_index(), 0);
    EXPECT_EQ(f->message_type(), &kMembers[i].type);
  }
  // The JSON name drops each underscore and raises the letter after it.
  EXPECT_EQ(d.field_by_name("tf_saved_model")->json_name(), "tfSavedModel");
}

TEST(EnumDescriptor, ValuesByNumberNameAndPosition) {
  using protocols::tensorflow::TFLiteType;
  // A C++ enum cannot have a static descriptor() member as the messages do, so its descriptor is
  // found through a template argument.
  const pb::EnumDescriptor& e = pb::enum_descriptor<TFLiteType>();
  EXPECT_EQ(&e, &pb::enum_descriptor<TFLiteType>());
  EXPECT_EQ(e.full_name(), "ombrel.TFLiteType");
  EXPECT_EQ(&e.file(), &protocols::tensorflow::file_descriptor());
  ASSERT_EQ(e.values().size(), 20u);
  const pb::EnumValueDescriptor* int4 = e.value_by_number(19);
  ASSERT_NE(int4, nullptr);
  EXPECT_EQ(int4->name(), "INT4");
  // Enum values are scoped beside their enum, as protobuf prescribes, so the name is ombrel.INT4
  // and not ombrel.TFLiteType.INT4.
  EXPECT_EQ(int4->full_name(), "ombrel.INT4");
  EXPECT_EQ(e.value_by_name("INT4"), int4);
  EXPECT_EQ(pb::descriptor(TFLiteType::INT4), int4);
  EXPECT_EQ(&int4->type(), &e);
  // INT4 is 19 and no value has the number 20. The cast still compiles, and the look-up must
  // answer null instead of a neighbouring value.
  EXPECT_EQ(pb::descriptor(static_cast<TFLiteType>(20)), nullptr);
  EXPECT_EQ(pb::enum_descriptor<protocols::tensorflow::TFDataType>().values().size(), 24u);
  EXPECT_EQ(pb::enum_descriptor<protocols::torch::TorchDataType>().name(), "TorchDataType");

  // The envelope's codes are not declared in number order: position and number differ.
  const pb::EnumValueDescriptor* unauthenticated = pb::descriptor(ttrpc::Code::UNAUTHENTICATED);
  ASSERT_NE(unauthenticated, nullptr);
  EXPECT_EQ(unauthenticated->name(), "UNAUTHENTICATED");
  // Number 16 sits at position 8, so a look-up that used the number as an index would miss this
  // value. TFLiteType alone might not reveal such a mistake.
  EXPECT_EQ(unauthenticated->number(), 16);
  EXPECT_EQ(unauthenticated->index(), 8);
  EXPECT_EQ(pb::descriptor(ttrpc::Code::RESOURCE_EXHAUSTED)->name(), "RESOURCE_EXHAUSTED");
}

TEST(Descriptors, LookupsOfUnknownNamesAndNumbersGiveNothing) {
  // profiling.proto imports only error.proto, which lets one file serve for names that are its
  // own, imported, or out of reach.
  const pb::FileDescriptor& fd = protocols::profiling::file_descriptor();
  const pb::MessageDescriptor& region = protocols::profiling::ProfRegion::descriptor();
  const pb::EnumDescriptor& e = pb::enum_descriptor<protocols::tensorflow::TFLiteType>();
  const auto& service =
      *protocols::asynchronous::agent::file_descriptor().service_by_name("OmbrelAgent");
  EXPECT_EQ(fd.message_by_name("Sample"), nullptr);  // nested: only as ProfRegion.Sample
  EXPECT_EQ(fd.message_by_name(""), nullptr);
  EXPECT_EQ(fd.message_by_name("ProfRegion.Nope"), nullptr);
  EXPECT_EQ(fd.find_message("ombrel.Missing"), nullptr);
  EXPECT_EQ(fd.find_message("grpc.Request"), nullptr);        // not among the imports
  EXPECT_NE(fd.find_message("ombrel.OmbrelError"), nullptr);  // in an import
  // The enum exists, but in tensorflow.proto, which this file does not import. Neither the short
  // nor the full name may find it.
  EXPECT_EQ(fd.enum_by_name("TFLiteType"), nullptr);
  EXPECT_EQ(fd.find_enum(".ombrel.TFLiteType"), nullptr);
  // The agent files import this one, not the other way round, and look-ups do not run towards
  // importers.
  EXPECT_EQ(fd.service_by_name("OmbrelAgent"), nullptr);
  // Names are case-sensitive: the field is "name". The same goes for "int4" and "genop" below.
  EXPECT_EQ(region.field_by_name("Name"), nullptr);
  EXPECT_EQ(region.field_by_number(3), nullptr);
  // Protobuf field numbers start at 1, so 0 can never match; 3 above is just past the last field.
  EXPECT_EQ(region.field_by_number(0), nullptr);
  EXPECT_EQ(region.oneof_by_name("result"), nullptr);
  EXPECT_EQ(region.nested_type_by_name("Region"), nullptr);
  EXPECT_EQ(e.value_by_name("int4"), nullptr);
  EXPECT_EQ(e.value_by_number(-1), nullptr);
  EXPECT_EQ(e.value_by_number(20), nullptr);
  EXPECT_EQ(service.method_by_name("genop"), nullptr);
}

// Checks what must hold for a message type whatever its fields are. A failed ASSERT leaves only
// this instantiation, so the fold in expect_own_descriptors() still goes on to the next type.
template <class M>
void expect_own_descriptor() {
  const pb::MessageDescriptor& d = M::descriptor();
  EXPECT_EQ(&d, &M::descriptor());
  EXPECT_EQ(d.file().message_by_name(d.relative_name()), &d);
  ASSERT_NE(d.reflection_data(), nullptr) << d.full_name();
  // Reflection entries stand beside the descriptor's fields, so the two lists must have the same
  // length.
  EXPECT_EQ(d.reflection_data()->fields.size(), d.fields().size());
  EXPECT_EQ(d.reflection_data()->ops->default_instance(), &M::default_instance());
  for (const pb::FieldDescriptor& f : d.fields()) {
    EXPECT_FALSE(f.json_name().empty()) << f.full_name();
    EXPECT_EQ(&f.containing_type(), &d);
    // Equality of the two bools means the pointer is set exactly when the field has that type: a
    // scalar with a message type fails just as a message without one does.
    EXPECT_EQ(f.message_type() != nullptr, f.type() == pb::FieldType::Message) << f.full_name();
    EXPECT_EQ(f.enum_type() != nullptr, f.type() == pb::FieldType::Enum) << f.full_name();
  }
}

// The argument is an empty tag used only to deduce the types; the comma fold then checks them from
// left to right.
template <class... M>
void expect_own_descriptors(pb_random::TypeList<M...>) {
  (expect_own_descriptor<M>(), ...);
}

// The lists are written out and do not come from all_schema_modules(), so a new schema file needs
// a line here as well as a row in that table.
TEST(MessageDescriptor, EveryMessageFindsItselfInItsFile) {
  expect_own_descriptors(pb_random::session_messages{});
  expect_own_descriptors(pb_random::resources_messages{});
  expect_own_descriptors(pb_random::image_messages{});
  expect_own_descriptors(pb_random::error_messages{});
  expect_own_descriptors(pb_random::genop_messages{});
  expect_own_descriptors(pb_random::tensorflow_messages{});
  expect_own_descriptors(pb_random::torch_messages{});
  expect_own_descriptors(pb_random::profiling_messages{});
  expect_own_descriptors(pb_random::async_agent_messages{});
  expect_own_descriptors(pb_random::sync_agent_messages{});
  expect_own_descriptors(pb_random::ttrpc_messages{});
}

}  // namespace
