#include "ombrel/ops/tensorflow/lite/inference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ombrel/host_calls.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::tensorflow::lite::inference {
namespace {

using resources::single_model::SingleModel;

class LiteInferenceTest : public testing_host::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    auto s = session::Session::new_(0);
    ASSERT_TRUE(s.ok());
    sess_ = std::make_unique<session::Session>(std::move(*s));
    auto fresh = SingleModel::new_();
    ASSERT_TRUE(fresh.ok());
    const uint8_t file[] = {'T', 'F', 'L', '3'};
    auto m = SingleModel::from_in_memory(*fresh, file);
    ASSERT_TRUE(m.ok());
    model_ = std::make_unique<Model>(*m);
  }

  ffi::ombrel_tflite_tensor* host_tensor(uint32_t type) {
    const int32_t dims[] = {1, 3};
    auto* t = ffi::ombrel_tflite_tensor_new(2, dims, type);
    EXPECT_EQ(ffi::ombrel_tflite_tensor_set_data(t, std::malloc(12), 12), 0);
    return t;
  }

  std::unique_ptr<session::Session> sess_;
  std::unique_ptr<Model> model_;
};

TEST_F(LiteInferenceTest, OneInputThreeOutputs) {
  ASSERT_TRUE(model_->load(*sess_).ok());
  auto input = tensor::HostTensor::from_ptr(host_tensor(1));
  ASSERT_TRUE(input.ok());
  InferenceArgs args;
  ASSERT_TRUE(args.add_input(*input).ok());
  args.set_nr_outputs(3);
  auto r = model_->run(*sess_, args);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->out_tensors.size(), 3u);
  for (auto* t : r->out_tensors) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data_type, 1u);
  }
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(testing_host::calls_to("ombrel_tflite_session_run")[0].args,
            (std::vector<int64_t>{model_->model().id().to_i64(), 1, 3}));
  EXPECT_TRUE(model_->unload(*sess_).ok());
}

TEST_F(LiteInferenceTest, NegativeOutputCountNeverReachesTheHost) {
  ASSERT_TRUE(model_->load(*sess_).ok());
  InferenceArgs args;
  args.set_nr_outputs(-1);
  EXPECT_EQ(model_->run(*sess_, args).error(), Error::invalid_argument());
  EXPECT_EQ(testing_host::count("ombrel_tflite_session_run"), 0u);
}

TEST_F(LiteInferenceTest, HostRefusalsAreRuntimeErrors) {
  EXPECT_EQ(model_->run(*sess_, {}).error(), Error::runtime(22));  // not loaded
  EXPECT_EQ(model_->unload(*sess_).error(), Error::runtime(22));
  testing_host::fail("ombrel_tflite_session_load", 12);
  EXPECT_EQ(model_->load(*sess_).error(), Error::runtime(12));
}

}  // namespace
}  // namespace ombrel::ops::tensorflow::lite::inference
