#include "ombrel/ops/torch/wire.h"

namespace ombrel::ops::torch {

namespace tensor {

Result<protocols::torch::TorchTensor> to_wire(const ffi::ombrel_torch_tensor& t) {
  return ops::internal::tensor_to_wire<Traits, protocols::torch::TorchTensor>(t);
}

}  // namespace tensor

namespace inference {

Result<protocols::torch::TorchTensor> get_grpc_output(const InferenceResult& result, size_t index) {
  if (index >= result.out_tensors.size()) return util::Err{Error::torch(Code::OutOfRange)};
  const ffi::ombrel_torch_tensor* t = result.out_tensors[index];
  if (t == nullptr) return util::Err{Error::torch(Code::Unavailable)};
  return tensor::to_wire(*t);
}

Result<protocols::torch::TorchJitloadForwardRequest> to_run_request(const InferenceArgs& args) {
  protocols::torch::TorchJitloadForwardRequest req;
  if (const ffi::ombrel_torch_buffer* opts = args.run_options) {
    if (opts->data == nullptr && opts->size != 0) return util::Err{Error::invalid_argument()};
    if (opts->size != 0) req.run_options.assign(opts->data, opts->data + opts->size);
  }
  req.in_tensors.reserve(args.in_tensors.size());
  for (const ffi::ombrel_torch_tensor* t : args.in_tensors) {
    if (t == nullptr) return util::Err{Error::invalid_argument()};
    auto w = tensor::to_wire(*t);
    if (!w) return util::Err{std::move(w).error()};
    req.in_tensors.push_back(std::move(*w));
  }
  req.nr_outputs = args.nr_outputs;
  return req;
}

}  // namespace inference

}  // namespace ombrel::ops::torch
