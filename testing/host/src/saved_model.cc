// TensorFlow saved models of the stand-in host: a graph, a checkpoint and a variable index,
// set in memory or read at registration from an export directory laid out as TensorFlow
// writes it.
#include <cstdlib>
#include <string>

#include "ombrel/host_calls.h"
#include "state.h"

namespace ombrel::ffi {

namespace {

using testing_host::internal::clear_saved_model;
using testing_host::internal::fault;
using testing_host::internal::guarded;
using testing_host::internal::kExists;
using testing_host::internal::kInvalid;
using testing_host::internal::kNotFound;
using testing_host::internal::known_record;
using testing_host::internal::new_resource;
using testing_host::internal::read_file;
using testing_host::internal::record;
using testing_host::internal::set_file;
using testing_host::internal::State;
using testing_host::internal::state;

int set_part(const char* fn, ombrel_tf_saved_model* model, ombrel_file ombrel_tf_saved_model::*part,
             const uint8_t* data, size_t len) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, fn, {static_cast<int64_t>(len)})) return *f;
    if (!known_record(s, model, s.saved_models, fn)) return kInvalid;
    if (data == nullptr && len != 0) return kInvalid;
    set_file(model->*part, data, len);
    return 0;
  });
}

const uint8_t* get_part(const char* fn, const ombrel_tf_saved_model* model,
                        ombrel_file ombrel_tf_saved_model::*part, size_t* len) {
  return guarded<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, fn, {})) return nullptr;
    if (model == nullptr || (model->*part).data == nullptr) return nullptr;
    if (len != nullptr) *len = (model->*part).size;
    return (model->*part).data;
  });
}

}  // namespace

extern "C" {

ombrel_tf_saved_model* ombrel_tf_saved_model_new(void) {
  return guarded<ombrel_tf_saved_model*>(nullptr, [&]() -> ombrel_tf_saved_model* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, "ombrel_tf_saved_model_new", {})) return nullptr;
    return s.saved_models.emplace_back(std::make_unique<ombrel_tf_saved_model>()).get();
  });
}

int ombrel_tf_saved_model_set_path(ombrel_tf_saved_model* model, char* path) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    const int* f = record(s, "ombrel_tf_saved_model_set_path", {});
    // Ours from here on, whatever the answer.
    if (!known_record(s, model, s.saved_models, "ombrel_tf_saved_model_set_path")) {
      std::free(path);
      return kInvalid;
    }
    std::free(model->path);
    model->path = path;
    return f ? *f : (path ? 0 : kInvalid);
  });
}

int ombrel_tf_saved_model_set_model(ombrel_tf_saved_model* model, const uint8_t* data, size_t len) {
  return set_part("ombrel_tf_saved_model_set_model", model, &ombrel_tf_saved_model::model, data,
                  len);
}

int ombrel_tf_saved_model_set_checkpoint(ombrel_tf_saved_model* model, const uint8_t* data,
                                         size_t len) {
  return set_part("ombrel_tf_saved_model_set_checkpoint", model, &ombrel_tf_saved_model::checkpoint,
                  data, len);
}

int ombrel_tf_saved_model_set_var_index(ombrel_tf_saved_model* model, const uint8_t* data,
                                        size_t len) {
  return set_part("ombrel_tf_saved_model_set_var_index", model, &ombrel_tf_saved_model::var_index,
                  data, len);
}

int ombrel_tf_saved_model_register(ombrel_tf_saved_model* model) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_tf_saved_model_register", {})) return *f;
    if (!known_record(s, model, s.saved_models, "ombrel_tf_saved_model_register")) return kInvalid;
    if (model->resource != nullptr) return kExists;
    if (model->model.data == nullptr) {
      if (model->path == nullptr) return kInvalid;
      std::string dir = model->path;
      if (!read_file(model->model, dir + "/saved_model.pb") ||
          !read_file(model->checkpoint, dir + "/variables/variables.data-00000-of-00001") ||
          !read_file(model->var_index, dir + "/variables/variables.index")) {
        return kNotFound;
      }
    }
    model->resource = new_resource(s, model);
    return 0;
  });
}

int64_t ombrel_tf_saved_model_id(const ombrel_tf_saved_model* model) {
  return guarded<int64_t>(0, [&]() -> int64_t {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_tf_saved_model_id", {})) return *f;
    return model && model->resource ? model->resource->id : 0;
  });
}

const char* ombrel_tf_saved_model_get_path(const ombrel_tf_saved_model* model) {
  return guarded<const char*>("", [&]() -> const char* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, "ombrel_tf_saved_model_get_path", {})) return nullptr;
    return model && model->path ? model->path : "";
  });
}

const uint8_t* ombrel_tf_saved_model_get_model(const ombrel_tf_saved_model* model, size_t* len) {
  return get_part("ombrel_tf_saved_model_get_model", model, &ombrel_tf_saved_model::model, len);
}

const uint8_t* ombrel_tf_saved_model_get_checkpoint(const ombrel_tf_saved_model* model,
                                                    size_t* len) {
  return get_part("ombrel_tf_saved_model_get_checkpoint", model, &ombrel_tf_saved_model::checkpoint,
                  len);
}

const uint8_t* ombrel_tf_saved_model_get_var_index(const ombrel_tf_saved_model* model,
                                                   size_t* len) {
  return get_part("ombrel_tf_saved_model_get_var_index", model, &ombrel_tf_saved_model::var_index,
                  len);
}

int ombrel_tf_saved_model_destroy(ombrel_tf_saved_model* model) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_tf_saved_model_destroy", {})) return *f;
    if (!known_record(s, model, s.saved_models, "ombrel_tf_saved_model_destroy")) return kInvalid;
    if (model->resource == nullptr) {
      fault(s, "ombrel_tf_saved_model_destroy: model does not exist");
      return kInvalid;
    }
    clear_saved_model(s, *model);
    return 0;
  });
}

}  // extern "C"

}  // namespace ombrel::ffi
