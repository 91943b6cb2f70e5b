#include "ombrel/ops/tensorflow/lite/wire.h"

namespace ombrel::ops::tensorflow::lite {

namespace tensor {

Result<protocols::tensorflow::TFLiteTensor> to_wire(const ffi::ombrel_tflite_tensor& t) {
  return ops::internal::tensor_to_wire<Traits, protocols::tensorflow::TFLiteTensor>(t);
}

}  // namespace tensor

namespace inference {

Result<protocols::tensorflow::TFLiteTensor> get_grpc_output(const InferenceResult& result,
                                                            size_t index) {
  if (index >= result.out_tensors.size() || result.out_tensors[index] == nullptr) {
    return util::Err{Error::tensorflow_lite(Code::Error)};
  }
  return tensor::to_wire(*result.out_tensors[index]);
}

Result<protocols::tensorflow::TensorflowLiteModelRunRequest> to_run_request(
    const InferenceArgs& args) {
  protocols::tensorflow::TensorflowLiteModelRunRequest req;
  req.in_tensors.reserve(args.in_tensors.size());
  for (const ffi::ombrel_tflite_tensor* t : args.in_tensors) {
    if (t == nullptr) return util::Err{Error::invalid_argument()};
    auto w = tensor::to_wire(*t);
    if (!w) return util::Err{std::move(w).error()};
    req.in_tensors.push_back(std::move(*w));
  }
  req.nr_outputs = args.nr_outputs;
  return req;
}

}  // namespace inference

}  // namespace ombrel::ops::tensorflow::lite
