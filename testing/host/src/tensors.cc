// Tensors, nodes and buffers of the stand-in host. Each owns its memory: the dimensions it
// copied, and the data, names and bytes it was handed, which it frees with free.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "ombrel/host_calls.h"
#include "state.h"

namespace ombrel::ffi {

namespace {

using testing_host::internal::fault;
using testing_host::internal::guarded;
using testing_host::internal::guarded_void;
using testing_host::internal::kInvalid;
using testing_host::internal::record;
using testing_host::internal::State;
using testing_host::internal::state;
using testing_host::internal::tensor_set;

template <class T, class Dim>
T* tensor_new(const char* fn, int nr_dims, const Dim* dims, uint32_t type) {
  return guarded<T*>(nullptr, [&]() -> T* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, fn, {nr_dims, type})) return nullptr;
    if (nr_dims < 0 || (nr_dims > 0 && dims == nullptr)) return nullptr;
    auto* t = new T{};
    // Never null, so a tensor without dimensions still has a dimension array.
    t->dims = new Dim[std::max(nr_dims, 1)]();
    std::copy(dims, dims + nr_dims, t->dims);
    t->nr_dims = nr_dims;
    t->data_type = type;
    tensor_set<T>(s).insert(t);
    return t;
  });
}

template <class T>
int tensor_set_data(const char* fn, T* t, void* data, size_t size) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, fn, {static_cast<int64_t>(size)})) return *f;
    if (tensor_set<T>(s).count(t) == 0) {
      fault(s, std::string(fn) + ": unknown tensor");
      return kInvalid;
    }
    if (t->owned) std::free(t->data);
    t->data = data;
    t->size = size;
    t->owned = true;
    return 0;
  });
}

template <class T>
void tensor_destroy(const char* fn, T* t) {
  guarded_void([&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    (void)record(s, fn, {});
    if (tensor_set<T>(s).erase(t) == 0) {
      fault(s, std::string(fn) + ": unknown tensor");
      return;
    }
    if (t->owned) std::free(t->data);
    delete[] t->dims;
    delete t;
  });
}

template <class B>
std::set<B*>& buffers(State& s);
template <>
std::set<ombrel_tf_buffer*>& buffers(State& s) {
  return s.tf_buffers;
}
template <>
std::set<ombrel_torch_buffer*>& buffers(State& s) {
  return s.torch_buffers;
}

template <class B, class D>
B* buffer_new(const char* fn, D* data, size_t size) {
  return guarded<B*>(nullptr, [&]() -> B* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, fn, {static_cast<int64_t>(size)})) return nullptr;
    if (data == nullptr && size != 0) return nullptr;
    auto* b = new B{data, size};
    buffers<B>(s).insert(b);
    return b;
  });
}

// Gives the data back (take) or lends it (get); null for an unknown buffer.
template <class B>
auto buffer_data(const char* fn, const B* b, size_t* size, bool take) -> decltype(b->data) {
  return guarded<decltype(b->data)>(nullptr, [&]() -> decltype(b->data) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, fn, {})) return nullptr;
    auto it = buffers<B>(s).find(const_cast<B*>(b));
    if (it == buffers<B>(s).end()) {
      fault(s, std::string(fn) + ": unknown buffer");
      return nullptr;
    }
    B* buf = *it;
    auto data = buf->data;
    if (size != nullptr) *size = buf->size;
    if (take) *buf = B{};
    return data;
  });
}

template <class B>
void buffer_destroy(const char* fn, B* b) {
  guarded_void([&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    (void)record(s, fn, {});
    if (buffers<B>(s).erase(b) == 0) {
      fault(s, std::string(fn) + ": unknown buffer");
      return;
    }
    std::free(b->data);
    delete b;
  });
}

}  // namespace

extern "C" {

ombrel_tf_tensor* ombrel_tf_tensor_new(int nr_dims, const int64_t* dims, uint32_t type) {
  return tensor_new<ombrel_tf_tensor>("ombrel_tf_tensor_new", nr_dims, dims, type);
}
int ombrel_tf_tensor_set_data(ombrel_tf_tensor* tensor, void* data, size_t size) {
  return tensor_set_data("ombrel_tf_tensor_set_data", tensor, data, size);
}
void ombrel_tf_tensor_destroy(ombrel_tf_tensor* tensor) {
  tensor_destroy("ombrel_tf_tensor_destroy", tensor);
}

ombrel_tflite_tensor* ombrel_tflite_tensor_new(int nr_dims, const int32_t* dims, uint32_t type) {
  return tensor_new<ombrel_tflite_tensor>("ombrel_tflite_tensor_new", nr_dims, dims, type);
}
int ombrel_tflite_tensor_set_data(ombrel_tflite_tensor* tensor, void* data, size_t size) {
  return tensor_set_data("ombrel_tflite_tensor_set_data", tensor, data, size);
}
void ombrel_tflite_tensor_destroy(ombrel_tflite_tensor* tensor) {
  tensor_destroy("ombrel_tflite_tensor_destroy", tensor);
}

ombrel_torch_tensor* ombrel_torch_tensor_new(int nr_dims, const int32_t* dims, uint32_t type) {
  return tensor_new<ombrel_torch_tensor>("ombrel_torch_tensor_new", nr_dims, dims, type);
}
int ombrel_torch_tensor_set_data(ombrel_torch_tensor* tensor, void* data, size_t size) {
  return tensor_set_data("ombrel_torch_tensor_set_data", tensor, data, size);
}
void ombrel_torch_tensor_destroy(ombrel_torch_tensor* tensor) {
  tensor_destroy("ombrel_torch_tensor_destroy", tensor);
}

ombrel_tf_node* ombrel_tf_node_new(char* name, int id) {
  return guarded<ombrel_tf_node*>(nullptr, [&]() -> ombrel_tf_node* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, "ombrel_tf_node_new", {id})) return nullptr;
    if (name == nullptr) return nullptr;
    auto* node = new ombrel_tf_node{name, id};
    s.nodes.insert(node);
    return node;
  });
}

const char* ombrel_tf_node_get_name(const ombrel_tf_node* node) {
  return guarded<const char*>(nullptr, [&]() -> const char* {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (record(s, "ombrel_tf_node_get_name", {})) return nullptr;
    if (s.nodes.count(const_cast<ombrel_tf_node*>(node)) == 0) {
      fault(s, "ombrel_tf_node_get_name: unknown node");
      return nullptr;
    }
    return node->name;
  });
}

int ombrel_tf_node_get_id(const ombrel_tf_node* node) {
  return guarded(0, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    (void)record(s, "ombrel_tf_node_get_id", {});
    if (s.nodes.count(const_cast<ombrel_tf_node*>(node)) == 0) {
      fault(s, "ombrel_tf_node_get_id: unknown node");
      return 0;
    }
    return node->id;
  });
}

void ombrel_tf_node_destroy(ombrel_tf_node* node) {
  guarded_void([&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    (void)record(s, "ombrel_tf_node_destroy", {});
    if (s.nodes.erase(node) == 0) {
      fault(s, "ombrel_tf_node_destroy: unknown node");
      return;
    }
    std::free(node->name);
    delete node;
  });
}

ombrel_tf_buffer* ombrel_tf_buffer_new(void* data, size_t size) {
  return buffer_new<ombrel_tf_buffer>("ombrel_tf_buffer_new", data, size);
}
void* ombrel_tf_buffer_get_data(const ombrel_tf_buffer* buffer, size_t* size) {
  return buffer_data("ombrel_tf_buffer_get_data", buffer, size, false);
}
void* ombrel_tf_buffer_take_data(ombrel_tf_buffer* buffer, size_t* size) {
  return buffer_data("ombrel_tf_buffer_take_data", buffer, size, true);
}
void ombrel_tf_buffer_destroy(ombrel_tf_buffer* buffer) {
  buffer_destroy("ombrel_tf_buffer_destroy", buffer);
}

ombrel_torch_buffer* ombrel_torch_buffer_new(uint8_t* data, size_t size) {
  return buffer_new<ombrel_torch_buffer>("ombrel_torch_buffer_new", data, size);
}
uint8_t* ombrel_torch_buffer_get_data(const ombrel_torch_buffer* buffer, size_t* size) {
  return buffer_data("ombrel_torch_buffer_get_data", buffer, size, false);
}
uint8_t* ombrel_torch_buffer_take_data(ombrel_torch_buffer* buffer, size_t* size) {
  return buffer_data("ombrel_torch_buffer_take_data", buffer, size, true);
}
void ombrel_torch_buffer_destroy(ombrel_torch_buffer* buffer) {
  buffer_destroy("ombrel_torch_buffer_destroy", buffer);
}

}  // extern "C"

}  // namespace ombrel::ffi
