// The interface of the three host resource wrappers.
#pragma once

#include "ombrel/ffi.h"
#include "ombrel/lib.h"

namespace ombrel::resources {

class Resource {
 public:
  virtual ~Resource() = default;

  // Built from the host's identifier of the resource: present once it is above 0.
  virtual OmbrelId id() const = 0;
  bool initialized() const { return id().has_id(); }
  // The record's host resource when initialised, else null (also when the host left it null).
  const ffi::ombrel_resource* to_ombrel_ptr() const;
  ffi::ombrel_resource* to_mut_ombrel_ptr();
  // Initialised: the host's destroy call. Not initialised: success without any host call.
  virtual Result<void> destroy() = 0;

  // The concrete wrapper behind the interface, or null when it is another one.
  template <class T>
  const T* as_any() const {
    return dynamic_cast<const T*>(this);
  }
  template <class T>
  T* as_mut_any() {
    return dynamic_cast<T*>(this);
  }

 protected:
  // The leading `resource` field of the wrapped record; null without a record.
  virtual ffi::ombrel_resource* record_resource() const = 0;
};

}  // namespace ombrel::resources
