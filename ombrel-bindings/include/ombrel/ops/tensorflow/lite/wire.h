// TensorFlow Lite host records to and from the agent's wire messages.
#pragma once

#include <cstddef>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/ops/tensor_wire.h"
#include "ombrel/ops/tensorflow/lite/inference.h"
#include "ombrel/ops/tensorflow/lite/tensor.h"
#include "protocols/tensorflow.pb.h"

namespace ombrel::ops::tensorflow::lite {

namespace tensor {

// The tensor interface over a TFLiteTensor, which must outlive it.
using WireTensor = ops::internal::WireTensor<Traits, protocols::tensorflow::TFLiteTensor>;

// A copy of the host tensor; the host's element-type code travels unchanged (its Float32, 1,
// as the wire's 1). InvalidArgument for null data or dims, a negative nr_dims or a number above
// TFLiteType's 19.
Result<protocols::tensorflow::TFLiteTensor> to_wire(const ffi::ombrel_tflite_tensor& t);

}  // namespace tensor

namespace inference {

// Output `index` as a TFLiteTensor; TensorFlowLite Error past the outputs or for a null one.
Result<protocols::tensorflow::TFLiteTensor> get_grpc_output(const InferenceResult& result,
                                                            size_t index);

// The run request of the arguments, session_id and model_id left 0 for the caller.
// InvalidArgument for a null input tensor or one that the conversion refuses.
Result<protocols::tensorflow::TensorflowLiteModelRunRequest> to_run_request(
    const InferenceArgs& args);

}  // namespace inference

}  // namespace ombrel::ops::tensorflow::lite
