#include "ombrel/lib.h"

namespace ombrel {

std::string Error::to_string() const {
  switch (kind()) {
    case Kind::Runtime:
      return "Ombrel runtime error " + std::to_string(runtime_status());
    case Kind::InvalidArgument:
      return "An invalid argument was given to us";
    case Kind::Uninitialized:
      return "Uninitialized Ombrel object";
    case Kind::TensorFlow:
      return "TensorFlow error: " + std::string(ops::tensorflow::name(tensorflow_code()));
    case Kind::TensorFlowLite:
      return "TensorFlow Lite error: " +
             std::string(ops::tensorflow::lite::name(tensorflow_lite_code()));
    case Kind::Torch:
      return "Torch error: " + std::string(ops::torch::name(torch_code()));
    case Kind::Others:
      return "Error: " + others_text();
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.to_string(); }

Result<void> from_status(int status) {
  if (status == 0) return {};
  return util::Err{Error::runtime(static_cast<uint32_t>(status))};
}

std::string OmbrelId::to_string() const {
  return id_ ? std::to_string(*id_) : std::string("'Uninitialized object'");
}

std::ostream& operator<<(std::ostream& os, OmbrelId id) { return os << id.to_string(); }

}  // namespace ombrel
