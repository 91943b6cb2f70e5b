#include "ombrel/ops/tensor_any.h"

#include <gtest/gtest.h>

#include "ombrel/ops/tensorflow/lite/tensor.h"
#include "ombrel/ops/tensorflow/tensor.h"
#include "ombrel/ops/torch/tensor.h"

namespace ombrel::ops {
namespace {

template <class Traits>
class HostTensorTest : public ::testing::Test {};

using AllTraits = ::testing::Types<tensorflow::tensor::Traits, tensorflow::lite::tensor::Traits,
                                   torch::tensor::Traits>;
TYPED_TEST_SUITE(HostTensorTest, AllTraits);

TYPED_TEST(HostTensorTest, ViewsTheRecordItWasGiven) {
  using Record = typename TypeParam::Record;
  using DataType = typename TypeParam::DataType;
  Record record;
  for (uint32_t code : {0u, 1u, 7u, 19u, 99u}) {
    SCOPED_TRACE(code);
    record.data_type = code;
    auto t = internal::HostTensor<TypeParam>::from_ptr(&record);
    ASSERT_TRUE(t.ok());
    const internal::TensorAny<TypeParam>& any = *t;
    EXPECT_EQ(any.data_type(), DataType::from_int(code));
    EXPECT_EQ(*any.inner(), &record);
    EXPECT_EQ(*any.inner_mut(), &record);
  }
}

TYPED_TEST(HostTensorTest, NullRecordIsRefused) {
  auto t = internal::HostTensor<TypeParam>::from_ptr(nullptr);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), Error::invalid_argument());
}

}  // namespace
}  // namespace ombrel::ops
