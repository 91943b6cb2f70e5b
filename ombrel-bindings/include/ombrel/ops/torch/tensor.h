// Torch tensors: the tensor interface and its implementation over a host tensor.
#pragma once

#include <cstdint>

#include "ombrel/ffi.h"
#include "ombrel/host_calls.h"
#include "ombrel/ops/element_types.h"
#include "ombrel/ops/tensor_any.h"

namespace ombrel::ops::torch::tensor {

struct Traits {
  using Record = ffi::ombrel_torch_tensor;
  using Dim = int32_t;
  using DataType = torch::DataType;
  static constexpr uint32_t kMaxWireType = 7;  // TorchDataType FLOAT

  static Record* new_tensor(int nr_dims, const Dim* dims, uint32_t type) {
    return ffi::ombrel_torch_tensor_new(nr_dims, dims, type);
  }
  static int set_data(Record* t, void* data, size_t size) {
    return ffi::ombrel_torch_tensor_set_data(t, data, size);
  }
};

using TensorAny = ops::internal::TensorAny<Traits>;
using HostTensor = ops::internal::HostTensor<Traits>;

}  // namespace ombrel::ops::torch::tensor
