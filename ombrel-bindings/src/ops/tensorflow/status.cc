#include "ombrel/ops/tensorflow/status.h"

#include "text.h"

namespace ombrel::ops::tensorflow {

std::string Status::message() const {
  return ombrel::internal::from_c_text(inner_.message).value_or(std::string());
}

std::string Status::to_string() const {
  return message() + " (id:" + std::to_string(inner_.error_code) + ")";
}

std::ostream& operator<<(std::ostream& os, const Status& s) { return os << s.to_string(); }

}  // namespace ombrel::ops::tensorflow
