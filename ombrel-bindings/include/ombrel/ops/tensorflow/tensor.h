// TensorFlow tensors: the tensor interface and its implementation over a host tensor.
#pragma once

#include <cstdint>

#include "ombrel/ffi.h"
#include "ombrel/host_calls.h"
#include "ombrel/ops/element_types.h"
#include "ombrel/ops/tensor_any.h"

namespace ombrel::ops::tensorflow::tensor {

struct Traits {
  using Record = ffi::ombrel_tf_tensor;
  using Dim = int64_t;
  using DataType = tensorflow::DataType;
  static constexpr uint32_t kMaxWireType = 23;  // TFDataType UINT64

  static Record* new_tensor(int nr_dims, const Dim* dims, uint32_t type) {
    return ffi::ombrel_tf_tensor_new(nr_dims, dims, type);
  }
  static int set_data(Record* t, void* data, size_t size) {
    return ffi::ombrel_tf_tensor_set_data(t, data, size);
  }
};

using TensorAny = ops::internal::TensorAny<Traits>;
using HostTensor = ops::internal::HostTensor<Traits>;

}  // namespace ombrel::ops::tensorflow::tensor
