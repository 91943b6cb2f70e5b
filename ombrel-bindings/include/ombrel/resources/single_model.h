// A single-file model held by the host runtime (TensorFlow Lite and Torch models).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrel/resources/resource.h"

namespace ombrel::resources::single_model {

// A view of the host's record; copies share it and nothing is released when they go.
class SingleModel final : public Resource {
 public:
  // Wraps the host's record unchanged, without any check.
  static SingleModel from_ombrel(ffi::ombrel_single_model* record) { return SingleModel(record); }
  // A record from ombrel_single_model_new; InvalidArgument when the host gives none.
  static Result<SingleModel> new_();

  // The path must be valid UTF-8 without NUL bytes; the host keeps the copy it is given, also
  // when it refuses it.
  Result<void> set_path(std::string_view path);
  // set_path, then registration with the host.
  static Result<SingleModel> from_export_dir(SingleModel model, std::string_view path);
  Result<void> set_file(std::span<const uint8_t> bytes);
  // set_file, then registration with the host.
  static Result<SingleModel> from_in_memory(SingleModel model, std::span<const uint8_t> bytes);

  // None when the host's path is not valid UTF-8.
  std::optional<std::string> get_path() const;
  // Borrowed from the host; none when it gives no address.
  std::optional<std::span<const uint8_t>> get_file() const;
  ffi::ombrel_single_model* inner_mut() const { return inner_; }

  OmbrelId id() const override;
  Result<void> destroy() override;

 protected:
  ffi::ombrel_resource* record_resource() const override {
    return inner_ ? inner_->resource : nullptr;
  }

 private:
  explicit SingleModel(ffi::ombrel_single_model* record) : inner_(record) {}
  Result<void> register_with_host();

  ffi::ombrel_single_model* inner_;
};

}  // namespace ombrel::resources::single_model
