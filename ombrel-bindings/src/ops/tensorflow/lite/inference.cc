#include "ombrel/ops/tensorflow/lite/inference.h"

#include <climits>

#include "ombrel/host_calls.h"

namespace ombrel::ops::tensorflow::lite::inference {

Result<void> InferenceArgs::add_input(const tensor::TensorAny& tensor) {
  auto record = tensor.inner();
  if (!record) return util::Err{std::move(record).error()};
  in_tensors.push_back(*record);
  return {};
}

Result<void> Model::load(session::Session& sess) {
  return from_status(ffi::ombrel_tflite_session_load(sess.inner_mut(), model_.inner_mut()));
}

Result<InferenceResult> Model::run(session::Session& sess, const InferenceArgs& args) {
  if (args.nr_outputs < 0 || args.in_tensors.size() > INT_MAX) {
    return util::Err{Error::invalid_argument()};
  }
  InferenceResult result = InferenceResult::new_(static_cast<size_t>(args.nr_outputs));
  if (auto st = from_status(ffi::ombrel_tflite_session_run(
          sess.inner_mut(), model_.inner_mut(), args.in_tensors.data(),
          static_cast<int>(args.in_tensors.size()), result.out_tensors.data(), args.nr_outputs,
          &result.status));
      !st) {
    return util::Err{std::move(st).error()};
  }
  return result;
}

Result<void> Model::unload(session::Session& sess) {
  return from_status(ffi::ombrel_tflite_session_delete(sess.inner_mut(), model_.inner_mut()));
}

}  // namespace ombrel::ops::tensorflow::lite::inference
