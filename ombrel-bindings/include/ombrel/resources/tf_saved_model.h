// A TensorFlow saved model held by the host runtime: graph, checkpoint and variable index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrel/resources/resource.h"

namespace ombrel::resources::tf_saved_model {

// A view of the host's record; copies share it and nothing is released when they go.
class TFSavedModel final : public Resource {
 public:
  // Wraps the host's record unchanged, without any check.
  static TFSavedModel from_ombrel(ffi::ombrel_tf_saved_model* record) {
    return TFSavedModel(record);
  }
  // A record from ombrel_tf_saved_model_new; InvalidArgument when the host gives none.
  static Result<TFSavedModel> new_();

  // The path must be valid UTF-8 without NUL bytes; the host keeps the copy it is given, also
  // when it refuses it.
  Result<void> set_path(std::string_view path);
  // set_path, then registration with the host.
  static Result<TFSavedModel> from_export_dir(TFSavedModel model, std::string_view path);
  Result<void> set_protobuf(std::span<const uint8_t> bytes);
  Result<void> set_checkpoint(std::span<const uint8_t> bytes);
  Result<void> set_var_index(std::span<const uint8_t> bytes);
  // The three setters in this order, then registration; stops at the first failure.
  static Result<TFSavedModel> from_in_memory(TFSavedModel model, std::span<const uint8_t> graph,
                                             std::span<const uint8_t> checkpoint,
                                             std::span<const uint8_t> var_index);

  // None when the host's path is not valid UTF-8.
  std::optional<std::string> get_path() const;
  // Borrowed from the host; none when it gives no address.
  std::optional<std::span<const uint8_t>> get_protobuf() const;
  std::optional<std::span<const uint8_t>> get_checkpoint() const;
  std::optional<std::span<const uint8_t>> get_var_index() const;
  ffi::ombrel_tf_saved_model* inner_mut() const { return inner_; }

  OmbrelId id() const override;
  Result<void> destroy() override;

 protected:
  ffi::ombrel_resource* record_resource() const override {
    return inner_ ? inner_->resource : nullptr;
  }

 private:
  explicit TFSavedModel(ffi::ombrel_tf_saved_model* record) : inner_(record) {}
  Result<void> register_with_host();

  ffi::ombrel_tf_saved_model* inner_;
};

}  // namespace ombrel::resources::tf_saved_model
