#include "ombrel/resources/single_model.h"

#include "host_bytes.h"
#include "ombrel/host_calls.h"
#include "text.h"

namespace ombrel::resources::single_model {

namespace {
util::Err<Error> invalid() { return util::Err{Error::invalid_argument()}; }
}  // namespace

Result<SingleModel> SingleModel::new_() {
  ffi::ombrel_single_model* record = ffi::ombrel_single_model_new();
  if (record == nullptr) return invalid();
  return SingleModel(record);
}

Result<void> SingleModel::set_path(std::string_view path) {
  auto c_path = ombrel::internal::to_c_path(path);
  if (!c_path) return util::Err{std::move(c_path).error()};
  if (inner_ == nullptr) return invalid();
  return from_status(ffi::ombrel_single_model_set_path(inner_, c_path->release()));
}

Result<void> SingleModel::register_with_host() {
  if (inner_ == nullptr) return invalid();
  return from_status(ffi::ombrel_single_model_register(inner_));
}

Result<SingleModel> SingleModel::from_export_dir(SingleModel model, std::string_view path) {
  if (auto st = model.set_path(path); !st) return util::Err{std::move(st).error()};
  if (auto st = model.register_with_host(); !st) return util::Err{std::move(st).error()};
  return model;
}

Result<void> SingleModel::set_file(std::span<const uint8_t> bytes) {
  if (inner_ == nullptr) return invalid();
  return from_status(
      ffi::ombrel_single_model_set_file(inner_, nullptr, bytes.data(), bytes.size()));
}

Result<SingleModel> SingleModel::from_in_memory(SingleModel model, std::span<const uint8_t> bytes) {
  if (auto st = model.set_file(bytes); !st) return util::Err{std::move(st).error()};
  if (auto st = model.register_with_host(); !st) return util::Err{std::move(st).error()};
  return model;
}

std::optional<std::string> SingleModel::get_path() const {
  if (inner_ == nullptr) return std::nullopt;
  return ombrel::internal::from_c_text(ffi::ombrel_single_model_get_path(inner_));
}

std::optional<std::span<const uint8_t>> SingleModel::get_file() const {
  if (inner_ == nullptr) return std::nullopt;
  size_t len = 0;
  const uint8_t* data = ffi::ombrel_single_model_get_file(inner_, &len);
  return internal::borrowed(data, len);
}

OmbrelId SingleModel::id() const {
  if (inner_ == nullptr) return {};
  return OmbrelId::from_i64(ffi::ombrel_single_model_get_id(inner_));
}

Result<void> SingleModel::destroy() {
  if (!initialized()) return {};
  return from_status(ffi::ombrel_single_model_destroy(inner_));
}

}  // namespace ombrel::resources::single_model
