// The conversions between host tensor records and wire tensor messages, written once for the
// three frameworks. `Traits` adds to those of ombrel/ops/tensor_any.h: kMaxWireType (the highest
// number of the wire enumeration), new_tensor and set_data (the host's constructor and set-data
// call). `Message` is the wire tensor: data (bytes), dims (repeated integers of Dim's width) and
// type_ (open enumeration).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "ombrel/ops/tensor_any.h"

namespace ombrel::ops::internal {

// A copy of the host tensor. InvalidArgument for null data or dims, a negative dimension count or
// an element type the wire enumeration does not know. Dimensions keep their bits: a Torch -1
// travels as 4294967295.
template <class Traits, class Message>
Result<Message> tensor_to_wire(const typename Traits::Record& t) {
  if (t.data == nullptr || t.dims == nullptr || t.nr_dims < 0 ||
      t.data_type > Traits::kMaxWireType) {
    return util::Err{Error::invalid_argument()};
  }
  Message m;
  const auto* bytes = static_cast<const uint8_t*>(t.data);
  m.data.assign(bytes, bytes + t.size);
  using WireDim = typename decltype(m.dims)::value_type;
  static_assert(sizeof(WireDim) == sizeof(typename Traits::Dim));
  m.dims.reserve(static_cast<size_t>(t.nr_dims));
  for (int32_t i = 0; i < t.nr_dims; ++i) m.dims.push_back(static_cast<WireDim>(t.dims[i]));
  m.type_ = static_cast<int32_t>(t.data_type);
  return m;
}

// A new host tensor with the message's dimensions, element-type number and a copy of its data,
// which the host tensor takes over. The caller owns the tensor.
template <class Traits, class Message>
Result<typename Traits::Record*> tensor_from_wire(const Message& m) {
  using Dim = typename Traits::Dim;
  using WireDim = typename decltype(m.dims)::value_type;
  static_assert(sizeof(WireDim) == sizeof(Dim) && std::is_integral_v<WireDim>);
  if (m.dims.size() > static_cast<size_t>(INT_MAX)) return util::Err{Error::invalid_argument()};
  // Same width, so an unsigned wire dimension is read as the signed host one, bit for bit.
  const Dim* dims = reinterpret_cast<const Dim*>(m.dims.data());
  auto* t =
      Traits::new_tensor(static_cast<int>(m.dims.size()), dims, static_cast<uint32_t>(m.type_));
  if (t == nullptr) return util::Err{Error::invalid_argument()};
  // Never empty, so that the tensor's data pointer is set even for no bytes.
  void* copy = std::malloc(std::max<size_t>(m.data.size(), 1));
  if (copy == nullptr) throw std::bad_alloc();
  if (!m.data.empty()) std::memcpy(copy, m.data.data(), m.data.size());
  if (auto st = from_status(Traits::set_data(t, copy, m.data.size())); !st) {
    std::free(copy);  // refused, so still ours
    return util::Err{std::move(st).error()};
  }
  return t;
}

// The tensor interface over a wire message, borrowed: the message must outlive the value.
template <class Traits, class Message>
class WireTensor final : public TensorAny<Traits> {
 public:
  using Record = typename Traits::Record;
  using DataType = typename Traits::DataType;

  explicit WireTensor(const Message& m) : msg_(&m) {}

  Result<const Record*> inner() const override {
    auto t = tensor_from_wire<Traits>(*msg_);
    if (!t) return util::Err{std::move(t).error()};
    return static_cast<const Record*>(*t);
  }
  Result<Record*> inner_mut() const override { return tensor_from_wire<Traits>(*msg_); }
  DataType data_type() const override {
    return DataType::from_int(static_cast<uint32_t>(msg_->type_));
  }

 private:
  const Message* msg_;
};

}  // namespace ombrel::ops::internal
