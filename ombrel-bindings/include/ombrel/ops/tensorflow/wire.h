// TensorFlow host records to and from the agent's wire messages.
#pragma once

#include <cstddef>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/ops/tensor_wire.h"
#include "ombrel/ops/tensorflow/inference.h"
#include "ombrel/ops/tensorflow/node.h"
#include "ombrel/ops/tensorflow/tensor.h"
#include "protocols/tensorflow.pb.h"

namespace ombrel::ops::tensorflow {

namespace tensor {

// The tensor interface over a TFTensor, which must outlive it.
using WireTensor = ops::internal::WireTensor<Traits, protocols::tensorflow::TFTensor>;

// A copy of the host tensor; the element-type number travels unchanged. InvalidArgument for null
// data or dims, a negative nr_dims or a number above TFDataType's 23.
Result<protocols::tensorflow::TFTensor> to_wire(const ffi::ombrel_tf_tensor& t);

}  // namespace tensor

namespace node {

// The record's name and id; a name that is not valid UTF-8 travels as "blah". InvalidArgument
// for a null name.
Result<protocols::tensorflow::TFNode> to_wire(const ffi::ombrel_tf_node& record);
protocols::tensorflow::TFNode to_wire(const Node& node);
// A new host node with the message's name and id.
Result<Node> from_wire(const protocols::tensorflow::TFNode& wire);

}  // namespace node

namespace inference {

// Output `index` as a TFTensor: OutOfRange past the outputs, Unavailable for a null output.
Result<protocols::tensorflow::TFTensor> get_grpc_output(const InferenceResult& result,
                                                        size_t index);

// The run request of the arguments, session_id and model_id left 0 for the caller.
// InvalidArgument without run options, for a null input tensor, or for any node or tensor that
// the conversions above refuse.
Result<protocols::tensorflow::TensorflowModelRunRequest> to_run_request(const InferenceArgs& args);

}  // namespace inference

}  // namespace ombrel::ops::tensorflow
