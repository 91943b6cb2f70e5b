#include "ombrel/ops/buffer_any.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ombrel/ops/tensorflow/buffer.h"
#include "ombrel/ops/torch/buffer.h"
#include "testing_host/fixture.h"

namespace ombrel::ops {
namespace {

// The TensorFlow and Torch buffers behave identically; each test runs for both.
template <class B>
class BufferTest : public testing_host::HostTest {};

using Buffers = ::testing::Types<tensorflow::buffer::Buffer, torch::buffer::Buffer>;
TYPED_TEST_SUITE(BufferTest, Buffers);

template <class B>
typename B::Record* host_buffer(std::vector<uint8_t> bytes) {
  auto* data = static_cast<uint8_t*>(std::malloc(bytes.size() == 0 ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return B::Traits::buffer_new(data, bytes.size());
}

TYPED_TEST(BufferTest, OverTheCallersBytesLeavesThemUntouched) {
  std::vector<uint8_t> mine = {1, 2, 3};
  {
    auto b = TypeParam::new_(mine);
    ASSERT_TRUE(b.ok());
    EXPECT_FALSE(b->ombrel_owned());
    EXPECT_EQ(b->as_slice().data(), mine.data());
    EXPECT_EQ(b->as_slice().size(), 3u);
    b->as_mut_slice()[0] = 9;
  }
  // Given back before the host buffer went, so the host freed nothing of ours.
  EXPECT_EQ(mine, (std::vector<uint8_t>{9, 2, 3}));
  EXPECT_EQ(testing_host::live_buffers(), 0u);
  EXPECT_EQ(testing_host::count("ombrel_tf_buffer_take_data") +
                testing_host::count("ombrel_torch_buffer_take_data"),
            1u);
}

TYPED_TEST(BufferTest, FromTheHostIsDestroyedWithItsData) {
  {
    auto b = TypeParam::from_ombrel_buffer(host_buffer<TypeParam>({4, 5}));
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(b->ombrel_owned());
    EXPECT_EQ(std::vector<uint8_t>(b->as_slice().begin(), b->as_slice().end()),
              (std::vector<uint8_t>{4, 5}));
  }
  EXPECT_EQ(testing_host::live_buffers(), 0u);
  EXPECT_EQ(testing_host::count("ombrel_tf_buffer_take_data") +
                testing_host::count("ombrel_torch_buffer_take_data"),
            0u);
}

TYPED_TEST(BufferTest, FromTheHostRefusesUnusableBuffers) {
  EXPECT_EQ(TypeParam::from_ombrel_buffer(nullptr).error(), Error::invalid_argument());
  auto* empty = host_buffer<TypeParam>({});
  EXPECT_EQ(TypeParam::from_ombrel_buffer(empty).error(), Error::invalid_argument());
  TypeParam::Traits::destroy(empty);  // still the caller's
  auto* no_data = TypeParam::Traits::buffer_new(nullptr, 0);
  EXPECT_EQ(TypeParam::from_ombrel_buffer(no_data).error(), Error::invalid_argument());
  TypeParam::Traits::destroy(no_data);
}

TYPED_TEST(BufferTest, HostWithoutABufferGivesInvalidArgument) {
  testing_host::fail("ombrel_tf_buffer_new", 0);
  testing_host::fail("ombrel_torch_buffer_new", 0);
  uint8_t byte = 1;
  EXPECT_EQ(TypeParam::new_({&byte, 1}).error(), Error::invalid_argument());
}

TYPED_TEST(BufferTest, MovesKeepOneOwner) {
  std::vector<uint8_t> mine = {7};
  auto a = TypeParam::new_(mine);
  ASSERT_TRUE(a.ok());
  TypeParam b = std::move(*a);
  EXPECT_EQ(b.as_slice().data(), mine.data());
  auto c = TypeParam::from_ombrel_buffer(host_buffer<TypeParam>({1}));
  ASSERT_TRUE(c.ok());
  b = std::move(*c);  // the replaced buffer gives our bytes back and goes
  EXPECT_EQ(testing_host::live_buffers(), 1u);
  EXPECT_EQ(mine, std::vector<uint8_t>{7});
}

}  // namespace
}  // namespace ombrel::ops
