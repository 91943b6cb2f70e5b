/*
 * Exercises the wire reader, together with the writer, the UTF-8 check and the size limit, on
 * bytes encoded by hand. The table tests for varints, tags and groups give each row a fresh
 * Reader, so a failure cannot carry over into the next row. The nesting tests pair a small
 * hand-written message type with an encoder that builds its input from the inside out, in order to
 * step just past the depth limit.
 */
#include "pb/reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "pb/message.h"
#include "pb/utf8.h"
#include "pb/writer.h"

namespace pb {
namespace {

Bytes bytes(std::initializer_list<uint8_t> b) { return Bytes(b); }

TEST(Varint, DecodesUpToTenBytesAndRefusesMore) {
  struct Case {
    Bytes in;
    bool ok;
    uint64_t value;
  };
  // Each byte carries seven bits, lowest group first, so AC 02 is 0x2C + (2 << 7) = 44 + 256 =
  // 300. Nine full bytes fill 63 bits, which leaves one bit for the tenth.
  const Case cases[] = {
      {bytes({0x00}), true, 0},
      {bytes({0x7F}), true, 127},
      {bytes({0xAC, 0x02}), true, 300},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), true, UINT64_MAX},
      // Tenth byte above 1 overflows 64 bits.
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}), false, 0},
      // Eleven bytes.
      {bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), false, 0},
      // Input ends inside the varint.
      {bytes({0x80}), false, 0},
      {bytes({}), false, 0},
  };
  for (const auto& c : cases) {
    Reader r(c.in);
    uint64_t v = 0;
    ASSERT_EQ(r.read_varint(v), c.ok) << ::testing::PrintToString(c.in);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_TRUE(r.at_end());
    } else {
      EXPECT_FALSE(r.error_text().empty());
    }
  }
}

TEST(Varint, WriterAndSizerAgree) {
  // The values sit on both sides of the points where the encoding grows: 127 takes one byte and
  // 128 two, 16383 two and 16384 three. UINT64_MAX takes ten, the whole of buf.
  const uint64_t values[] = {0, 1, 127, 128, 16383, 16384, UINT32_MAX, UINT64_MAX};
  for (uint64_t v : values) {
    uint8_t buf[10];
    Writer w(buf, sizeof buf);
    w.write_varint(v);
    ASSERT_TRUE(w.ok());
    // remaining() counts the unused tail, so for 128 this is 10 - 8 = 2.
    size_t n = sizeof buf - w.remaining();
    EXPECT_EQ(n, varint_size(v));
    Reader r({buf, n});
    uint64_t back;
    ASSERT_TRUE(r.read_varint(back));
    EXPECT_EQ(back, v);
  }
}

TEST(Writer, RefusesToOverrunItsBuffer) {
  uint8_t buf[3];
  Writer w(buf, sizeof buf);
  w.write_varint(300);
  EXPECT_TRUE(w.ok());
  // 300 took two of the three bytes, so two more cannot fit.
  w.write_raw("ab", 2);
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.status().error().kind, ErrorKind::Output);
}

TEST(Tag, RefusesFieldZeroBadWireTypesAndWideTags) {
  struct Case {
    Bytes in;
    bool ok;
  };
  // A tag is the field number shifted left by three, plus the wire type: 0x08 is field 1 with type
  // 0, and 0x0C is field 1 with type 4.
  const Case cases[] = {
      {bytes({0x08}), true},
      {bytes({0x00}), false},                          // field 0
      {bytes({0x07}), false},                          // field 0, wire type 7
      {bytes({0x0C}), false},                          // group end without start
      {bytes({0x0E}), false},                          // wire type 6
      {bytes({0x0F}), false},                          // wire type 7
      {bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F}), true},   // 2^32 - 8: largest field, wire type 0
      {bytes({0x80, 0x80, 0x80, 0x80, 0x10}), false},  // 2^32
  };
  for (const auto& c : cases) {
    Reader r(c.in);
    uint32_t tag;
    EXPECT_EQ(r.read_tag(tag), c.ok) << ::testing::PrintToString(c.in);
  }
}

TEST(Scalars, RangeChecksInsteadOfTruncating) {
  auto u32 = [](Bytes in) {
    Reader r(in);
    uint32_t v;
    return r.read_uint32(v);
  };
  auto i32 = [](Bytes in, int32_t* out) {
    Reader r(in);
    return r.read_int32(*out);
  };
  // Four bytes give 28 set bits and 0x0F << 28 the top four, which makes 2^32 - 1. In the next
  // input 0x10 << 28 is 2^32, one too many.
  EXPECT_TRUE(u32(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})));
  EXPECT_FALSE(u32(bytes({0x80, 0x80, 0x80, 0x80, 0x10})));
  int32_t v = 0;
  // A negative int32 is sign-extended to 64 bits on the wire, so -1 takes ten bytes.
  EXPECT_TRUE(i32(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), &v));
  EXPECT_EQ(v, -1);
  // 2^31 and the five-byte form of 0xFFFFFFFF are outside the signed 32-bit range.
  EXPECT_FALSE(i32(bytes({0x80, 0x80, 0x80, 0x80, 0x08}), &v));
  EXPECT_FALSE(i32(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), &v));
}

TEST(LengthDelimited, LengthBeyondInputFailsBeforeAllocating) {
  // Claims 2^62 bytes; must fail without trying to allocate them.
  Bytes in = bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40, 'a'});
  Reader r(in);
  Bytes out;
  EXPECT_FALSE(r.read_bytes(out));
  // The length is 0x40 << 56 = 2^62; zero capacity shows that out holds no allocation after the
  // failure.
  EXPECT_EQ(out.capacity(), 0u);
}

TEST(Utf8, AcceptsValidAndRefusesMalformed) {
  struct Case {
    Bytes in;
    bool ok;
  };
  // Decoded naively, C0 AF would be '/', ED A0 80 would be U+D800 and F4 90 80 80 would be
  // U+110000.
  const Case cases[] = {
      {bytes({'a', 'b'}), true},
      {bytes({0xC3, 0xA9}), true},               // é
      {bytes({0xE2, 0x82, 0xAC}), true},         // €
      {bytes({0xF0, 0x9F, 0x98, 0x80}), true},   // emoji
      {bytes({0xC0, 0xAF}), false},              // overlong
      {bytes({0xED, 0xA0, 0x80}), false},        // surrogate
      {bytes({0xF4, 0x90, 0x80, 0x80}), false},  // above U+10FFFF
      {bytes({0xE2, 0x82}), false},              // truncated
      {bytes({0xFF}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.in), c.ok) << ::testing::PrintToString(c.in);
}

// A self-nesting message, written by hand, to drive the reader's nesting limit.
struct Nest {
  std::unique_ptr<Nest> child;
  UnknownFields unknown;
  bool merge_fields(Reader& r) {
    // An empty payload is a valid message, which the innermost level of nested() relies on.
    while (!r.at_end()) {
      uint32_t tag;
      if (!r.read_tag(tag)) return false;
      // 0x0A is field 1, length-delimited.
      if (tag == 0x0A) {
        // A second child would replace the first instead of merging with it; nested() emits one
        // per level.
        child = std::make_unique<Nest>();
        if (!r.read_message(*child)) return false;
      } else if (!r.read_unknown(tag, unknown)) {
        return false;
      }
    }
    return true;
  }
};

// Wraps an empty payload `levels` times, each time putting 0A and the payload's length in front.
// One level gives 0A 00, two give 0A 02 0A 00.
Bytes nested(int levels) {
  Bytes inner;
  for (int i = 0; i < levels; ++i) {
    Bytes outer;
    outer.push_back(0x0A);
    uint8_t len[10];
    Writer w(len, sizeof len);
    // The length needs a real varint: 64 levels make 128 bytes, so the 65th has a two-byte length.
    w.write_varint(inner.size());
    outer.insert(outer.end(), len, len + (sizeof len - w.remaining()));
    outer.insert(outer.end(), inner.begin(), inner.end());
    inner.swap(outer);
  }
  return inner;
}

TEST(Nesting, HundredLevelsDecodeAndOneMoreFails) {
  // The root is parsed by a direct call, so this is 100 messages below the root.
  Bytes ok = nested(100);
  Reader r1(ok);
  Nest a;
  EXPECT_TRUE(a.merge_fields(r1)) << r1.error_text();
  Bytes deep = nested(101);
  Reader r2(deep);
  Nest b;
  EXPECT_FALSE(b.merge_fields(r2));
  EXPECT_NE(r2.error_text().find("nested"), std::string::npos);
}

TEST(Groups, SkippedWholeIncludingNestedGroups) {
  // field 2 group { field 3 varint 1; field 4 group { } } then field 5 varint 7.
  Bytes in = bytes({0x13, 0x18, 0x01, 0x23, 0x24, 0x14, 0x28, 0x07});
  Reader r(in);
  UnknownFields u;
  uint32_t tag;
  ASSERT_TRUE(r.read_tag(tag));
  ASSERT_TRUE(r.read_unknown(tag, u));
  EXPECT_TRUE(u.empty());
  // Finding field 5 next shows that the skip ended right after 0x14, the end tag of field 2, and
  // not at the inner end tag 0x24.
  ASSERT_TRUE(r.read_tag(tag));
  ASSERT_TRUE(r.read_unknown(tag, u));
  ASSERT_NE(u.find(5), nullptr);
  EXPECT_EQ(u.find(5)->varints, std::vector<uint64_t>{7});
}

TEST(Groups, MismatchedOrUnterminatedGroupFails) {
  const Bytes cases[] = {
      bytes({0x13, 0x1C}),  // group 2 closed as group 3
      bytes({0x13, 0x18}),  // ends inside a varint inside the group
      bytes({0x13}),        // never closed
  };
  for (const auto& in : cases) {
    Reader r(in);
    UnknownFields u;
    uint32_t tag;
    // The opening tag is well formed in all three inputs, so the failure has to come from
    // read_unknown.
    ASSERT_TRUE(r.read_tag(tag));
    EXPECT_FALSE(r.read_unknown(tag, u)) << ::testing::PrintToString(in);
  }
}

TEST(Groups, DeepGroupNestingIsBounded) {
  Bytes in;
  // 0x13 opens field 2 as a group, so each byte goes one level deeper. Recursion without a limit
  // could exhaust the stack here.
  for (int i = 0; i < 100000; ++i) in.push_back(0x13);
  Reader r(in);
  UnknownFields u;
  uint32_t tag;
  ASSERT_TRUE(r.read_tag(tag));
  EXPECT_FALSE(r.read_unknown(tag, u));
}

TEST(EncodedSize, TwoToTheThirtyFirstIsRefused) {
  // The limit is exclusive: kMaxMessageSize itself is the first size refused.
  EXPECT_TRUE(check_encoded_size(kMaxMessageSize - 1).ok());
  auto st = check_encoded_size(kMaxMessageSize);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind, ErrorKind::MessageTooLarge);
}

}  // namespace
}  // namespace pb
