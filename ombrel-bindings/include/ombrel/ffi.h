// The host runtime's records, declared from its interface with its field order and types, laid
// out by the platform's C rules. Every record starts zero-filled: integers 0, flags false,
// pointers null, function entries absent. The host's functions are in ombrel/host_calls.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace ombrel::ffi {

extern "C" {

// A link of the host's doubly linked lists. An empty list head points at itself both ways.
struct list_entry {
  list_entry* next = nullptr;
  list_entry* prev = nullptr;
};

struct ombrel_session;

struct ombrel_plugin_info {
  const char* name = nullptr;
  const char* version = nullptr;
  int32_t (*init)() = nullptr;
  int32_t (*fini)() = nullptr;
  bool is_virtio = false;
  uint32_t type_ = 0;
  int32_t (*sess_init)(ombrel_session* sess, uint32_t flags) = nullptr;
  int32_t (*sess_update)(ombrel_session* sess, uint32_t flags) = nullptr;
  int32_t (*sess_free)(ombrel_session* sess) = nullptr;
  int32_t (*sess_register)(uint32_t sess_id, int64_t resource_id) = nullptr;
  int32_t (*sess_unregister)(uint32_t sess_id, int64_t resource_id) = nullptr;
  int32_t (*resource_new)(uint32_t type, void* record, int64_t* id) = nullptr;
  int32_t (*resource_destroy)(int64_t resource_id) = nullptr;
};

struct ombrel_plugin {
  void* dl_handle = nullptr;
  list_entry entry;
  list_entry ops;
  ombrel_plugin_info* info = nullptr;
};

struct ombrel_op {
  uint8_t type_ = 0;
  void* func = nullptr;  // the handler; its parameters depend on type_
  ombrel_plugin* owner = nullptr;
  list_entry plugin_entry;
  list_entry func_entry;
};

// Opaque to us: only pointers to them are held.
struct session_resources;
struct ombrel_resource;

struct ombrel_session {
  uint32_t session_id = 0;
  session_resources* resources = nullptr;  // never dereferenced here
  uint32_t hint = 0;
  void* priv_ = nullptr;
};

struct ombrel_arg {
  uint32_t argtype = 0;
  uint32_t size = 0;
  void* buf = nullptr;
};

// Declared for completeness; never built or read here.
struct ombrel_arg_list {
  uint32_t size = 0;
  ombrel_arg* list = nullptr;
  int32_t curr_idx = 0;
  int32_t* idcs_allocated_space = nullptr;
};

struct ombrel_prof_sample {
  uint64_t start = 0;  // monotonic clock, nanoseconds
  uint64_t time = 0;   // duration, nanoseconds
};

struct ombrel_prof_region {
  char* name = nullptr;
  bool name_owned = false;
  size_t nr_entries = 0;
  ombrel_prof_sample* samples = nullptr;
  size_t size = 0;  // capacity of samples, in elements
};

struct ombrel_tf_tensor {
  void* data = nullptr;
  size_t size = 0;
  bool owned = false;
  int32_t nr_dims = 0;
  int64_t* dims = nullptr;
  uint32_t data_type = 0;
};

struct ombrel_tflite_tensor {
  void* data = nullptr;
  size_t size = 0;
  bool owned = false;
  int32_t nr_dims = 0;
  int32_t* dims = nullptr;
  uint32_t data_type = 0;
};

struct ombrel_torch_tensor {
  void* data = nullptr;
  size_t size = 0;
  uint8_t owned = 0;
  int32_t nr_dims = 0;
  int32_t* dims = nullptr;
  uint32_t data_type = 0;
};

struct ombrel_tf_node {
  char* name = nullptr;
  int32_t id = 0;
};

struct ombrel_tf_buffer {
  void* data = nullptr;
  size_t size = 0;
};

struct ombrel_torch_buffer {
  uint8_t* data = nullptr;
  size_t size = 0;
};

struct ombrel_tf_status {
  uint8_t error_code = 0;
  const char* message = nullptr;  // may be null
};

struct ombrel_file {
  char* path = nullptr;
  bool path_owned = false;
  uint8_t* data = nullptr;
  size_t size = 0;
};

// Resource records: the leading pointer to the host's generic resource is the only field read
// directly; the rest belongs to the host and is reached through its calls.
struct ombrel_shared_object {
  ombrel_resource* resource = nullptr;
  ombrel_file file;
  void* plugin_data = nullptr;
};

struct ombrel_single_model {
  ombrel_resource* resource = nullptr;
  char* path = nullptr;
  char* filename = nullptr;
  ombrel_file file;
  void* plugin_data = nullptr;
};

struct ombrel_tf_saved_model {
  ombrel_resource* resource = nullptr;
  char* path = nullptr;
  ombrel_file model;
  ombrel_file checkpoint;
  ombrel_file var_index;
  void* priv_ = nullptr;
};

}  // extern "C"

// Sets every byte of a record to zero, padding included; the field initialisers above leave
// padding as it was.
template <class T>
void zero_fill(T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&record), 0, sizeof(T));
}

// A heap record whose every byte is zero; release it with delete.
template <class T>
T* new_zeroed() {
  static_assert(std::is_trivially_copyable_v<T>);
  void* mem = ::operator new(sizeof(T));
  std::memset(mem, 0, sizeof(T));
  return new (mem) T;  // the initialisers write zeros over zeros
}

// Makes `head` an empty list: both links point at the head itself.
constexpr void list_init_empty(list_entry& head) {
  head.next = &head;
  head.prev = &head;
}
constexpr bool list_is_empty(const list_entry& head) {
  return head.next == &head && head.prev == &head;
}

#define OMBREL_FFI_C_RECORD(T) \
  static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, #T)
OMBREL_FFI_C_RECORD(list_entry);
OMBREL_FFI_C_RECORD(ombrel_plugin_info);
OMBREL_FFI_C_RECORD(ombrel_plugin);
OMBREL_FFI_C_RECORD(ombrel_op);
OMBREL_FFI_C_RECORD(ombrel_session);
OMBREL_FFI_C_RECORD(ombrel_arg);
OMBREL_FFI_C_RECORD(ombrel_arg_list);
OMBREL_FFI_C_RECORD(ombrel_prof_sample);
OMBREL_FFI_C_RECORD(ombrel_prof_region);
OMBREL_FFI_C_RECORD(ombrel_tf_tensor);
OMBREL_FFI_C_RECORD(ombrel_tflite_tensor);
OMBREL_FFI_C_RECORD(ombrel_torch_tensor);
OMBREL_FFI_C_RECORD(ombrel_tf_node);
OMBREL_FFI_C_RECORD(ombrel_tf_buffer);
OMBREL_FFI_C_RECORD(ombrel_torch_buffer);
OMBREL_FFI_C_RECORD(ombrel_tf_status);
OMBREL_FFI_C_RECORD(ombrel_file);
OMBREL_FFI_C_RECORD(ombrel_shared_object);
OMBREL_FFI_C_RECORD(ombrel_single_model);
OMBREL_FFI_C_RECORD(ombrel_tf_saved_model);
#undef OMBREL_FFI_C_RECORD

#if defined(__x86_64__)
// The host's layouts on x86-64 (System V); ffi_test.cc checks every field against a C compiler.
static_assert(sizeof(ombrel_plugin_info) == 96 && offsetof(ombrel_plugin_info, type_) == 36);
static_assert(sizeof(ombrel_plugin) == 48 && offsetof(ombrel_plugin, info) == 40);
static_assert(sizeof(ombrel_op) == 56 && offsetof(ombrel_op, func) == 8);
static_assert(sizeof(ombrel_session) == 32 && offsetof(ombrel_session, hint) == 16 &&
              offsetof(ombrel_session, priv_) == 24);
static_assert(sizeof(ombrel_arg) == 16 && offsetof(ombrel_arg, buf) == 8);
static_assert(sizeof(ombrel_prof_sample) == 16);
static_assert(sizeof(ombrel_prof_region) == 40 && offsetof(ombrel_prof_region, nr_entries) == 16);
static_assert(sizeof(ombrel_tf_tensor) == 40 && offsetof(ombrel_tf_tensor, nr_dims) == 20 &&
              offsetof(ombrel_tf_tensor, data_type) == 32);
static_assert(sizeof(ombrel_tflite_tensor) == 40 && sizeof(ombrel_torch_tensor) == 40);
static_assert(sizeof(ombrel_tf_node) == 16 && sizeof(ombrel_tf_status) == 16);
static_assert(sizeof(ombrel_file) == 32 && offsetof(ombrel_file, data) == 16);
static_assert(sizeof(ombrel_shared_object) == 48 && sizeof(ombrel_single_model) == 64);
static_assert(sizeof(ombrel_tf_saved_model) == 120 &&
              offsetof(ombrel_tf_saved_model, priv_) == 112);
#endif

}  // namespace ombrel::ffi
