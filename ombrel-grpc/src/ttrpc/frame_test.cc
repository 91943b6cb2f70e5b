/*
 * Checks the header's byte layout in both directions, the flag operations, the debug text and the
 * message length limit. The wire cases are a table run through encode and decode alike.
 */
#include "ttrpc/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace ttrpc {
namespace {

TEST(MessageHeader, EncodesBigEndianFieldsInOrder) {
  struct Case {
    MessageHeader header;
    std::array<uint8_t, 10> bytes;
  };
  // The second row uses distinct bytes, so a swapped byte or field shows. The last row has a
  // length over the limit, which the conversion still carries unchanged.
  const Case cases[] = {
      {{0, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
      {{0x0102'0304, 0x0A0B'0C0D, 2, 4}, {1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 2, 4}},
      {{kMessageLengthMax, 0xFFFF'FFFF, 3, 5}, {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 5}},
      {{0xFFFF'FFFF, 0x8000'0001, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 1, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.header.encode(), c.bytes) << c.header.debug_text();
    EXPECT_EQ(MessageHeader::decode(c.bytes), c.header) << c.header.debug_text();
  }
}

TEST(MessageHeader, StartsWithoutFlagsSetReplacesAddOrs) {
  MessageHeader h = MessageHeader::make(7, kMessageTypeData, 0);
  EXPECT_EQ(h.flags, 0);
  h.set_flags(kFlagRemoteOpen | kFlagNoData);
  // Remote-open and no-data combine to 6; setting then replaces that with 1, and adding no-data
  // (4) gives 5.
  EXPECT_EQ(h.flags, 6);
  h.set_flags(kFlagRemoteClosed);
  EXPECT_EQ(h.flags, 1);
  h.add_flags(kFlagNoData);
  EXPECT_EQ(h.flags, 5);
  // Adding a flag already set changes nothing; a sum would give 9.
  h.add_flags(kFlagNoData);
  EXPECT_EQ(h.flags, 5);
}

TEST(MessageHeader, DebugTextNamesEveryField) {
  EXPECT_EQ((MessageHeader{5, 1, 2, 0}).debug_text(),
            "MessageHeader { length: 5, stream_id: 1, type_: 2, flags: 0 }");
}

// The limit itself, 1073741824, is still accepted.
TEST(LengthLimit, OneGibibyteIsAllowedOneByteMoreIsRefused) {
  EXPECT_FALSE(exceeds_length_limit(0));
  EXPECT_FALSE(exceeds_length_limit(1073741824));
  EXPECT_TRUE(exceeds_length_limit(1073741825));
  EXPECT_TRUE(exceeds_length_limit(0xFFFF'FFFF));
  EXPECT_EQ(oversize_text(1073741825),
            "message length 1073741825 exceed maximum message size of 1073741824");
}

}  // namespace
}  // namespace ttrpc
