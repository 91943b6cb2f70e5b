// What the three frameworks' tensors share: the tensor interface and its implementation over a
// host tensor record. Each framework names its instances in its own `tensor` module; the wire
// tensor implementation is in ombrel/ops/tensor_wire.h.
//
// `Traits` gives Record (the host tensor record), Dim (its dimension type) and DataType (the
// framework's element-type codes).
#pragma once

#include "ombrel/lib.h"

namespace ombrel::ops::internal {

template <class Traits>
class TensorAny {
 public:
  using Record = typename Traits::Record;
  using DataType = typename Traits::DataType;

  virtual ~TensorAny() = default;
  // A host tensor record describing this tensor. For a wire tensor every call makes a new host
  // tensor, which the caller then owns.
  virtual Result<const Record*> inner() const = 0;
  virtual Result<Record*> inner_mut() const = 0;
  virtual DataType data_type() const = 0;
};

// A host tensor, borrowed: its record must outlive the value.
template <class Traits>
class HostTensor final : public TensorAny<Traits> {
 public:
  using Record = typename Traits::Record;
  using DataType = typename Traits::DataType;

  // InvalidArgument for a null record.
  static Result<HostTensor> from_ptr(Record* record) {
    if (record == nullptr) return util::Err{Error::invalid_argument()};
    return HostTensor(record);
  }

  Result<const Record*> inner() const override { return static_cast<const Record*>(record_); }
  Result<Record*> inner_mut() const override { return record_; }
  DataType data_type() const override { return DataType::from_int(record_->data_type); }

 private:
  explicit HostTensor(Record* record) : record_(record) {}
  Record* record_;
};

}  // namespace ombrel::ops::internal
