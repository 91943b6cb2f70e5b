// TensorFlow Lite tensors: the tensor interface and its implementation over a host tensor.
#pragma once

#include <cstdint>

#include "ombrel/ffi.h"
#include "ombrel/host_calls.h"
#include "ombrel/ops/element_types.h"
#include "ombrel/ops/tensor_any.h"

namespace ombrel::ops::tensorflow::lite::tensor {

struct Traits {
  using Record = ffi::ombrel_tflite_tensor;
  using Dim = int32_t;
  using DataType = lite::Type;
  // TFLiteType INT4. The host's code travels unchanged, one off from the schema's names.
  static constexpr uint32_t kMaxWireType = 19;

  static Record* new_tensor(int nr_dims, const Dim* dims, uint32_t type) {
    return ffi::ombrel_tflite_tensor_new(nr_dims, dims, type);
  }
  static int set_data(Record* t, void* data, size_t size) {
    return ffi::ombrel_tflite_tensor_set_data(t, data, size);
  }
};

using TensorAny = ops::internal::TensorAny<Traits>;
using HostTensor = ops::internal::HostTensor<Traits>;

}  // namespace ombrel::ops::tensorflow::lite::tensor
