// The stand-in's state, shared by its host functions under one lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ombrel/ffi.h"
#include "testing_host/host.h"

namespace ombrel::ffi {

// The host's generic resource and a session's resource list, opaque to the bindings.
struct ombrel_resource {
  int64_t id;
  void* record;  // the shared-object, single-model or saved-model record it belongs to
  // A shared object's contents live here rather than in the caller's record, so that reset()
  // never reaches into records that their owners may have freed.
  ombrel_file contents;
};
struct session_resources {
  std::set<int64_t> ids;
};

}  // namespace ombrel::ffi

namespace testing_host::internal {

namespace ffi = ombrel::ffi;

// The error numbers the stand-in answers with.
inline constexpr int kInvalid = 22;  // EINVAL
inline constexpr int kNotFound = 2;  // ENOENT
inline constexpr int kExists = 17;   // EEXIST

struct SessionState {
  uint32_t id = 0;
  uint32_t flags = 0;
  std::unique_ptr<ffi::session_resources> resources;  // what the record's `resources` points at
  std::set<int64_t> loaded;                           // models loaded by the inference calls
};

struct State {
  std::mutex mu;
  std::vector<Call> calls;
  std::map<std::string, int, std::less<>> failures;
  std::vector<std::string> faults;
  std::vector<LogLine> log;
  std::vector<Registration> registrations;
  std::vector<std::string> printed;
  bool prof_enabled = false;
  size_t region_capacity = 16;

  uint32_t next_session_id = 1;
  int64_t next_resource_id = 1;
  std::map<const ffi::ombrel_session*, SessionState> sessions;
  std::map<int64_t, ffi::ombrel_resource*> resources;  // by identifier, while they exist

  std::vector<std::unique_ptr<ffi::ombrel_single_model>> single_models;
  std::vector<std::unique_ptr<ffi::ombrel_tf_saved_model>> saved_models;
  std::set<ffi::ombrel_tf_tensor*> tf_tensors;
  std::set<ffi::ombrel_tflite_tensor*> tflite_tensors;
  std::set<ffi::ombrel_torch_tensor*> torch_tensors;
  std::set<ffi::ombrel_tf_node*> nodes;
  std::set<ffi::ombrel_tf_buffer*> tf_buffers;
  std::set<ffi::ombrel_torch_buffer*> torch_buffers;
  std::vector<std::unique_ptr<char[]>> region_names;
  std::vector<std::unique_ptr<ffi::ombrel_prof_sample[]>> region_samples;
};

State& state();

// The live tensors of one kind.
template <class T>
std::set<T*>& tensor_set(State& s) {
  if constexpr (std::is_same_v<T, ffi::ombrel_tf_tensor>) {
    return s.tf_tensors;
  } else if constexpr (std::is_same_v<T, ffi::ombrel_tflite_tensor>) {
    return s.tflite_tensors;
  } else {
    static_assert(std::is_same_v<T, ffi::ombrel_torch_tensor>);
    return s.torch_tensors;
  }
}

// Records the call; returns the injected answer when `function` is set to fail. Lock held.
const int* record(State& s, const char* function, std::initializer_list<int64_t> args);
void fault(State& s, std::string text);

// The state of a session record the host knows; null, with a fault noted, for any other. Lock
// held.
SessionState* find_session(State& s, const ffi::ombrel_session* sess, const char* fn);

// Whether `model` is one of `records`; a fault is noted when it is not. Lock held.
template <class T>
bool known_record(State& s, const T* model, const std::vector<std::unique_ptr<T>>& records,
                  const char* fn) {
  for (const auto& r : records) {
    if (r.get() == model && model != nullptr) return true;
  }
  fault(s, std::string(fn) + ": unknown model record");
  return false;
}

// A resource with a fresh identifier for `record`. Lock held.
ffi::ombrel_resource* new_resource(State& s, void* record);
// Forgets the resource everywhere and frees it with its contents. Lock held.
void drop_resource(State& s, ffi::ombrel_resource* res);

// The host's file contents: a malloc copy, never null (1 byte for nothing) so that a present
// but empty content still has an address.
void set_file(ffi::ombrel_file& f, const uint8_t* data, size_t len);
// Reads a whole file into `f`; false when it cannot be read.
bool read_file(ffi::ombrel_file& f, const std::string& path);
void clear_file(ffi::ombrel_file& f);
char* copy_text(std::string_view text);

// Frees the records' contents; the records stay. Lock held.
void clear_single_model(State& s, ffi::ombrel_single_model& m);
void clear_saved_model(State& s, ffi::ombrel_tf_saved_model& m);
void free_tensors(State& s);

// Runs `f`, answering `fallback` if it throws: no exception leaves a host function.
template <class R, class F>
R guarded(R fallback, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}
template <class F>
void guarded_void(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace testing_host::internal
