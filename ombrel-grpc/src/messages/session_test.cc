/*
 * Pins the wire bytes of the session messages and how unknown fields are kept, grouped and written
 * back. The session tables go through run_cases with values made by small builders. The typed
 * tests run the same checks on both OmbrelEmpty types, which have no fields of their own, so
 * whatever they decode shows the handling of unknown fields by itself.
 */
#include "protocols/session.pb.h"

#include <gtest/gtest.h>

#include "message_test_support.h"
#include "protocols/async/agent.pb.h"
#include "protocols/sync/agent.pb.h"

namespace {

using namespace msgtest;
using protocols::session::CreateSessionRequest;
using protocols::session::CreateSessionResponse;
using protocols::session::DestroySessionRequest;
using protocols::session::UpdateSessionRequest;

CreateSessionRequest create(uint32_t flags) {
  CreateSessionRequest m;
  m.flags = flags;
  return m;
}
UpdateSessionRequest update(uint32_t session_id, uint32_t flags) {
  UpdateSessionRequest m;
  m.session_id = session_id;
  m.flags = flags;
  return m;
}
DestroySessionRequest destroy(uint32_t session_id) {
  DestroySessionRequest m;
  m.session_id = session_id;
  return m;
}
CreateSessionResponse created(uint32_t session_id) {
  CreateSessionResponse m;
  m.session_id = session_id;
  return m;
}

// Zero fields are left out, so an update with session 0 starts at tag 10. The top bit takes five
// bytes: four 80 bytes cover bits 0 to 27 and 08 << 28 gives 2^31. In the last row four FF bytes
// give 28 bits and 0F the remaining four.
TEST(SessionMessages, EncodeAndDecodeBothWays) {
  run_cases({
      encodes("create, flags 0", create(0), {}),
      encodes("create, flags 5", create(5), bytes({0x08, 0x05})),
      encodes("create, flags with the top bit", create(0x80000000u),
              bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x08})),
      encodes("update, flags 0", update(3, 0), bytes({0x08, 0x03})),
      encodes("update, session 0", update(0, 2), bytes({0x10, 0x02})),
      encodes("update, both", update(3, 2), bytes({0x08, 0x03, 0x10, 0x02})),
      encodes("destroy 300", destroy(300), bytes({0x08, 0xAC, 0x02})),
      encodes("response 2^32-1", created(UINT32_MAX), bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})),
  });
}

// Input need not be in the encoder's form. 87 80 00 is 7 followed by two groups of zeros, and it
// is written back in its shortest form, 07; fields that arrive in reverse order are written back
// by number.
TEST(SessionMessages, DecodeRules) {
  // Tag 0D is field 1 with wire type 5, while session_id is a varint. The mismatch is no decode
  // error: the value goes to the unknown fields and is written back unchanged.
  CreateSessionResponse fixed32_under_1;
  fixed32_under_1.mut_special_fields().mut_unknown_fields().add_fixed32(1, 1);
  run_cases({
      decodes("empty payload", {}, created(0), bytes({})),
      decodes("last value wins", bytes({0x08, 0x01, 0x08, 0x07}), created(7), bytes({0x08, 0x07})),
      decodes("unknown varint under field 3", bytes({0x08, 0x2A, 0x18, 0x05}),
              with_unknown_varints(created(42), {{3, 5}}), bytes({0x08, 0x2A, 0x18, 0x05})),
      decodes("field 1 as fixed32 is unknown", bytes({0x0D, 0x01, 0x00, 0x00, 0x00}),
              fixed32_under_1, bytes({0x0D, 0x01, 0x00, 0x00, 0x00})),
      decodes("a varint with redundant continuation bytes", bytes({0x08, 0x87, 0x80, 0x00}),
              created(7), bytes({0x08, 0x07})),
      decodes("update fields in reverse order", bytes({0x10, 0x02, 0x08, 0x03}), update(3, 2),
              bytes({0x08, 0x03, 0x10, 0x02})),
  });
}

// Looks inside the message that the table above compares as a whole: session_id stays 0, and the
// value is filed under number 1 in the fixed32 list, not among the varints.
TEST(SessionMessages, UnknownFixed32UnderAKnownNumberIsKeptApart) {
  auto m = decode_ok<CreateSessionResponse>(bytes({0x0D, 0x01, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->session_id, 0u);
  // find gives a null pointer when nothing was stored under the number, so check before reading
  // through it.
  const pb::UnknownValues* v = m->special_fields().unknown_fields().find(1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->fixed32, std::vector<uint32_t>{1});
  EXPECT_TRUE(v->varints.empty());
}

// Both copies of OmbrelEmpty have the same wire form and keep everything as unknown fields.
template <class T>
class OmbrelEmptyTest : public ::testing::Test {};
using EmptyTypes = ::testing::Types<protocols::asynchronous::agent::OmbrelEmpty,
                                    protocols::sync::agent::OmbrelEmpty>;
// The typed tests below run once for each of the two types, with TypeParam naming the current one.
TYPED_TEST_SUITE(OmbrelEmptyTest, EmptyTypes);

TYPED_TEST(OmbrelEmptyTest, NewOneEncodesToNothing) { EXPECT_EQ(hex(encode_ok(TypeParam{})), ""); }

// The order between different fields and wire types is lost on purpose of grouping: field 2
// arrives first but is written after field 1. Within one list the order stays, as with varints 1
// and 2 of field 1.
TYPED_TEST(OmbrelEmptyTest, KeepsEveryRecordGroupedByFieldNumber) {
  const pb::Bytes wire = bytes({
      0x10, 0x05,                                            // 2: varint 5
      0x08, 0x01,                                            // 1: varint 1
      0x0A, 0x02, 0x41, 0x42,                                // 1: bytes "AB"
      0x15, 0x04, 0x03, 0x02, 0x01,                          // 2: fixed32
      0x09, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // 1: fixed64
      0x08, 0x02,                                            // 1: varint 2
      0x0D, 0xFF, 0xFF, 0xFF, 0xFF,                          // 1: fixed32
      0x1A, 0x00,                                            // 3: empty bytes
  });
  auto m = decode_ok<TypeParam>(wire);
  ASSERT_TRUE(m);
  const auto& unknown = m->special_fields().unknown_fields();
  ASSERT_NE(unknown.find(1), nullptr);
  EXPECT_EQ(unknown.find(1)->varints, (std::vector<uint64_t>{1, 2}));
  // Fixed-width values are little-endian, so the leading 01 is the lowest byte and the trailing 80
  // the highest.
  EXPECT_EQ(unknown.find(1)->fixed64, std::vector<uint64_t>{0x8000000000000001ull});
  EXPECT_EQ(unknown.find(1)->fixed32, std::vector<uint32_t>{0xFFFFFFFFu});
  ASSERT_EQ(unknown.find(1)->length_delimited.size(), 1u);
  EXPECT_EQ(hex(unknown.find(1)->length_delimited[0]), "41 42");
  // Fields 1 to 3 were in the input; a number that was not has no entry.
  EXPECT_EQ(unknown.find(4), nullptr);

  // Per number: fixed32, fixed64, varints, then length-delimited, each in arrival order.
  EXPECT_EQ(hex(encode_ok(*m)), hex(bytes({
                                    0x0D, 0xFF, 0xFF, 0xFF, 0xFF,                          //
                                    0x09, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  //
                                    0x08, 0x01, 0x08, 0x02,                                //
                                    0x0A, 0x02, 0x41, 0x42,                                //
                                    0x15, 0x04, 0x03, 0x02, 0x01,                          //
                                    0x10, 0x05,                                            //
                                    0x1A, 0x00,                                            //
                                })));
}

// Tags 13 and 1B open groups 2 and 3, and 1C and 14 close them. The nested group has to be closed
// first, or the skip would stop too early. The 08 09 inside belongs to the group and must not join
// field 1 of the message.
TYPED_TEST(OmbrelEmptyTest, GroupsAreSkippedAndNotWrittenBack) {
  // 08 01, then group 2 holding a varint and a nested group 3, then 18 07.
  auto m = decode_ok<TypeParam>(
      bytes({0x08, 0x01, 0x13, 0x08, 0x09, 0x1B, 0x10, 0x01, 0x1C, 0x14, 0x18, 0x07}));
  ASSERT_TRUE(m);
  // The skipped group leaves no entry under its number, not even an empty one.
  EXPECT_EQ(m->special_fields().unknown_fields().find(2), nullptr);
  EXPECT_EQ(hex(encode_ok(*m)), "08 01 18 07");
}

}  // namespace
