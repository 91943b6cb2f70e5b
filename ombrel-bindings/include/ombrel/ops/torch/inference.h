// Torch inference (the jitload forward call) over a single model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/ops/inference_model.h"
#include "ombrel/ops/torch/buffer.h"
#include "ombrel/ops/torch/tensor.h"
#include "ombrel/resources/single_model.h"

namespace ombrel::ops::torch::inference {

// The pointers are borrowed: the tensors and run-options buffer must outlive the arguments.
struct InferenceArgs {
  const ffi::ombrel_torch_buffer* run_options = nullptr;
  std::vector<const ffi::ombrel_torch_tensor*> in_tensors;
  int32_t nr_outputs = 0;

  static InferenceArgs new_() { return {}; }
  void set_run_options(const buffer::Buffer& b) { run_options = b.inner(); }
  // Appends the tensor's host record; a wire tensor makes a new host tensor here.
  Result<void> add_input(const tensor::TensorAny& tensor);
  void set_nr_outputs(int32_t n) { nr_outputs = n; }
};

// Holds the host's output tensors; dropping it destroys none of them.
struct InferenceResult {
  std::vector<ffi::ombrel_torch_tensor*> out_tensors;

  static InferenceResult new_(size_t count) {
    return {std::vector<ffi::ombrel_torch_tensor*>(count)};
  }
  static InferenceResult from_vec(std::vector<ffi::ombrel_torch_tensor*> tensors) {
    return {std::move(tensors)};
  }
};

// The Torch inference calls on a single model. Loading and unloading need no host call.
class Model final : public InferenceModel<InferenceArgs, InferenceResult> {
 public:
  explicit Model(resources::single_model::SingleModel model) : model_(std::move(model)) {}

  Result<void> load(session::Session&) override { return {}; }
  // nr_outputs outputs, filled by the host. InvalidArgument, without a host call, for a negative
  // nr_outputs or more than 2^31 - 1 inputs.
  Result<InferenceResult> run(session::Session& sess, const InferenceArgs& args) override;
  Result<void> unload(session::Session&) override { return {}; }

  resources::single_model::SingleModel& model() { return model_; }

 private:
  resources::single_model::SingleModel model_;
};

}  // namespace ombrel::ops::torch::inference
