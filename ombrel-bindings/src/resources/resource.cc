#include "ombrel/resources/resource.h"

namespace ombrel::resources {

const ffi::ombrel_resource* Resource::to_ombrel_ptr() const {
  return initialized() ? record_resource() : nullptr;
}

ffi::ombrel_resource* Resource::to_mut_ombrel_ptr() {
  return initialized() ? record_resource() : nullptr;
}

}  // namespace ombrel::resources
