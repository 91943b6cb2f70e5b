// TensorFlow inference over a saved model.
#pragma once

#include <cstddef>
#include <vector>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/ops/inference_model.h"
#include "ombrel/ops/tensorflow/buffer.h"
#include "ombrel/ops/tensorflow/node.h"
#include "ombrel/ops/tensorflow/status.h"
#include "ombrel/ops/tensorflow/tensor.h"
#include "ombrel/resources/tf_saved_model.h"

namespace ombrel::ops::tensorflow::inference {

// The node records are copies that share their names with the nodes, and the pointers are
// borrowed: the nodes, tensors and run-options buffer must outlive the arguments.
struct InferenceArgs {
  const ffi::ombrel_tf_buffer* run_options = nullptr;
  std::vector<ffi::ombrel_tf_node> in_nodes;
  std::vector<const ffi::ombrel_tf_tensor*> in_tensors;
  std::vector<ffi::ombrel_tf_node> out_nodes;

  static InferenceArgs new_() { return {}; }
  void set_run_options(const buffer::Buffer& b) { run_options = b.inner(); }
  // Appends the node and the tensor's host record; a wire tensor makes a new host tensor here.
  Result<void> add_input(const node::Node& node, const tensor::TensorAny& tensor);
  void request_output(const node::Node& node) { out_nodes.push_back(*node.inner()); }
};

// Holds the host's output tensors; dropping it destroys none of them.
struct InferenceResult {
  std::vector<ffi::ombrel_tf_tensor*> out_tensors;
  Status status;

  // `count` null outputs.
  static InferenceResult new_(size_t count) {
    return {std::vector<ffi::ombrel_tf_tensor*>(count), {}};
  }
  static InferenceResult from_vec(std::vector<ffi::ombrel_tf_tensor*> tensors) {
    return {std::move(tensors), {}};
  }
};

// The TensorFlow inference calls on a saved model.
class Model final : public InferenceModel<InferenceArgs, InferenceResult, Status> {
 public:
  explicit Model(resources::tf_saved_model::TFSavedModel model) : model_(std::move(model)) {}

  // The host's status on success.
  Result<Status> load(session::Session& sess) override;
  // As many outputs as out_nodes, filled by the host. InvalidArgument, without a host call, when
  // in_nodes and in_tensors differ in length or a count exceeds 2^31 - 1.
  Result<InferenceResult> run(session::Session& sess, const InferenceArgs& args) override;
  Result<void> unload(session::Session& sess) override;

  resources::tf_saved_model::TFSavedModel& model() { return model_; }

 private:
  resources::tf_saved_model::TFSavedModel model_;
};

}  // namespace ombrel::ops::tensorflow::inference
