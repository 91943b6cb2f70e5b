// The outcome record of the host's TensorFlow calls.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ombrel/ffi.h"

namespace ombrel::ops::tensorflow {

// Holds one ombrel_tf_status by value, zero-filled until the host fills it.
class Status {
 public:
  Status() { ffi::zero_fill(inner_); }
  static Status new_() { return Status(); }

  uint8_t error_code() const { return inner_.error_code; }
  // A copy of the host's message; "" when it is null or not valid UTF-8.
  std::string message() const;
  bool is_ok() const { return inner_.error_code == 0; }
  ffi::ombrel_tf_status* inner_mut() { return &inner_; }
  const ffi::ombrel_tf_status& inner() const { return inner_; }

  // The message, then " (id:", the code in decimal and ")".
  std::string to_string() const;

 private:
  ffi::ombrel_tf_status inner_;
};

std::ostream& operator<<(std::ostream& os, const Status& s);

}  // namespace ombrel::ops::tensorflow
