#include "ombrel/ops/tensorflow/inference.h"

#include <climits>

#include "ombrel/host_calls.h"

namespace ombrel::ops::tensorflow::inference {

Result<void> InferenceArgs::add_input(const node::Node& node, const tensor::TensorAny& tensor) {
  auto record = tensor.inner();
  if (!record) return util::Err{std::move(record).error()};
  in_nodes.push_back(*node.inner());
  in_tensors.push_back(*record);
  return {};
}

Result<Status> Model::load(session::Session& sess) {
  Status status;
  if (auto st = from_status(
          ffi::ombrel_tf_session_load(sess.inner_mut(), model_.inner_mut(), status.inner_mut()));
      !st) {
    return util::Err{std::move(st).error()};
  }
  return status;
}

Result<InferenceResult> Model::run(session::Session& sess, const InferenceArgs& args) {
  if (args.in_nodes.size() != args.in_tensors.size() || args.in_nodes.size() > INT_MAX ||
      args.out_nodes.size() > INT_MAX) {
    return util::Err{Error::invalid_argument()};
  }
  InferenceResult result = InferenceResult::new_(args.out_nodes.size());
  if (auto st = from_status(ffi::ombrel_tf_session_run(
          sess.inner_mut(), model_.inner_mut(), args.run_options, args.in_nodes.data(),
          args.in_tensors.data(), static_cast<int>(args.in_nodes.size()), args.out_nodes.data(),
          result.out_tensors.data(), static_cast<int>(args.out_nodes.size()),
          result.status.inner_mut()));
      !st) {
    return util::Err{std::move(st).error()};
  }
  return result;
}

Result<void> Model::unload(session::Session& sess) {
  Status status;
  return from_status(
      ffi::ombrel_tf_session_delete(sess.inner_mut(), model_.inner_mut(), status.inner_mut()));
}

}  // namespace ombrel::ops::tensorflow::inference
