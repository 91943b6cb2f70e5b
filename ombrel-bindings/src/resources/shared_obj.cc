#include "ombrel/resources/shared_obj.h"

#include <memory>

#include "host_bytes.h"
#include "ombrel/host_calls.h"
#include "text.h"

namespace ombrel::resources::shared_obj {

Result<SharedObject> SharedObject::new_(std::string_view path) {
  auto c_path = ombrel::internal::to_c_path(path);
  if (!c_path) return util::Err{std::move(c_path).error()};
  std::unique_ptr<ffi::ombrel_shared_object> record(ffi::new_zeroed<ffi::ombrel_shared_object>());
  if (auto st = from_status(ffi::ombrel_shared_object_new(record.get(), c_path->get())); !st) {
    return util::Err{std::move(st).error()};
  }
  return SharedObject(record.release(), true);
}

Result<SharedObject> SharedObject::from_in_memory(std::span<const uint8_t> bytes) {
  std::unique_ptr<ffi::ombrel_shared_object> record(ffi::new_zeroed<ffi::ombrel_shared_object>());
  if (auto st = from_status(
          ffi::ombrel_shared_object_new_from_buffer(record.get(), bytes.data(), bytes.size()));
      !st) {
    return util::Err{std::move(st).error()};
  }
  return SharedObject(record.release(), true);
}

SharedObject& SharedObject::operator=(SharedObject&& o) noexcept {
  if (this != &o) {
    inner_ = o.inner_;
    allocated_ = o.allocated_;
    o.inner_ = nullptr;
    o.allocated_ = false;
  }
  return *this;
}

std::optional<std::span<const uint8_t>> SharedObject::get_bytes() const {
  if (inner_ == nullptr) return std::nullopt;
  size_t len = 0;
  const uint8_t* data = ffi::ombrel_shared_object_get(inner_, &len);
  return internal::borrowed(data, len);
}

OmbrelId SharedObject::id() const {
  if (inner_ == nullptr) return {};
  return OmbrelId::from_i64(ffi::ombrel_shared_object_get_id(inner_));
}

Result<void> SharedObject::destroy() {
  if (!initialized()) return {};
  if (auto st = from_status(ffi::ombrel_shared_object_destroy(inner_)); !st) return st;
  if (allocated_) {
    // The host has let go of the record, so ours can go too.
    delete inner_;
    inner_ = nullptr;
    allocated_ = false;
  }
  return {};
}

}  // namespace ombrel::resources::shared_obj
