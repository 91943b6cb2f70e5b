// The byte buffer of the TensorFlow and Torch host calls, written once for both. `Traits` gives
// Record and the host's buffer_new, get_data, take_data and destroy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ombrel/lib.h"

namespace ombrel::ops::internal {

// Owns its host buffer: dropping the value destroys it. A buffer made over the caller's bytes
// (ombrel_owned false) gives them back to the caller first, so they are never freed. Move-only.
template <class T>
class Buffer {
 public:
  using Traits = T;
  using Record = typename Traits::Record;

  // The host buffer borrows `bytes`, which must outlive it. InvalidArgument when the host makes
  // no buffer.
  static Result<Buffer> new_(std::span<uint8_t> bytes) {
    Record* b = Traits::buffer_new(bytes.data(), bytes.size());
    if (b == nullptr) return util::Err{Error::invalid_argument()};
    return Buffer(b, false);
  }
  // Takes over a host buffer; InvalidArgument for a null buffer, no data or a length of 0.
  static Result<Buffer> from_ombrel_buffer(Record* buffer) {
    if (buffer == nullptr) return util::Err{Error::invalid_argument()};
    size_t len = 0;
    if (Traits::get_data(buffer, &len) == nullptr || len == 0) {
      return util::Err{Error::invalid_argument()};
    }
    return Buffer(buffer, true);
  }

  Buffer(Buffer&& o) noexcept : inner_(o.inner_), ombrel_owned_(o.ombrel_owned_) {
    o.inner_ = nullptr;
  }
  Buffer& operator=(Buffer&& o) noexcept {
    if (this != &o) {
      release();
      inner_ = o.inner_;
      ombrel_owned_ = o.ombrel_owned_;
      o.inner_ = nullptr;
    }
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { release(); }

  // The bytes the host holds, as many as it reports.
  std::span<const uint8_t> as_slice() const { return bytes(); }
  std::span<uint8_t> as_mut_slice() { return bytes(); }
  Record* inner() const { return inner_; }
  bool ombrel_owned() const { return ombrel_owned_; }

 private:
  Buffer(Record* b, bool owned) : inner_(b), ombrel_owned_(owned) {}

  std::span<uint8_t> bytes() const {
    size_t len = 0;
    auto* data = static_cast<uint8_t*>(Traits::get_data(inner_, &len));
    if (data == nullptr) return {};
    return {data, len};
  }

  void release() {
    if (inner_ == nullptr) return;
    if (!ombrel_owned_) {
      size_t len = 0;
      (void)Traits::take_data(inner_, &len);
    }
    Traits::destroy(inner_);
    inner_ = nullptr;
  }

  Record* inner_;
  bool ombrel_owned_;
};

}  // namespace ombrel::ops::internal
