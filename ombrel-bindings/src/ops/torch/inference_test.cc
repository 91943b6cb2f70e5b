#include "ombrel/ops/torch/inference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ombrel/host_calls.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::torch::inference {
namespace {

using resources::single_model::SingleModel;

class TorchInferenceTest : public testing_host::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    auto s = session::Session::new_(0);
    ASSERT_TRUE(s.ok());
    sess_ = std::make_unique<session::Session>(std::move(*s));
    auto fresh = SingleModel::new_();
    ASSERT_TRUE(fresh.ok());
    const uint8_t file[] = {'P', 'K'};
    auto m = SingleModel::from_in_memory(*fresh, file);
    ASSERT_TRUE(m.ok());
    model_ = std::make_unique<Model>(*m);
  }

  std::unique_ptr<session::Session> sess_;
  std::unique_ptr<Model> model_;
};

TEST_F(TorchInferenceTest, LoadAndUnloadNeedNoHost) {
  size_t before = testing_host::calls().size();
  Model detached(SingleModel::from_ombrel(nullptr));
  EXPECT_TRUE(detached.load(*sess_).ok());
  EXPECT_TRUE(detached.unload(*sess_).ok());
  EXPECT_EQ(testing_host::calls().size(), before);
}

TEST_F(TorchInferenceTest, OneInputThreeOutputsWithRunOptions) {
  const int32_t dims[] = {1, -1};
  auto* in = ffi::ombrel_torch_tensor_new(2, dims, 7);
  ASSERT_EQ(ffi::ombrel_torch_tensor_set_data(in, std::malloc(4), 4), 0);
  auto input = tensor::HostTensor::from_ptr(in);
  ASSERT_TRUE(input.ok());
  std::vector<uint8_t> opts = {'o'};
  auto buf = buffer::Buffer::new_(opts);
  ASSERT_TRUE(buf.ok());

  InferenceArgs args;
  args.set_run_options(*buf);
  ASSERT_TRUE(args.add_input(*input).ok());
  args.set_nr_outputs(3);
  auto r = model_->run(*sess_, args);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->out_tensors.size(), 3u);
  for (auto* t : r->out_tensors) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dims[1], -1);
  }
  EXPECT_EQ(testing_host::calls_to("ombrel_torch_jitload_forward")[0].args,
            (std::vector<int64_t>{model_->model().id().to_i64(), 1, 1, 3}));
}

TEST_F(TorchInferenceTest, RefusedRunsAreErrors) {
  InferenceArgs args;
  args.set_nr_outputs(-2);
  EXPECT_EQ(model_->run(*sess_, args).error(), Error::invalid_argument());
  EXPECT_EQ(testing_host::count("ombrel_torch_jitload_forward"), 0u);
  testing_host::fail("ombrel_torch_jitload_forward", 5);
  EXPECT_EQ(model_->run(*sess_, {}).error(), Error::runtime(5));
}

}  // namespace
}  // namespace ombrel::ops::torch::inference
