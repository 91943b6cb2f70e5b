// A shared object held by the host runtime.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ombrel/resources/resource.h"

namespace ombrel::resources::shared_obj {

// Move-only: a wrapper made by new_ or from_in_memory owns the record it allocated and releases
// it once the host has destroyed the object. A record given to from_ombrel stays the host's.
class SharedObject final : public Resource {
 public:
  // Wraps the host's record unchanged, without any check.
  static SharedObject from_ombrel(ffi::ombrel_shared_object* record) {
    return SharedObject(record, false);
  }
  // The path must be valid UTF-8 without NUL bytes.
  static Result<SharedObject> new_(std::string_view path);
  static Result<SharedObject> from_in_memory(std::span<const uint8_t> bytes);

  SharedObject(SharedObject&& o) noexcept : inner_(o.inner_), allocated_(o.allocated_) {
    o.inner_ = nullptr;
    o.allocated_ = false;
  }
  SharedObject& operator=(SharedObject&& o) noexcept;
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;
  // Releases nothing: the host may still hold the record.
  ~SharedObject() override = default;

  // The host's contents, borrowed; none when the host gives no address.
  std::optional<std::span<const uint8_t>> get_bytes() const;
  ffi::ombrel_shared_object* inner() const { return inner_; }

  OmbrelId id() const override;
  Result<void> destroy() override;

 protected:
  ffi::ombrel_resource* record_resource() const override {
    return inner_ ? inner_->resource : nullptr;
  }

 private:
  SharedObject(ffi::ombrel_shared_object* record, bool allocated)
      : inner_(record), allocated_(allocated) {}

  ffi::ombrel_shared_object* inner_;
  bool allocated_;
};

}  // namespace ombrel::resources::shared_obj
