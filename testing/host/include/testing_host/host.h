// A stand-in for the host runtime: it defines every host function of ombrel/host_calls.h with
// real behaviour (sessions with identifiers, resources holding copies of their contents,
// tensors, nodes and buffers owning their memory, profiling regions) and records each call so
// that tests can assert on it.
//
// It is a shared library: test executables link it, and a plugin loaded later with dlopen
// resolves the host functions from it as it would from the real host runtime. Every function
// is thread-safe (one lock).
//
// What it takes over (paths from set_path, node names, tensor data, buffer data) it frees with
// free; what it hands out stays its own. Records that its constructors return stay allocated
// until reset(), so a wrapper used after destroy reads an emptied record, not freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ombrel/ffi.h"

#define TESTING_HOST_API __attribute__((visibility("default")))

namespace testing_host {

struct Call {
  std::string function;
  std::vector<int64_t> args;  // the call's integer arguments (counts, flags, ids, lengths)
};

struct LogLine {
  int level;
  int flags;
  std::string text;  // formatted, as the host would print it
};

struct Registration {
  const ombrel::ffi::ombrel_op* ops;
  size_t count;
};

struct SessionInfo {
  uint32_t id;
  uint32_t flags;
  std::set<int64_t> resources;  // identifiers registered with the session
};

// Frees everything the stand-in holds and forgets every call, failure and setting.
TESTING_HOST_API void reset();

TESTING_HOST_API std::vector<Call> calls();
TESTING_HOST_API std::vector<Call> calls_to(std::string_view function);
TESTING_HOST_API size_t count(std::string_view function);

// From now on `function` answers `status` (int results), null (pointer results) or `status` as
// the identifier (the _get_id calls), after recording the call and without doing anything else.
TESTING_HOST_API void fail(std::string_view function, int status);
// `function` behaves normally again.
TESTING_HOST_API void clear_failure(std::string_view function);

// Misuse the stand-in noticed: unknown or already destroyed objects, null records.
TESTING_HOST_API std::vector<std::string> faults();

TESTING_HOST_API std::vector<LogLine> log_lines();
TESTING_HOST_API std::vector<Registration> registrations();
// The lines ombrel_prof_regions_print_all wrote.
TESTING_HOST_API std::vector<std::string> printed_regions();

TESTING_HOST_API void set_prof_enabled(bool on);
// Room for samples that ombrel_prof_region_init provides (16 unless set).
TESTING_HOST_API void set_region_capacity(size_t samples);

// The session behind a record, by the address the host saw at ombrel_sess_init.
TESTING_HOST_API std::optional<SessionInfo> session(const ombrel::ffi::ombrel_session* record);
TESTING_HOST_API size_t live_sessions();
// Whether a resource with this identifier exists at the host.
TESTING_HOST_API bool resource_exists(int64_t id);
TESTING_HOST_API size_t live_tensors();
TESTING_HOST_API size_t live_nodes();
TESTING_HOST_API size_t live_buffers();

}  // namespace testing_host

// Host functions that the bindings never call, for tests that own tensors.
namespace ombrel::ffi {
extern "C" {
TESTING_HOST_API void ombrel_tf_tensor_destroy(ombrel_tf_tensor* tensor);
TESTING_HOST_API void ombrel_tflite_tensor_destroy(ombrel_tflite_tensor* tensor);
TESTING_HOST_API void ombrel_torch_tensor_destroy(ombrel_torch_tensor* tensor);
}
}  // namespace ombrel::ffi
