// Reading and setting fields through the reflection data, without the messages' C++ types.
#include "pb/reflection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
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
#include "ttrpc/ttrpc.pb.random.h"

namespace {

using pb::MessageMut;
using pb::MessageRef;

// Copies every field that the writer would emit, and the unknown fields, field by field. With
// `whole`, sub-messages travel as owned values instead of being copied field by field in place.
void copy_by_reflection(MessageRef from, MessageMut to, bool whole) {
  // The fields come from the source's descriptor and are used on both sides, so both messages must
  // be of the same type. Unset fields are skipped, not cleared, and list elements are appended, so
  // the target has to start out empty for the copy to equal the source.
  for (const pb::FieldDescriptor& f : from.descriptor().fields()) {
    if (f.is_repeated()) {
      // Dereferenced unchecked: f belongs to this message and is known to be repeated, which rules
      // out OtherMessage and NotRepeated.
      size_t n = *pb::repeated_size(from, f);
      for (size_t i = 0; i < n; ++i) {
        pb::ValueRef v = *pb::get_repeated(from, f, i);
        if (const auto* sub = std::get_if<MessageRef>(&v); sub && !whole) {
          // add_message() appends an empty element and returns a handle to it, so an element with
          // no fields set still counts in the copied list.
          copy_by_reflection(*sub, *pb::add_message(to, f), whole);
        } else {
          // Reading gives a view into the source, while adding takes an owned value; to_value()
          // makes the one from the other.
          ASSERT_TRUE(pb::add_repeated(to, f, *pb::to_value(v)).ok()) << f.full_name();
        }
      }
    } else if (*pb::has_field(from, f)) {
      pb::ValueRef v = *pb::get_field(from, f);
      if (const auto* sub = std::get_if<MessageRef>(&v); sub && !whole) {
        // mut_message() makes the sub-message present even when the recursion then finds nothing
        // to copy. That keeps an empty sub-message apart from an absent one.
        copy_by_reflection(*sub, *pb::mut_message(to, f), whole);
      } else {
        // A failed ASSERT leaves only this level of the recursion. The callers carry on, and the
        // comparison in copy_random_messages() sees the incomplete result.
        ASSERT_TRUE(pb::set_field(to, f, *pb::to_value(v)).ok()) << f.full_name();
      }
    }
  }
  // Unknown fields have no descriptor, so the loop above cannot reach them. Each level of the
  // recursion copies those of its own message.
  pb::mut_special_fields_of(to).mut_unknown_fields() = pb::special_fields_of(from).unknown_fields();
}

template <class M>
void copy_random_messages(pb_random::Random& rnd) {
  for (int i = 0; i < 60; ++i) {
    M m;
    pb_random::fill(m, rnd, 0);
    // The same message is copied both ways, each time into a fresh object, because lists would
    // otherwise grow on the second pass.
    for (bool whole : {false, true}) {
      M copy;
      copy_by_reflection(MessageRef(m), MessageMut(copy), whole);
      // Ends the rounds for this type at the first difference; the fold in copy_all() still runs
      // the remaining types.
      ASSERT_TRUE(copy == m) << M::descriptor().full_name() << " round " << i;
    }
  }
}

// The generator is passed by reference through the whole fold, so each type continues the sequence
// where the one before it stopped.
template <class... M>
void copy_all(pb_random::TypeList<M...>, pb_random::Random& rnd) {
  (copy_random_messages<M>(rnd), ...);
}

TEST(Reflection, CopiesEveryMessageTypeFieldByField) {
  // A fixed seed makes a failing round repeatable. Because all the calls share this generator,
  // adding or moving a line or a type changes the messages that later types are tested with.
  pb_random::Random rnd(20270106);
  copy_all(pb_random::session_messages{}, rnd);
  copy_all(pb_random::resources_messages{}, rnd);
  copy_all(pb_random::image_messages{}, rnd);
  copy_all(pb_random::error_messages{}, rnd);
  copy_all(pb_random::genop_messages{}, rnd);
  copy_all(pb_random::tensorflow_messages{}, rnd);
  copy_all(pb_random::torch_messages{}, rnd);
  copy_all(pb_random::profiling_messages{}, rnd);
  copy_all(pb_random::async_agent_messages{}, rnd);
  copy_all(pb_random::sync_agent_messages{}, rnd);
  copy_all(pb_random::ttrpc_messages{}, rnd);
}

// Turns results with different value types into one optional error, so that the table of refused
// calls can hold lambdas with a single signature. Success becomes nullopt.
template <class R>
std::optional<pb::ReflectError> err(const R& r) {
  if (r.ok()) return std::nullopt;
  return r.error();
}

pb::MessageBox box_of(const pb::MessageDescriptor& d) { return *pb::MessageBox::create(d); }

// The cast is unchecked: M must be the type whose descriptor the box was created from. The
// reference points into the box and is valid only while the box keeps that message.
template <class M>
const M& as(const pb::MessageBox& b) {
  return *static_cast<const M*>(b.ref().get());
}

// One field of a representative message of each file, set by name and read back, both through
// the accessors and as the C++ field.
TEST(Reflection, SetsAndReadsAFieldOfEachFileByName) {
  using namespace protocols;
  // Built before the table because the CreateResourceRequest row takes this box as its value. The
  // single byte lets the row check that the content came along, not just the choice of member.
  pb::MessageBox single = box_of(resources::CreateSingleModelRequest::descriptor());
  ASSERT_TRUE(pb::set_field(single.mut(), "file", pb::Bytes{1}).ok());
  const struct {
    const pb::MessageDescriptor& type;
    const char* field;
    // The literals are given exact types because the stored alternative has to match the field's
    // type; nothing is converted. A plain 2 would be an int32 and would not fit the uint32 field
    // flags.
    pb::Value value;
    // Looks at the result through the C++ member, so a mistake shared by the reflection setter and
    // getter cannot hide itself.
    std::function<bool(const pb::MessageBox&)> holds;
  } kCases[] = {
      {session::UpdateSessionRequest::descriptor(), "flags", uint32_t{2},
       [](const auto& b) { return as<session::UpdateSessionRequest>(b).flags == 2; }},
      {resources::RegisterResourceRequest::descriptor(), "resource_id", int64_t{-5},
       [](const auto& b) { return as<resources::RegisterResourceRequest>(b).resource_id == -5; }},
      {resources::CreateResourceRequest::descriptor(), "single_model", single,
       [](const auto& b) {
         // Checks both the choice of member and its content, since the member could be selected
         // and still be empty.
         const auto& m = as<resources::CreateResourceRequest>(b);
         return m.has_single_model() && m.single_model().file == pb::Bytes{1};
       }},
      {image::ImageClassificationRequest::descriptor(), "image", pb::Bytes{0, 1, 255},
       [](const auto& b) {
         return as<image::ImageClassificationRequest>(b).image == pb::Bytes{0, 1, 255};
       }},
      {error::OmbrelError::descriptor(), "agent_error", int64_t{0},
       [](const auto& b) { return as<error::OmbrelError>(b).has_agent_error(); }},
      {genop::GenopArg::descriptor(), "part_no", uint32_t{3},
       [](const auto& b) { return as<genop::GenopArg>(b).part_no == 3; }},
      {tensorflow::TFTensor::descriptor(), "type", pb::EnumNumber{99},
       [](const auto& b) { return as<tensorflow::TFTensor>(b).type_ == 99; }},
      {tensorflow::TensorflowModelUnloadResponse::descriptor(), "success", true,
       [](const auto& b) { return as<tensorflow::TensorflowModelUnloadResponse>(b).success; }},
      {torch::TorchJitloadForwardRequest::descriptor(), "nr_outputs", int32_t{-1},
       [](const auto& b) { return as<torch::TorchJitloadForwardRequest>(b).nr_outputs == -1; }},
      {profiling::ProfRegion::descriptor(), "name", std::string("run"),
       [](const auto& b) { return as<profiling::ProfRegion>(b).name == "run"; }},
      {ttrpc::Status::descriptor(), "code", pb::EnumNumber{16},
       [](const auto& b) { return as<ttrpc::Status>(b).code == 16; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type.full_name()) + "." + c.field);
    pb::MessageBox b = box_of(c.type);
    const pb::FieldDescriptor& f = *c.type.field_by_name(c.field);
    ASSERT_TRUE(pb::set_field(b.mut(), c.field, c.value).ok());
    EXPECT_TRUE(c.holds(b));
    // Each row needs a value that counts as present. Most are non-zero; agent_error is set to 0
    // and counts because it is a oneof member. The enum number 99 has no name in TFDataType's
    // field but is still kept, as proto3 enums are open.
    EXPECT_TRUE(*pb::has_field(b.ref(), f));
    // The getter returns a view, so it is turned into an owned value before it is compared with
    // the one that was set.
    EXPECT_TRUE(*pb::to_value(*pb::get_field(b.ref(), c.field)) == c.value);
    // Back to the default, which reads as the type's default value.
    ASSERT_TRUE(pb::clear_field(b.mut(), f).ok());
    EXPECT_FALSE(*pb::has_field(b.ref(), f));
    // Comparing with a fresh box shows that neither the set nor the clear left anything behind in
    // other fields.
    EXPECT_TRUE(b == box_of(c.type));
  }
}

TEST(Reflection, OneofMembersFollowTheOneofRules) {
  using protocols::resources::CreateResourceRequest;
  CreateResourceRequest m;
  // The handle refers to m and holds no copy, so writes through it are read directly from m below.
  MessageMut mut(m);
  const pb::MessageDescriptor& d = CreateResourceRequest::descriptor();
  const pb::FieldDescriptor& shared = *d.field_by_name("shared_obj");
  const pb::FieldDescriptor& saved = *d.field_by_name("tf_saved_model");
  const pb::FieldDescriptor& caffe = *d.field_by_name("caffe_model");

  // A member not held reads as its type's shared default instance.
  auto unset = std::get<MessageRef>(*pb::get_field(MessageRef(m), shared));
  // The addresses are compared: a read must hand out the shared instance and not create a
  // sub-message in m.
  EXPECT_EQ(unset.get(), &protocols::resources::CreateSharedObjRequest::default_instance());
  EXPECT_FALSE(*pb::has_field(MessageRef(m), shared));

  // Selects shared_obj with an empty message and returns a handle into it. The handle must not be
  // used after the switch to tf_saved_model below, which drops that message.
  MessageMut sub = *pb::mut_message(mut, shared);
  // The name means the bytes field inside CreateSharedObjRequest here, not the oneof member that
  // is also called shared_obj.
  ASSERT_TRUE(pb::set_field(sub, "shared_obj", pb::Bytes{7}).ok());
  EXPECT_EQ(m.shared_obj().shared_obj, pb::Bytes{7});

  // mut of another member switches the oneof, dropping the value it held.
  ASSERT_TRUE(pb::set_field(*pb::mut_message(mut, saved), "checkpoint", pb::Bytes{8}).ok());
  EXPECT_FALSE(m.has_shared_obj());
  EXPECT_EQ(m.tf_saved_model().checkpoint, pb::Bytes{8});

  // Clearing any member unsets the oneof, whichever member it holds.
  ASSERT_TRUE(pb::clear_field(mut, caffe).ok());
  // tf_saved_model was held and caffe_model was the field cleared, yet the oneof ends up empty.
  EXPECT_FALSE(m.resource_.has_value());
}

TEST(Reflection, SingularSubMessagesAreAbsentUntilWrittenTo) {
  using protocols::profiling::ProfilingResponse;
  ProfilingResponse m;
  const pb::FieldDescriptor& result = *ProfilingResponse::descriptor().field_by_name("result");
  EXPECT_FALSE(*pb::has_field(MessageRef(m), result));
  EXPECT_EQ(std::get<MessageRef>(*pb::get_field(MessageRef(m), result)).get(),
            &protocols::profiling::ProfRegions::default_instance());
  EXPECT_FALSE(m.result.has_value());  // reading made nothing present

  // The call alone makes the sub-message present, before any field in it is written.
  MessageMut regions = *pb::mut_message(MessageMut(m), result);
  ASSERT_TRUE(m.result.has_value());  // present and empty: encodes as 0A 00
  // The next field is looked up through the handle's own descriptor, so the walk needs no C++ type
  // below the root.
  MessageMut region = *pb::add_message(regions, *regions.descriptor().field_by_name("timer"));
  ASSERT_TRUE(pb::set_field(region, "name", std::string("run")).ok());
  // The handles form a chain from result to timer[0] to samples[0]. Each is taken from the one
  // before and writes straight into m, which the C++ reads below confirm.
  MessageMut sample = *pb::add_message(region, *region.descriptor().field_by_name("samples"));
  ASSERT_TRUE(pb::set_field(sample, "start", uint64_t{1000}).ok());
  ASSERT_EQ(m.result->timer.size(), 1u);
  EXPECT_EQ(m.result->timer[0].name, "run");
  EXPECT_EQ(m.result->timer[0].samples.at(0).start, 1000u);

  // Clearing the outermost field drops the whole tree beneath it, the timer and its sample
  // included.
  ASSERT_TRUE(pb::clear_field(MessageMut(m), result).ok());
  EXPECT_FALSE(m.result.has_value());
}

TEST(Reflection, RepeatedFieldsByIndex) {
  protocols::tensorflow::TFTensor t;
  const pb::FieldDescriptor& dims = *t.descriptor().field_by_name("dims");
  // The loop variable is an int64_t so that each value carries the list's element type.
  for (int64_t d : {2, -3, 4}) ASSERT_TRUE(pb::add_repeated(MessageMut(t), dims, d).ok());
  ASSERT_TRUE(pb::set_repeated(MessageMut(t), dims, 1, int64_t{7}).ok());
  // The list was 2, -3, 4, and only index 1 was replaced.
  EXPECT_EQ(t.dims, (std::vector<int64_t>{2, 7, 4}));
  EXPECT_EQ(*pb::repeated_size(MessageRef(t), dims), 3u);
  EXPECT_EQ(std::get<int64_t>(*pb::get_repeated(MessageRef(t), dims, 2)), 4);
  // The number 1 would fit, but the element type is int64 and a uint32 is refused instead of being
  // widened.
  EXPECT_FALSE(pb::add_repeated(MessageMut(t), dims, uint32_t{1}).ok());  // not the list's type

  protocols::genop::GenopRequest r;
  const pb::FieldDescriptor& read_args = *r.descriptor().field_by_name("read_args");
  protocols::genop::GenopArg arg;
  arg.size = 4;
  // The element is an owned copy of arg. The line below instead appends an empty element and fills
  // it in place, and both ways must extend the same list.
  ASSERT_TRUE(pb::add_repeated(MessageMut(r), read_args, *pb::to_value(MessageRef(arg))).ok());
  ASSERT_TRUE(pb::set_field(*pb::add_message(MessageMut(r), read_args), "size", uint32_t{5}).ok());
  pb::MessageBox replacement = box_of(arg.descriptor());
  ASSERT_TRUE(pb::set_field(replacement.mut(), "argtype", uint32_t{9}).ok());
  ASSERT_TRUE(pb::set_repeated(MessageMut(r), read_args, 0, replacement).ok());
  ASSERT_EQ(r.read_args.size(), 2u);
  EXPECT_EQ(r.read_args[0].argtype, 9u);
  // Replacing is not merging: the element had size 4, the replacement sets only argtype, and so
  // size is back at 0.
  EXPECT_EQ(r.read_args[0].size, 0u);
  EXPECT_EQ(r.read_args[1].size, 5u);
  ASSERT_TRUE(pb::clear_field(MessageMut(r), read_args).ok());
  EXPECT_TRUE(r.read_args.empty());
}

TEST(Reflection, RefusesAccessesThatDoNotFitTheField) {
  using namespace protocols;
  session::UpdateSessionRequest update;
  tensorflow::TFTensor tensor;
  resources::CreateResourceRequest create;
  genop::GenopRequest request;
  asynchronous::agent::OmbrelEmpty empty;
  // The fields are chosen by kind: a uint32, an enum, a scalar list, a singular bytes field, a
  // oneof message, a message list and a plain scalar. Each refused call below pairs one of them
  // with an operation or a value that does not suit it.
  const auto& flags = *update.descriptor().field_by_name("flags");
  const auto& type = *tensor.descriptor().field_by_name("type");
  const auto& dims = *tensor.descriptor().field_by_name("dims");
  const auto& data = *tensor.descriptor().field_by_name("data");
  const auto& shared = *create.descriptor().field_by_name("shared_obj");
  const auto& read_args = *request.descriptor().field_by_name("read_args");
  const auto& session_id = *request.descriptor().field_by_name("session_id");
  const struct {
    const char* what;
    // The calls are stored and run in the loop below. They capture the messages by reference, so
    // the final comparisons see whatever a call did to them.
    std::function<std::optional<pb::ReflectError>()> call;
    // One call can break two rules, and then the order of the checks shows. The singular write to
    // dims also passes a uint32 for an int64 list, and IsRepeated is expected, so that check has
    // to come before the type check.
    pb::ReflectError expected;
  } kCases[] = {
      {"uint32 field set with an int64",
       [&] { return err(pb::set_field(MessageMut(update), flags, int64_t{1})); },
       pb::ReflectError::WrongType},
      {"enum field set with an int32",
       [&] { return err(pb::set_field(MessageMut(tensor), type, int32_t{1})); },
       pb::ReflectError::WrongType},
      {"message member set with another message type",
       [&] { return err(pb::set_field(MessageMut(create), shared, box_of(update.descriptor()))); },
       pb::ReflectError::WrongType},
      {"a field of another message", [&] { return err(pb::get_field(MessageRef(tensor), flags)); },
       pb::ReflectError::OtherMessage},
      {"singular read of a list", [&] { return err(pb::get_field(MessageRef(tensor), dims)); },
       pb::ReflectError::IsRepeated},
      {"singular write of a list",
       [&] { return err(pb::set_field(MessageMut(tensor), dims, uint32_t{1})); },
       pb::ReflectError::IsRepeated},
      {"list read of a singular field",
       [&] { return err(pb::repeated_size(MessageRef(tensor), data)); },
       pb::ReflectError::NotRepeated},
      {"list append to a singular field",
       [&] { return err(pb::add_repeated(MessageMut(tensor), type, pb::EnumNumber{1})); },
       pb::ReflectError::NotRepeated},
      {"index past the end", [&] { return err(pb::get_repeated(MessageRef(tensor), dims, 0)); },
       pb::ReflectError::OutOfRange},
      {"replace past the end",
       [&] {
         // Field and message type both fit here; only the index is wrong, as the list is empty.
         // Replacing at the end must not turn into an append.
         return err(pb::set_repeated(MessageMut(request), read_args, 0,
                                     box_of(genop::GenopArg::descriptor())));
       },
       pb::ReflectError::OutOfRange},
      {"message access to a scalar",
       [&] { return err(pb::mut_message(MessageMut(request), session_id)); },
       pb::ReflectError::NotMessage},
      {"message append to a scalar list",
       [&] { return err(pb::add_message(MessageMut(tensor), dims)); },
       pb::ReflectError::NotMessage},
      {"singular message access to a list",
       [&] { return err(pb::mut_message(MessageMut(request), read_args)); },
       pb::ReflectError::IsRepeated},
      {"unknown name", [&] { return err(pb::get_field(MessageRef(update), "flag")); },
       pb::ReflectError::NoSuchField},
      {"a message without fields",
       [&] { return err(pb::set_field(MessageMut(empty), "x", uint32_t{1})); },
       pb::ReflectError::NoSuchField},
  };
  for (const auto& c : kCases) {
    std::optional<pb::ReflectError> e = c.call();
    // Fatal because the next line dereferences the error, which is absent when a call that should
    // be refused succeeds.
    ASSERT_TRUE(e.has_value()) << c.what;
    EXPECT_EQ(*e, c.expected) << c.what << ": " << pb::reflect_error_text(*e);
  }
  // Nothing was changed by the refused writes.
  EXPECT_TRUE(update == session::UpdateSessionRequest{});
  // A wrong write could leave a half-made change even when it reports an error, for example an
  // added element or a selected oneof member.
  EXPECT_TRUE(tensor == tensorflow::TFTensor{});
  EXPECT_TRUE(create == resources::CreateResourceRequest{});
  EXPECT_TRUE(request == genop::GenopRequest{});
}

TEST(MessageBox, OwnsAMessageOfItsDescriptorsType) {
  const pb::MessageDescriptor& d = protocols::genop::GenopArg::descriptor();
  pb::MessageBox a = box_of(d);
  ASSERT_TRUE(pb::set_field(a.mut(), "size", uint32_t{4}).ok());
  // Copying a box copies the message in it. The copy is equal at first but lives at another
  // address, so setting its size to 5 leaves the 4 in a alone.
  pb::MessageBox copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_NE(copy.ref().get(), a.ref().get());
  ASSERT_TRUE(pb::set_field(copy.mut(), "size", uint32_t{5}).ok());
  EXPECT_FALSE(copy == a);
  EXPECT_EQ(as<protocols::genop::GenopArg>(a).size, 4u);
  pb::MessageBox moved = std::move(copy);
  // The moved-to box must carry the changed value 5, not the 4 of the box first copied.
  EXPECT_EQ(as<protocols::genop::GenopArg>(moved).size, 5u);
  copy = moved;  // a moved-from box takes a new value
  EXPECT_TRUE(copy == moved);
  // Both boxes hold empty messages, so only the type tells them apart, and that must be enough to
  // make them unequal.
  EXPECT_FALSE(box_of(d) == box_of(protocols::genop::GenopResult::descriptor()));
}

}  // namespace
