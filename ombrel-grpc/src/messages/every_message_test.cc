// Properties every message type must have, checked on seeded random values of each: round
// trips, hostile input, and the record operations (default instance, clear, copy, equality).
#include "message_samples.h"

#include <gtest/gtest.h>

#include <vector>

#include "message_test_support.h"

namespace {

using namespace msgtest;

constexpr uint64_t kSeed = 0x0B5E55EDu;

// FNV-1a of the type's name: each type draws its own sequence, the same in every run.
template <class M>
uint64_t seed_for() {
  uint64_t h = 1469598103934665603ull ^ kSeed;
  for (const char* p = typeid(M).name(); *p; ++p)
    h = (h ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
  return h;
}

template <class M>
class EveryMessage : public ::testing::Test {
 protected:
  Rng rng_{seed_for<M>()};
};
TYPED_TEST_SUITE(EveryMessage, AllMessages, MessageName);

TYPED_TEST(EveryMessage, RandomValuesRoundTrip) {
  SCOPED_TRACE("seed " + std::to_string(seed_for<TypeParam>()));
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TypeParam m = sample<TypeParam>(this->rng_);
    pb::Bytes wire = encode_ok(m);
    ASSERT_EQ(m.compute_size(), wire.size());
    auto back = decode_ok<TypeParam>(wire);
    ASSERT_TRUE(back);
    ASSERT_TRUE(same_message(*back, m));
    ASSERT_EQ(hex(encode_ok(*back)), hex(wire));
  }
}

// A prefix either fails with a decode error or ends on a record boundary, and then it is the
// encoding of what it decoded to.
TYPED_TEST(EveryMessage, EveryPrefixDecodesOrFailsCleanly) {
  SCOPED_TRACE("seed " + std::to_string(seed_for<TypeParam>()));
  for (int round = 0; round < 30; ++round) {
    pb::Bytes wire = encode_ok(sample<TypeParam>(this->rng_));
    for (size_t n = 0; n < wire.size(); ++n) {
      // An exactly sized copy, so that the address sanitizer sees any read past the prefix.
      const std::vector<uint8_t> prefix(wire.begin(), wire.begin() + static_cast<ptrdiff_t>(n));
      auto r = pb::decode<TypeParam>(prefix);
      if (r) {
        ASSERT_EQ(hex(encode_ok(*r)), hex(prefix)) << "cut after " << n << " of " << hex(wire);
      } else {
        ASSERT_EQ(r.error().kind, pb::ErrorKind::Decode)
            << "cut after " << n << " of " << hex(wire);
        ASSERT_FALSE(r.error().text().empty()) << "cut after " << n << " of " << hex(wire);
      }
    }
  }
}

// Whatever a corrupted payload decodes to is a message like any other: it encodes, and its
// encoding decodes back to it.
TYPED_TEST(EveryMessage, CorruptedBytesDecodeOrFailCleanly) {
  SCOPED_TRACE("seed " + std::to_string(seed_for<TypeParam>()));
  for (int round = 0; round < 10; ++round) {
    const pb::Bytes wire = encode_ok(sample<TypeParam>(this->rng_));
    for (size_t i = 0; i < wire.size(); ++i) {
      const uint8_t original = wire[i];
      for (uint8_t b :
           {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0xFF}, static_cast<uint8_t>(original ^ 0x01),
            static_cast<uint8_t>(original ^ 0x40)}) {
        std::vector<uint8_t> bad(wire.begin(), wire.end());
        bad[i] = b;
        auto r = pb::decode<TypeParam>(bad);
        if (!r) {
          ASSERT_FALSE(r.error().text().empty()) << hex(bad);
          continue;
        }
        pb::Bytes again = encode_ok(*r);
        ASSERT_EQ(r->compute_size(), again.size());
        auto back = decode_ok<TypeParam>(again);
        ASSERT_TRUE(back) << hex(bad);
        ASSERT_TRUE(same_message(*back, *r)) << hex(bad);
      }
    }
  }
}

TYPED_TEST(EveryMessage, DefaultInstanceIsSharedAndAllDefault) {
  const TypeParam& d = TypeParam::default_instance();
  EXPECT_EQ(&d, &TypeParam::default_instance());
  EXPECT_TRUE(same_message(d, TypeParam{}));
  EXPECT_TRUE(d.special_fields().unknown_fields().empty());
  EXPECT_EQ(TypeParam{}.special_fields().cached_size().get(), 0u);
  EXPECT_EQ(hex(encode_ok(d)), "");
  auto decoded = decode_ok<TypeParam>({});
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(same_message(*decoded, d));
}

TYPED_TEST(EveryMessage, ClearResetsEverythingButTheCachedSize) {
  for (int round = 0; round < 50; ++round) {
    TypeParam m = sample<TypeParam>(this->rng_);
    m.mut_special_fields().mut_unknown_fields().add_varint(16, 1);
    const uint64_t size = m.compute_size();
    m.clear();
    ASSERT_TRUE(same_message(m, TypeParam{}));
    ASSERT_TRUE(m.special_fields().unknown_fields().empty());
    ASSERT_EQ(m.special_fields().cached_size().get(), size);
  }
}

TYPED_TEST(EveryMessage, CopyIsDeepAndKeepsTheCachedSize) {
  for (int round = 0; round < 50; ++round) {
    TypeParam m = sample<TypeParam>(this->rng_);
    m.mut_special_fields().mut_unknown_fields().add_length_delimited(17, bytes({0x01}));
    const pb::Bytes before = encode_ok(m);
    const uint32_t size = m.special_fields().cached_size().get();

    TypeParam copy(m);
    ASSERT_TRUE(same_message(copy, m));
    ASSERT_EQ(copy.special_fields().cached_size().get(), size);
    TypeParam assigned;
    assigned = m;
    ASSERT_TRUE(same_message(assigned, m));
    ASSERT_EQ(assigned.special_fields().cached_size().get(), size);

    // Changing the copies leaves the original as it was.
    copy.clear();
    copy.mut_special_fields().mut_unknown_fields().add_varint(17, 2);
    assigned.mut_special_fields().mut_unknown_fields().add_varint(16, 3);
    ASSERT_EQ(hex(encode_ok(m)), hex(before));

    TypeParam moved(std::move(assigned));
    ASSERT_FALSE(moved == m);  // it carries the extra unknown field
  }
}

TYPED_TEST(EveryMessage, EqualityFollowsTheEncodingAndIgnoresTheCachedSize) {
  for (int round = 0; round < 100; ++round) {
    TypeParam a = sample<TypeParam>(this->rng_);
    TypeParam b = sample<TypeParam>(this->rng_);
    const pb::Bytes wa = encode_ok(a);
    ASSERT_EQ(a == b, wa == encode_ok(b));

    auto unsized = decode_ok<TypeParam>(wa);  // decoding stores no size
    ASSERT_TRUE(unsized);
    ASSERT_TRUE(a == *unsized);
    unsized->mut_special_fields().mut_unknown_fields().add_fixed32(16, 0);
    ASSERT_FALSE(a == *unsized);
  }
}

TYPED_TEST(EveryMessage, WritingWithStaleSizesFailsInsteadOfOverrunning) {
  for (int round = 0; round < 20; ++round) {
    TypeParam m = sample<TypeParam>(this->rng_);
    const uint64_t size = m.compute_size();
    m.mut_special_fields().mut_unknown_fields().add_length_delimited(16, bytes({1, 2, 3, 4}));
    std::vector<uint8_t> buf(size);
    pb::Writer w(buf.data(), buf.size());
    auto st = m.write_to_with_cached_sizes(w);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, pb::ErrorKind::Output);
  }
}

TEST(EncodeHelpers, AppendKeepsWhatIsAlreadyInTheBuffer) {
  protocols::session::UpdateSessionRequest m;
  m.session_id = 3;
  m.flags = 2;
  pb::Bytes out = bytes({0xAA, 0xBB});
  ASSERT_TRUE(pb::encode_append(m, out).ok());
  EXPECT_EQ(hex(out), "AA BB 08 03 10 02");
}

TEST(EncodeHelpers, EncodeToNeedsExactlyTheEncodedSize) {
  protocols::session::UpdateSessionRequest m;
  m.session_id = 3;
  m.flags = 2;
  for (size_t n : {3u, 5u}) {
    std::vector<uint8_t> buf(n);
    auto st = pb::encode_to(m, buf);
    ASSERT_FALSE(st.ok()) << n;
    EXPECT_EQ(st.error().kind, pb::ErrorKind::Output);
  }
  std::vector<uint8_t> buf(4);
  ASSERT_TRUE(pb::encode_to(m, buf).ok());
  EXPECT_EQ(hex(buf), "08 03 10 02");
}

TEST(EncodeHelpers, TwoToTheThirtyOneBytesAreRefusedBeforeWriting) {
  // The image's pages stay untouched: the buffer is not zero-filled and nothing is written.
  protocols::image::ImageClassificationRequest m;
  m.image.resize((size_t{1} << 31) - 6);
  ASSERT_EQ(m.compute_size(), uint64_t{1} << 31);
  pb::Bytes out = bytes({0x01});
  auto st = pb::encode_append(m, out);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().kind, pb::ErrorKind::MessageTooLarge);
  EXPECT_FALSE(st.error().text().empty());
  EXPECT_EQ(hex(out), "01");
  auto r = pb::encode(m);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, pb::ErrorKind::MessageTooLarge);
}

}  // namespace
