#include "ombrel/resources/tf_saved_model.h"

#include "host_bytes.h"
#include "ombrel/host_calls.h"
#include "text.h"

namespace ombrel::resources::tf_saved_model {

namespace {

util::Err<Error> invalid() { return util::Err{Error::invalid_argument()}; }

using Setter = int (*)(ffi::ombrel_tf_saved_model*, const uint8_t*, size_t);
using Getter = const uint8_t* (*)(const ffi::ombrel_tf_saved_model*, size_t*);

Result<void> set_part(ffi::ombrel_tf_saved_model* record, Setter set,
                      std::span<const uint8_t> bytes) {
  if (record == nullptr) return invalid();
  return from_status(set(record, bytes.data(), bytes.size()));
}

std::optional<std::span<const uint8_t>> get_part(const ffi::ombrel_tf_saved_model* record,
                                                 Getter get) {
  if (record == nullptr) return std::nullopt;
  size_t len = 0;
  const uint8_t* data = get(record, &len);
  return internal::borrowed(data, len);
}

}  // namespace

Result<TFSavedModel> TFSavedModel::new_() {
  ffi::ombrel_tf_saved_model* record = ffi::ombrel_tf_saved_model_new();
  if (record == nullptr) return invalid();
  return TFSavedModel(record);
}

Result<void> TFSavedModel::set_path(std::string_view path) {
  auto c_path = ombrel::internal::to_c_path(path);
  if (!c_path) return util::Err{std::move(c_path).error()};
  if (inner_ == nullptr) return invalid();
  return from_status(ffi::ombrel_tf_saved_model_set_path(inner_, c_path->release()));
}

Result<void> TFSavedModel::register_with_host() {
  if (inner_ == nullptr) return invalid();
  return from_status(ffi::ombrel_tf_saved_model_register(inner_));
}

Result<TFSavedModel> TFSavedModel::from_export_dir(TFSavedModel model, std::string_view path) {
  if (auto st = model.set_path(path); !st) return util::Err{std::move(st).error()};
  if (auto st = model.register_with_host(); !st) return util::Err{std::move(st).error()};
  return model;
}

Result<void> TFSavedModel::set_protobuf(std::span<const uint8_t> bytes) {
  return set_part(inner_, ffi::ombrel_tf_saved_model_set_model, bytes);
}
Result<void> TFSavedModel::set_checkpoint(std::span<const uint8_t> bytes) {
  return set_part(inner_, ffi::ombrel_tf_saved_model_set_checkpoint, bytes);
}
Result<void> TFSavedModel::set_var_index(std::span<const uint8_t> bytes) {
  return set_part(inner_, ffi::ombrel_tf_saved_model_set_var_index, bytes);
}

Result<TFSavedModel> TFSavedModel::from_in_memory(TFSavedModel model,
                                                  std::span<const uint8_t> graph,
                                                  std::span<const uint8_t> checkpoint,
                                                  std::span<const uint8_t> var_index) {
  if (auto st = model.set_protobuf(graph); !st) return util::Err{std::move(st).error()};
  if (auto st = model.set_checkpoint(checkpoint); !st) return util::Err{std::move(st).error()};
  if (auto st = model.set_var_index(var_index); !st) return util::Err{std::move(st).error()};
  if (auto st = model.register_with_host(); !st) return util::Err{std::move(st).error()};
  return model;
}

std::optional<std::string> TFSavedModel::get_path() const {
  if (inner_ == nullptr) return std::nullopt;
  return ombrel::internal::from_c_text(ffi::ombrel_tf_saved_model_get_path(inner_));
}

std::optional<std::span<const uint8_t>> TFSavedModel::get_protobuf() const {
  return get_part(inner_, ffi::ombrel_tf_saved_model_get_model);
}
std::optional<std::span<const uint8_t>> TFSavedModel::get_checkpoint() const {
  return get_part(inner_, ffi::ombrel_tf_saved_model_get_checkpoint);
}
std::optional<std::span<const uint8_t>> TFSavedModel::get_var_index() const {
  return get_part(inner_, ffi::ombrel_tf_saved_model_get_var_index);
}

OmbrelId TFSavedModel::id() const {
  if (inner_ == nullptr) return {};
  return OmbrelId::from_i64(ffi::ombrel_tf_saved_model_id(inner_));
}

Result<void> TFSavedModel::destroy() {
  if (!initialized()) return {};
  return from_status(ffi::ombrel_tf_saved_model_destroy(inner_));
}

}  // namespace ombrel::resources::tf_saved_model
