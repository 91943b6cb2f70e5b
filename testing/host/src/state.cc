#include "state.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_host {

namespace internal {

State& state() {
  static State s;
  return s;
}

const int* record(State& s, const char* function, std::initializer_list<int64_t> args) {
  s.calls.push_back(Call{function, std::vector<int64_t>(args)});
  auto it = s.failures.find(std::string_view(function));
  return it == s.failures.end() ? nullptr : &it->second;
}

SessionState* find_session(State& s, const ffi::ombrel_session* sess, const char* fn) {
  auto it = s.sessions.find(sess);
  if (it != s.sessions.end()) return &it->second;
  fault(s, std::string(fn) + ": unknown session record");
  return nullptr;
}

void fault(State& s, std::string text) { s.faults.push_back(std::move(text)); }

ffi::ombrel_resource* new_resource(State& s, void* record) {
  auto* res = new ffi::ombrel_resource{s.next_resource_id++, record, {}};
  s.resources.emplace(res->id, res);
  return res;
}

void drop_resource(State& s, ffi::ombrel_resource* res) {
  if (res == nullptr) return;
  s.resources.erase(res->id);
  for (auto& [record, session] : s.sessions) {
    session.resources->ids.erase(res->id);
    session.loaded.erase(res->id);
  }
  clear_file(res->contents);
  delete res;
}

void set_file(ffi::ombrel_file& f, const uint8_t* data, size_t len) {
  auto* copy = static_cast<uint8_t*>(std::malloc(len == 0 ? 1 : len));
  if (copy == nullptr) throw std::bad_alloc();
  if (len != 0) std::memcpy(copy, data, len);
  std::free(f.data);
  f.data = copy;
  f.size = len;
}

bool read_file(ffi::ombrel_file& f, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  set_file(f, bytes.data(), bytes.size());
  if (f.path_owned) std::free(f.path);
  f.path = copy_text(path);
  f.path_owned = true;
  return true;
}

void clear_file(ffi::ombrel_file& f) {
  std::free(f.data);
  if (f.path_owned) std::free(f.path);
  f = ffi::ombrel_file{};
}

char* copy_text(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void clear_single_model(State& s, ffi::ombrel_single_model& m) {
  drop_resource(s, m.resource);
  std::free(m.path);
  std::free(m.filename);
  clear_file(m.file);
  m = ffi::ombrel_single_model{};
}

void clear_saved_model(State& s, ffi::ombrel_tf_saved_model& m) {
  drop_resource(s, m.resource);
  std::free(m.path);
  clear_file(m.model);
  clear_file(m.checkpoint);
  clear_file(m.var_index);
  m = ffi::ombrel_tf_saved_model{};
}

template <class T>
void free_tensor(T* t) {
  if (t->owned) std::free(t->data);
  delete[] t->dims;
  delete t;
}

void free_tensors(State& s) {
  for (auto* t : s.tf_tensors) free_tensor(t);
  for (auto* t : s.tflite_tensors) free_tensor(t);
  for (auto* t : s.torch_tensors) free_tensor(t);
  s.tf_tensors.clear();
  s.tflite_tensors.clear();
  s.torch_tensors.clear();
}

}  // namespace internal

using internal::state;

void reset() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  for (auto& m : s.single_models) internal::clear_single_model(s, *m);
  for (auto& m : s.saved_models) internal::clear_saved_model(s, *m);
  s.single_models.clear();
  s.saved_models.clear();
  // What is left are shared objects, whose records are their callers'.
  while (!s.resources.empty()) internal::drop_resource(s, s.resources.begin()->second);
  s.sessions.clear();
  internal::free_tensors(s);
  for (auto* n : s.nodes) {
    std::free(n->name);
    delete n;
  }
  s.nodes.clear();
  for (auto* b : s.tf_buffers) {
    std::free(b->data);
    delete b;
  }
  s.tf_buffers.clear();
  for (auto* b : s.torch_buffers) {
    std::free(b->data);
    delete b;
  }
  s.torch_buffers.clear();
  s.region_names.clear();
  s.region_samples.clear();
  s.calls.clear();
  s.failures.clear();
  s.faults.clear();
  s.log.clear();
  s.registrations.clear();
  s.printed.clear();
  s.prof_enabled = false;
  s.region_capacity = 16;
  s.next_session_id = 1;
  s.next_resource_id = 1;
}

std::vector<Call> calls() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.calls;
}

std::vector<Call> calls_to(std::string_view function) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  std::vector<Call> out;
  for (const Call& c : s.calls) {
    if (c.function == function) out.push_back(c);
  }
  return out;
}

size_t count(std::string_view function) { return calls_to(function).size(); }

void fail(std::string_view function, int status) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.failures.insert_or_assign(std::string(function), status);
}

void clear_failure(std::string_view function) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (auto it = s.failures.find(function); it != s.failures.end()) s.failures.erase(it);
}

std::vector<std::string> faults() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.faults;
}

std::vector<LogLine> log_lines() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.log;
}

std::vector<Registration> registrations() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.registrations;
}

std::vector<std::string> printed_regions() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.printed;
}

void set_prof_enabled(bool on) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.prof_enabled = on;
}

void set_region_capacity(size_t samples) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.region_capacity = samples;
}

std::optional<SessionInfo> session(const ombrel::ffi::ombrel_session* record) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  auto it = s.sessions.find(record);
  if (it == s.sessions.end()) return std::nullopt;
  return SessionInfo{it->second.id, it->second.flags, it->second.resources->ids};
}

size_t live_sessions() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.sessions.size();
}

bool resource_exists(int64_t id) {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.resources.count(id) != 0;
}

size_t live_tensors() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.tf_tensors.size() + s.tflite_tensors.size() + s.torch_tensors.size();
}

size_t live_nodes() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.nodes.size();
}

size_t live_buffers() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.tf_buffers.size() + s.torch_buffers.size();
}

}  // namespace testing_host
