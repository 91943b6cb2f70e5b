// TensorFlow Lite inference over a single model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/ops/inference_model.h"
#include "ombrel/ops/tensorflow/lite/tensor.h"
#include "ombrel/resources/single_model.h"

namespace ombrel::ops::tensorflow::lite::inference {

// The tensor pointers are borrowed: the tensors must outlive the arguments.
struct InferenceArgs {
  std::vector<const ffi::ombrel_tflite_tensor*> in_tensors;
  int32_t nr_outputs = 0;

  static InferenceArgs new_() { return {}; }
  // Appends the tensor's host record; a wire tensor makes a new host tensor here.
  Result<void> add_input(const tensor::TensorAny& tensor);
  void set_nr_outputs(int32_t n) { nr_outputs = n; }
};

// Holds the host's output tensors; dropping it destroys none of them.
struct InferenceResult {
  std::vector<ffi::ombrel_tflite_tensor*> out_tensors;
  uint8_t status = 0;  // a TensorFlow Lite status code, written by the host

  static InferenceResult new_(size_t count) {
    return {std::vector<ffi::ombrel_tflite_tensor*>(count), 0};
  }
  static InferenceResult from_vec(std::vector<ffi::ombrel_tflite_tensor*> tensors) {
    return {std::move(tensors), 0};
  }
};

// The TensorFlow Lite inference calls on a single model.
class Model final : public InferenceModel<InferenceArgs, InferenceResult> {
 public:
  explicit Model(resources::single_model::SingleModel model) : model_(std::move(model)) {}

  Result<void> load(session::Session& sess) override;
  // nr_outputs outputs, filled by the host. InvalidArgument, without a host call, for a negative
  // nr_outputs or more than 2^31 - 1 inputs.
  Result<InferenceResult> run(session::Session& sess, const InferenceArgs& args) override;
  Result<void> unload(session::Session& sess) override;

  resources::single_model::SingleModel& model() { return model_; }

 private:
  resources::single_model::SingleModel model_;
};

}  // namespace ombrel::ops::tensorflow::lite::inference
