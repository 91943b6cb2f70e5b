// Shared objects, single models and saved models of the stand-in host. Each holds copies of its
// contents and gets an identifier above 0 once it exists at the host: a shared object when it
// is made, a model when it is registered.
#include <cstdlib>
#include <string>

#include "ombrel/host_calls.h"
#include "state.h"

namespace ombrel::ffi {

namespace {

using testing_host::internal::clear_file;
using testing_host::internal::clear_saved_model;
using testing_host::internal::clear_single_model;
using testing_host::internal::copy_text;
using testing_host::internal::drop_resource;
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

// The pointer leads into the host's own record, not to a copy, so the caller must not free it. len
// may be null, and it is set to 0 when there is no data.
const uint8_t* contents(const ombrel_file& f, size_t* len) {
  if (len != nullptr) *len = f.data ? f.size : 0;
  return f.data;
}

// 0 means that nothing exists at the host yet, which cannot clash with a real identifier.
int64_t id_of(const ombrel_resource* res) { return res ? res->id : 0; }

// A path taken over from the caller replaces the previous one.
void take_path(char*& field, char* path) {
  std::free(field);
  field = path;
}

}  // namespace

extern "C" {

int ombrel_shared_object_new(ombrel_shared_object* object, const char* path) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_shared_object_new", {})) return *f;
    if (object == nullptr || path == nullptr) return kInvalid;
    // An object that already has a resource must be destroyed before it is made again; replacing
    // the pointer here would lose track of the first resource. This test also means that a fresh
    // record has to start with a null resource.
    if (object->resource != nullptr) return kExists;
    ombrel_file file;
    // Reading comes before new_resource, so a file that cannot be read leaves the object untouched
    // and creates nothing at the host.
    if (!read_file(file, path)) return kNotFound;
    object->resource = new_resource(s, object);
    object->resource->contents = file;
    return 0;
  });
}

int ombrel_shared_object_new_from_buffer(ombrel_shared_object* object, const uint8_t* data,
                                         size_t len) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f =
            record(s, "ombrel_shared_object_new_from_buffer", {static_cast<int64_t>(len)})) {
      return *f;
    }
    // Null data with length 0 is accepted and makes an empty object; null data with any other
    // length is refused.
    if (object == nullptr || (data == nullptr && len != 0)) return kInvalid;
    if (object->resource != nullptr) return kExists;
    ombrel_file file;
    // The bytes are copied, so the caller may reuse or free its buffer once the call returns.
    set_file(file, data, len);
    object->resource = new_resource(s, object);
    object->resource->contents = file;
    return 0;
  });
}

const uint8_t* ombrel_shared_object_get(ombrel_shared_object* object, size_t* len) {
  return guarded<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // A pointer result has no room for a status, so any injected failure, whatever its number,
    // becomes null. An object without a resource is logged with identifier 0.
    if (record(s, "ombrel_shared_object_get", {id_of(object ? object->resource : nullptr)})) {
      return nullptr;
    }
    // len is not written on this path, so callers have to look at the pointer before they use the
    // length.
    if (object == nullptr || object->resource == nullptr) return nullptr;
    // The lock is released on return while the pointer stays with the caller, so it must not be
    // used after the object is destroyed.
    return contents(object->resource->contents, len);
  });
}

int64_t ombrel_shared_object_get_id(const ombrel_shared_object* object) {
  return guarded<int64_t>(0, [&]() -> int64_t {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // An injected status is returned as if it were the identifier: after fail with -1, the caller
    // sees identifier -1.
    if (const int* f = record(s, "ombrel_shared_object_get_id", {})) return *f;
    return object ? id_of(object->resource) : 0;
  });
}

int ombrel_shared_object_destroy(ombrel_shared_object* object) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_shared_object_destroy",
                              {id_of(object ? object->resource : nullptr)})) {
      return *f;
    }
    if (object == nullptr || object->resource == nullptr) {
      fault(s, "ombrel_shared_object_destroy: no such shared object");
      return kInvalid;
    }
    drop_resource(s, object->resource);
    // With the pointer cleared, a second destroy reaches the fault above instead of the old
    // resource, and the same record can be used to make a new object.
    object->resource = nullptr;
    return 0;
  });
}

ombrel_single_model* ombrel_single_model_new(void) {
  return guarded<ombrel_single_model*>(nullptr, [&]() -> ombrel_single_model* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, "ombrel_single_model_new", {})) return nullptr;
    // The list owns the record through a unique_ptr, so the address handed out stays valid while
    // the list grows. The later calls recognise a model by finding it in this list.
    return s.single_models.emplace_back(std::make_unique<ombrel_single_model>()).get();
  });
}

int ombrel_single_model_set_path(ombrel_single_model* model, char* path) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // Unlike its neighbours, this function does not return an injected failure at once. The caller
    // has given the path away either way, so it must be freed or stored first, or it would leak.
    const int* f = record(s, "ombrel_single_model_set_path", {});
    // Ours from here on, whatever the answer.
    if (!known_record(s, model, s.single_models, "ombrel_single_model_set_path")) {
      std::free(path);
      return kInvalid;
    }
    take_path(model->path, path);
    // A null path has already cleared the previous one by now, and still answers kInvalid.
    return f ? *f : (path ? 0 : kInvalid);
  });
}

int ombrel_single_model_set_file(ombrel_single_model* model, const char* filename,
                                 const uint8_t* data, size_t len) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // The name is logged only as given or not: a named file of 3 bytes records {1, 3}.
    if (const int* f = record(s, "ombrel_single_model_set_file",
                              {filename != nullptr, static_cast<int64_t>(len)})) {
      return *f;
    }
    if (!known_record(s, model, s.single_models, "ombrel_single_model_set_file")) return kInvalid;
    if (data == nullptr && len != 0) return kInvalid;
    set_file(model->file, data, len);
    // The name is copied because the caller keeps its own string, unlike the path in set_path.
    // Without a name, the one set earlier stays.
    if (filename != nullptr) take_path(model->filename, copy_text(filename));
    return 0;
  });
}

int ombrel_single_model_register(ombrel_single_model* model) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_single_model_register", {})) return *f;
    if (!known_record(s, model, s.single_models, "ombrel_single_model_register")) return kInvalid;
    if (model->resource != nullptr) return kExists;
    // Contents given through set_file win over the path: when both are set, the path is not read.
    if (model->file.data == nullptr) {
      if (model->path == nullptr) return kInvalid;
      if (!read_file(model->file, model->path)) return kNotFound;
    }
    // The identifier is given out only once the contents are in place, so a model that failed to
    // load keeps identifier 0.
    model->resource = new_resource(s, model);
    return 0;
  });
}

int64_t ombrel_single_model_get_id(const ombrel_single_model* model) {
  return guarded<int64_t>(0, [&]() -> int64_t {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_single_model_get_id", {})) return *f;
    return model ? id_of(model->resource) : 0;
  });
}

const char* ombrel_single_model_get_path(const ombrel_single_model* model) {
  return guarded<const char*>("", [&]() -> const char* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // Null is kept for an injected failure; a missing model or path gives an empty string, so
    // tests can tell the two apart.
    if (record(s, "ombrel_single_model_get_path", {})) return nullptr;
    return model && model->path ? model->path : "";
  });
}

const uint8_t* ombrel_single_model_get_file(const ombrel_single_model* model, size_t* len) {
  return guarded<const uint8_t*>(nullptr, [&]() -> const uint8_t* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, "ombrel_single_model_get_file", {})) return nullptr;
    // This also works before registration, as soon as set_file has stored contents. For a null
    // model len is not written.
    return model ? contents(model->file, len) : nullptr;
  });
}

int ombrel_single_model_destroy(ombrel_single_model* model) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_single_model_destroy", {})) return *f;
    if (!known_record(s, model, s.single_models, "ombrel_single_model_destroy")) return kInvalid;
    // A model that was created but never registered counts as not existing, so destroying it is
    // noted as misuse.
    if (model->resource == nullptr) {
      fault(s, "ombrel_single_model_destroy: model does not exist");
      return kInvalid;
    }
    // The record is emptied but stays in the list, so a wrapper that still holds the pointer can
    // call in again and get an answer.
    clear_single_model(s, *model);
    return 0;
  });
}

}  // extern "C"

}  // namespace ombrel::ffi
