/*
 * Pins the wire bytes of the resource messages and the behaviour of the oneof in
 * CreateResourceRequest. Small builders make the expected values, and run_cases works through
 * tables whose rows check both directions or decoding alone. The oneof tests then call the
 * accessors directly and judge the outcome by the has_ methods, by resource_ and by the encoding.
 */
#include "protocols/resources.pb.h"

#include <gtest/gtest.h>

#include "message_test_support.h"

namespace {

using namespace msgtest;
using namespace protocols::resources;

CreateSharedObjRequest shared_obj(pb::Bytes b) {
  CreateSharedObjRequest m;
  m.shared_obj = std::move(b);
  return m;
}
CreateTensorflowSavedModelRequest saved_model(pb::Bytes model_pb, pb::Bytes checkpoint,
                                              pb::Bytes var_index) {
  CreateTensorflowSavedModelRequest m;
  m.model_pb = std::move(model_pb);
  m.checkpoint = std::move(checkpoint);
  m.var_index = std::move(var_index);
  return m;
}
CreateResourceResponse resource_id(int64_t id) {
  CreateResourceResponse m;
  m.resource_id = id;
  return m;
}

// A held member is written even when it is empty, as its tag and length 00, while an unset oneof
// writes nothing. For shared_obj the outer length 04 covers the inner field 0A 02 41 42.
TEST(ResourceMessages, EncodeAndDecodeBothWays) {
  CreateResourceRequest holds_shared;
  holds_shared.set_shared_obj(shared_obj(bytes({0x41, 0x42})));
  CreateResourceRequest holds_single;
  holds_single.set_single_model({});
  CreateResourceRequest holds_saved;
  holds_saved.set_tf_saved_model({});
  CreateResourceRequest holds_caffe;
  holds_caffe.set_caffe_model({});
  CreateCaffeModelRequest caffe;
  caffe.prototxt = text("p");
  // One zero byte is not an empty value, so it is written as 12 01 00.
  caffe.binary_model = bytes({0x00});
  caffe.labels = text("l");
  CreateSingleModelRequest single;
  single.file = bytes({0xFF, 0x00});
  // Register numbers resource_id 1 and session_id 2; unregister has them the other way round. The
  // same values 5 and 1 therefore give 08 05 10 01 here and 08 01 10 05 below.
  RegisterResourceRequest reg;
  reg.resource_id = 5;
  reg.session_id = 1;
  UnregisterResourceRequest unreg;
  unreg.resource_id = 5;
  unreg.session_id = 1;
  // Left at its default: resource 0 is a zero scalar, so the request has no bytes at all.
  DestroyResourceRequest destroy;

  // In the last two rows -1 needs ten varint bytes after the tag, but 2^63-1 fits in nine, since
  // nine groups of seven bits hold exactly 63.
  run_cases({
      encodes("shared_obj with 41 42", holds_shared, bytes({0x0A, 0x04, 0x0A, 0x02, 0x41, 0x42})),
      encodes("empty single_model", holds_single, bytes({0x12, 0x00})),
      encodes("empty tf_saved_model", holds_saved, bytes({0x1A, 0x00})),
      encodes("empty caffe_model", holds_caffe, bytes({0x22, 0x00})),
      encodes("resource unset", CreateResourceRequest{}, {}),
      encodes("saved model, checkpoint only", saved_model({}, bytes({0x01}), {}),
              bytes({0x12, 0x01, 0x01})),
      encodes("saved model, all three", saved_model(bytes({1}), bytes({2}), bytes({3})),
              bytes({0x0A, 0x01, 0x01, 0x12, 0x01, 0x02, 0x1A, 0x01, 0x03})),
      encodes("caffe model", caffe, bytes({0x0A, 0x01, 0x70, 0x12, 0x01, 0x00, 0x1A, 0x01, 0x6C})),
      encodes("single model", single, bytes({0x0A, 0x02, 0xFF, 0x00})),
      encodes("register: resource first", reg, bytes({0x08, 0x05, 0x10, 0x01})),
      encodes("unregister: session first", unreg, bytes({0x08, 0x01, 0x10, 0x05})),
      encodes("destroy resource 0", destroy, {}),
      encodes("resource id -1", resource_id(-1),
              bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      encodes("resource id 2^63-1", resource_id(INT64_MAX),
              bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})),
  });
}

TEST(ResourceMessages, DecodeRules) {
  CreateResourceRequest holds_single;
  holds_single.set_single_model({});
  // Expects only the checkpoint from the second occurrence, 12 01 42 inside 1A 03, with model_pb
  // empty again.
  CreateResourceRequest second_saved_model;
  second_saved_model.set_tf_saved_model(saved_model({}, bytes({0x42}), {}));
  run_cases({
      decodes("empty response", {}, resource_id(0)),
      decodes("later member replaces shared_obj", bytes({0x0A, 0x00, 0x12, 0x00}), holds_single,
              bytes({0x12, 0x00})),
      // A merge would keep model_pb 41 from the first occurrence.
      decodes("same member twice is not merged",
              bytes({0x1A, 0x03, 0x0A, 0x01, 0x41, 0x1A, 0x03, 0x12, 0x01, 0x42}),
              second_saved_model, bytes({0x1A, 0x03, 0x12, 0x01, 0x42})),
      decodes("later bytes replace earlier",
              bytes({0x0A, 0x01, 0x41, 0x0A, 0x00, 0x0A, 0x01, 0x43}), shared_obj(bytes({0x43})),
              bytes({0x0A, 0x01, 0x43})),
  });
}

// Decodes the same four bytes as both types. Field 1 holds 5, which is the resource for register
// but the session for unregister, so swapping the types swaps the ids without a decode error.
TEST(ResourceMessages, RegisterAndUnregisterReadTheirOwnNumbering) {
  const pb::Bytes wire = bytes({0x08, 0x05, 0x10, 0x01});
  auto reg = decode_ok<RegisterResourceRequest>(wire);
  auto unreg = decode_ok<UnregisterResourceRequest>(wire);
  ASSERT_TRUE(reg && unreg);
  EXPECT_EQ(reg->resource_id, 5);
  EXPECT_EQ(reg->session_id, 1u);
  EXPECT_EQ(unreg->session_id, 5u);
  EXPECT_EQ(unreg->resource_id, 1);
}

// Compares addresses, not contents: a getter for a member not held returns a reference to the
// type's default instance, and reading it leaves the held member in place.
TEST(ResourceOneof, GetterOfAMemberNotHeldGivesTheSharedDefault) {
  CreateResourceRequest m;
  m.set_single_model({});
  EXPECT_EQ(&m.shared_obj(), &CreateSharedObjRequest::default_instance());
  EXPECT_EQ(&m.caffe_model(), &CreateCaffeModelRequest::default_instance());
  EXPECT_FALSE(m.has_shared_obj());
  EXPECT_TRUE(m.has_single_model());
}

// Take acts only on the member it names. With another one held it returns a default message and
// changes nothing.
TEST(ResourceOneof, TakeOfAnotherMemberLeavesTheHeldOne) {
  CreateResourceRequest m;
  m.set_tf_saved_model(saved_model(bytes({1}), {}, {}));
  CreateSharedObjRequest taken = m.take_shared_obj();
  EXPECT_TRUE(same_message(taken, CreateSharedObjRequest{}));
  ASSERT_TRUE(m.has_tf_saved_model());
  EXPECT_EQ(hex(m.tf_saved_model().model_pb), "01");

  // Clear is different from take: it unsets the oneof whichever member is held, so the saved model
  // goes too.
  m.clear_shared_obj();
  EXPECT_FALSE(m.has_tf_saved_model());
  EXPECT_FALSE(m.resource_.has_value());
  EXPECT_EQ(hex(encode_ok(m)), "");
}

// Take moves the message out and leaves the oneof unset, not holding an emptied member.
TEST(ResourceOneof, TakeOfTheHeldMemberReturnsItAndUnsets) {
  CreateResourceRequest m;
  m.set_shared_obj(shared_obj(bytes({0x41})));
  CreateSharedObjRequest taken = m.take_shared_obj();
  EXPECT_EQ(hex(taken.shared_obj), "41");
  EXPECT_FALSE(m.resource_.has_value());
  // Taking again gives a fresh default.
  EXPECT_TRUE(m.take_shared_obj().shared_obj.empty());
  // The second take must not make shared_obj the held member again as a side effect.
  EXPECT_FALSE(m.resource_.has_value());
}

// The first mut call drops shared_obj and starts an empty single_model, so the encoding has only
// member 2: 12 03 around 0A 01 07.
TEST(ResourceOneof, MutSwitchesMembersOrEditsTheHeldOne) {
  CreateResourceRequest m;
  m.set_shared_obj(shared_obj(bytes({0x41})));
  m.mut_single_model().file = bytes({0x07});
  EXPECT_FALSE(m.has_shared_obj());
  ASSERT_TRUE(m.has_single_model());
  EXPECT_EQ(hex(encode_ok(m)), "12 03 0A 01 07");

  // The held member is edited in place, not reset.
  m.mut_single_model().file.push_back(0x08);
  EXPECT_EQ(hex(m.single_model().file), "07 08");
}

// Only the last member set is encoded; the outer length 03 covers 0A 01 01.
TEST(ResourceOneof, SetReplacesWhateverWasHeld) {
  CreateResourceRequest m;
  m.set_caffe_model({});
  m.set_shared_obj(shared_obj(bytes({0x01})));
  EXPECT_FALSE(m.has_caffe_model());
  EXPECT_EQ(hex(encode_ok(m)), "0A 03 0A 01 01");
}

}  // namespace
