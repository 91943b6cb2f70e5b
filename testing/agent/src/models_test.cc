#include "models.h"

#include <gtest/gtest.h>

#include <string>

#include "genop_test_support.h"

namespace testing_agent::internal {
namespace {

std::vector<uint8_t> file_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(AffineModelTest, ReadFromTheFileHeader) {
  struct Case {
    std::string file;
    float scale;
    float offset;
  };
  const Case cases[] = {
      {"ombrel-affine 2 0.5\nweights follow", 2.0f, 0.5f},
      {"ombrel-affine -1.25 3", -1.25f, 3.0f},
      {"ombrel-affine 4", 1.0f, 0.0f},    // no offset: the identity
      {"ombrel-affine x y", 1.0f, 0.0f},  // not numbers
      {"some other model", 1.0f, 0.0f},
      {"", 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    auto model = affine_from(file_of(c.file));
    EXPECT_EQ(model.scale, c.scale) << c.file;
    EXPECT_EQ(model.offset, c.offset) << c.file;
  }
}

template <class Tensor>
Tensor tensor(std::vector<float> values, int32_t type, decltype(Tensor::dims) dims) {
  Tensor t;
  t.data = test::arg_of(values).buf;
  t.type_ = type;
  t.dims = std::move(dims);
  return t;
}

TEST(AffineModelTest, FloatOutputsAreMappedAndOthersCopiedPerFramework) {
  const Affine model{2.0f, 1.0f};
  const std::vector<float> x = {1, 2, 3, 4, 5, 6};
  const std::vector<float> y = {3, 5, 7, 9, 11, 13};

  std::vector<protocols::tensorflow::TFTensor> tf = {
      tensor<protocols::tensorflow::TFTensor>(x, kTfFloat, {2, 3}),
      tensor<protocols::tensorflow::TFTensor>(x, 3, {6})};  // INT32: copied
  auto tf_out = run_model(model, tf, 3);
  ASSERT_TRUE(tf_out);
  ASSERT_EQ(tf_out->size(), 3u);
  EXPECT_EQ((*tf_out)[0].data, test::arg_of(y).buf);
  EXPECT_EQ((*tf_out)[0].dims, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ((*tf_out)[0].type_, kTfFloat);
  EXPECT_EQ((*tf_out)[1].data, tf[1].data);
  EXPECT_EQ((*tf_out)[1].type_, 3);
  EXPECT_EQ((*tf_out)[2].data, test::arg_of(y).buf);  // output 2 from input 0

  std::vector<protocols::tensorflow::TFLiteTensor> lite = {
      tensor<protocols::tensorflow::TFLiteTensor>(x, kTfLiteFloat32, {6})};
  auto lite_out = run_model(model, lite, 1);
  ASSERT_TRUE(lite_out);
  EXPECT_EQ((*lite_out)[0].data, test::arg_of(y).buf);

  std::vector<protocols::torch::TorchTensor> torch = {
      tensor<protocols::torch::TorchTensor>(x, kTorchFloat, {3, 2}),
      tensor<protocols::torch::TorchTensor>(x, kTfFloat, {6})};  // 1 is UInt8 for Torch
  auto torch_out = run_model(model, torch, 2);
  ASSERT_TRUE(torch_out);
  EXPECT_EQ((*torch_out)[0].data, test::arg_of(y).buf);
  EXPECT_EQ((*torch_out)[1].data, torch[1].data);
}

TEST(AffineModelTest, RepliesThatRepeatInputsPastTheLimitAreRefused) {
  struct Case {
    size_t input_bytes;
    size_t outputs;
    bool fits;
  };
  const Case cases[] = {
      {4 << 20, 300, false},   // 1.2 GiB of copies of one small request
      {1 << 20, 1024, false},  // exactly 1 GiB of data, and the dimensions on top
      {4 << 20, 3, true},
      {0, kMaxOutputs, true},
  };
  for (const auto& c : cases) {
    protocols::torch::TorchTensor in;
    in.type_ = 3;  // not float32: copied unchanged
    in.dims = {static_cast<uint32_t>(c.input_bytes)};
    in.data.assign(c.input_bytes, uint8_t{7});
    std::vector<protocols::torch::TorchTensor> inputs = {in};
    auto out = run_model(Affine{}, inputs, c.outputs);
    ASSERT_EQ(out.ok(), c.fits) << c.input_bytes << " x " << c.outputs;
    if (c.fits) {
      EXPECT_EQ(out->size(), c.outputs);
      EXPECT_EQ(out->back().data, in.data);
    } else {
      EXPECT_EQ(out.error().code, AgentError::TooLarge);
    }
  }
}

TEST(AffineModelTest, NoOutputsAskedOfNoInputsIsFine) {
  auto out = run_model(Affine{}, std::span<const protocols::tensorflow::TFTensor>{}, 0);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
}

TEST(AffineModelTest, BadTensorsAreRefused) {
  using protocols::torch::TorchTensor;
  struct Case {
    std::string name;
    std::vector<TorchTensor> inputs;
    size_t outputs;
  };
  const Case cases[] = {
      {"outputs of no input", {}, 1},
      {"too many outputs", {tensor<TorchTensor>({1}, kTorchFloat, {1})}, kMaxOutputs + 1},
      {"float data short of its dimensions", {tensor<TorchTensor>({1, 2}, kTorchFloat, {3})}, 1},
      {"a negative dimension", {tensor<TorchTensor>({}, kTorchFloat, {0xFFFFFFFFu})}, 1},
      {"dimensions past the limit",
       {tensor<TorchTensor>({1}, kTorchFloat, {1u << 20, 1u << 20, 1u << 20})},
       1},
  };
  for (const auto& c : cases) {
    auto out = run_model(Affine{}, c.inputs, c.outputs);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().code, AgentError::BadTensor) << c.name;
  }
}

}  // namespace
}  // namespace testing_agent::internal
