// The TensorFlow host buffer (run options and other opaque bytes).
#pragma once

#include "ombrel/ffi.h"
#include "ombrel/host_calls.h"
#include "ombrel/ops/buffer_any.h"

namespace ombrel::ops::tensorflow::buffer {

// Binds the shared owning buffer template to the TensorFlow host calls, forwarding each one
// unchanged, so ownership, null checks and release order are all decided in the template.
struct Traits {
  using Record = ffi::ombrel_tf_buffer;
  static Record* buffer_new(uint8_t* data, size_t size) {
    return ffi::ombrel_tf_buffer_new(data, size);
  }
  static void* get_data(const Record* b, size_t* size) {
    return ffi::ombrel_tf_buffer_get_data(b, size);
  }
  // Must run before destroy when the bytes are the caller's; the template skips it for buffers
  // taken over from the host.
  static void* take_data(Record* b, size_t* size) {
    return ffi::ombrel_tf_buffer_take_data(b, size);
  }
  static void destroy(Record* b) { ffi::ombrel_tf_buffer_destroy(b); }
};

using Buffer = ops::internal::Buffer<Traits>;

}  // namespace ombrel::ops::tensorflow::buffer
