#include "ombrel/ops/tensorflow/inference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ombrel/host_calls.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::tensorflow::inference {
namespace {

using resources::tf_saved_model::TFSavedModel;

class TfInferenceTest : public testing_host::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    auto s = session::Session::new_(0);
    ASSERT_TRUE(s.ok());
    sess_ = std::make_unique<session::Session>(std::move(*s));
    auto fresh = TFSavedModel::new_();
    ASSERT_TRUE(fresh.ok());
    const uint8_t part[] = {1};
    auto m = TFSavedModel::from_in_memory(*fresh, part, part, part);
    ASSERT_TRUE(m.ok());
    model_ = std::make_unique<Model>(*m);
  }

  // A host tensor of four floats with dimensions 2 x 2.
  ffi::ombrel_tf_tensor* host_tensor() {
    const int64_t dims[] = {2, 2};
    auto* t = ffi::ombrel_tf_tensor_new(2, dims, 1);
    void* data = std::malloc(16);
    std::memset(data, 0x3F, 16);
    EXPECT_EQ(ffi::ombrel_tf_tensor_set_data(t, data, 16), 0);
    return t;
  }

  std::unique_ptr<session::Session> sess_;
  std::unique_ptr<Model> model_;
};

TEST_F(TfInferenceTest, LoadRunUnload) {
  auto status = model_->load(*sess_);
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->is_ok());
  EXPECT_EQ(status->message(), "loaded");

  auto in = node::Node::new_("x", 0);
  auto out_a = node::Node::new_("y", 1);
  auto out_b = node::Node::new_("z", 2);
  ASSERT_TRUE(in.ok() && out_a.ok() && out_b.ok());
  auto* input = host_tensor();
  auto tensor = tensor::HostTensor::from_ptr(input);
  ASSERT_TRUE(tensor.ok());
  InferenceArgs args;
  ASSERT_TRUE(args.add_input(*in, *tensor).ok());
  args.request_output(*out_a);
  args.request_output(*out_b);
  EXPECT_EQ(args.in_nodes[0].name, in->inner()->name);
  EXPECT_EQ(args.in_tensors[0], input);

  auto r = model_->run(*sess_, args);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->out_tensors.size(), 2u);
  for (auto* t : r->out_tensors) {
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, input);
    EXPECT_EQ(t->nr_dims, 2);
    EXPECT_EQ(t->size, 16u);
  }
  EXPECT_EQ(r->status.message(), "ran");
  auto call = testing_host::calls_to("ombrel_tf_session_run");
  ASSERT_EQ(call.size(), 1u);
  EXPECT_EQ(call[0].args[2], 1);  // inputs
  EXPECT_EQ(call[0].args[3], 2);  // outputs
  EXPECT_TRUE(model_->unload(*sess_).ok());
}

TEST_F(TfInferenceTest, RunWithoutRequestedOutputs) {
  ASSERT_TRUE(model_->load(*sess_).ok());
  auto r = model_->run(*sess_, InferenceArgs::new_());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->out_tensors.empty());
  EXPECT_EQ(testing_host::calls_to("ombrel_tf_session_run")[0].args,
            (std::vector<int64_t>{model_->model().id().to_i64(), 0, 0, 0}));
}

TEST_F(TfInferenceTest, RunPassesTheRunOptionsBuffer) {
  ASSERT_TRUE(model_->load(*sess_).ok());
  std::vector<uint8_t> opts = {1, 2};
  auto buf = buffer::Buffer::new_(opts);
  ASSERT_TRUE(buf.ok());
  InferenceArgs args;
  args.set_run_options(*buf);
  EXPECT_EQ(args.run_options, buf->inner());
  ASSERT_TRUE(model_->run(*sess_, args).ok());
  EXPECT_EQ(testing_host::calls_to("ombrel_tf_session_run")[0].args[1], 1);
}

TEST_F(TfInferenceTest, MismatchedInputsNeverReachTheHost) {
  ASSERT_TRUE(model_->load(*sess_).ok());
  InferenceArgs args;
  args.in_tensors.push_back(nullptr);  // a tensor without its node
  EXPECT_EQ(model_->run(*sess_, args).error(), Error::invalid_argument());
  EXPECT_EQ(testing_host::count("ombrel_tf_session_run"), 0u);
}

TEST_F(TfInferenceTest, HostRefusalsAreRuntimeErrors) {
  // Not loaded yet: the host refuses the run, and the status it filled is dropped.
  EXPECT_EQ(model_->run(*sess_, {}).error(), Error::runtime(22));
  EXPECT_EQ(model_->unload(*sess_).error(), Error::runtime(22));
  ASSERT_TRUE(model_->model().destroy().ok());
  EXPECT_EQ(model_->load(*sess_).error(), Error::runtime(2));  // no such model any more
}

}  // namespace
}  // namespace ombrel::ops::tensorflow::inference
