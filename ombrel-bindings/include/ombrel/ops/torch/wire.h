// Torch host records to and from the agent's wire messages.
#pragma once

#include <cstddef>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/ops/tensor_wire.h"
#include "ombrel/ops/torch/inference.h"
#include "ombrel/ops/torch/tensor.h"
#include "protocols/torch.pb.h"

namespace ombrel::ops::torch {

namespace tensor {

// The tensor interface over a TorchTensor, which must outlive it. Its unsigned dimensions reach
// the host as signed 32-bit values, bit for bit.
using WireTensor = ops::internal::WireTensor<Traits, protocols::torch::TorchTensor>;

// A copy of the host tensor; each signed dimension keeps its bits in the unsigned wire field
// (-1 becomes 4294967295). InvalidArgument for null data or dims, a negative nr_dims or a
// number above TorchDataType's 7.
Result<protocols::torch::TorchTensor> to_wire(const ffi::ombrel_torch_tensor& t);

}  // namespace tensor

namespace inference {

// Output `index` as a TorchTensor: OutOfRange past the outputs, Unavailable for a null output.
Result<protocols::torch::TorchTensor> get_grpc_output(const InferenceResult& result, size_t index);

// The forward request of the arguments, session_id and model_id left 0 for the caller; no run
// options give empty ones. InvalidArgument for a null input tensor, one that the conversion
// refuses, or run options without data but with a length.
Result<protocols::torch::TorchJitloadForwardRequest> to_run_request(const InferenceArgs& args);

}  // namespace inference

}  // namespace ombrel::ops::torch
