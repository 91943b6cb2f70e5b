// TensorFlow, TensorFlow Lite and Torch inference of the stand-in host. A model must exist at
// the host (and, except for Torch, be loaded in the session) before it runs. Output i is a new
// tensor copying input i modulo the number of inputs, or a tensor without dimensions and data
// when there are no inputs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ombrel/host_calls.h"
#include "state.h"

namespace ombrel::ffi {

namespace {

using testing_host::internal::fault;
using testing_host::internal::find_session;
using testing_host::internal::guarded;
using testing_host::internal::kInvalid;
using testing_host::internal::kNotFound;
using testing_host::internal::record;
using testing_host::internal::SessionState;
using testing_host::internal::State;
using testing_host::internal::state;
using testing_host::internal::tensor_set;

// TensorFlow status codes the stand-in reports.
constexpr uint8_t kTfNotFound = 5;
constexpr uint8_t kTfFailedPrecondition = 9;

// The model's identifier when it exists at the host, else 0.
template <class M>
int64_t model_id(State& s, const M* model) {
  // A model that was never registered, or was destroyed, has no resource, and 0 can stand for it
  // because real identifiers start above 0.
  if (model == nullptr || model->resource == nullptr) return 0;
  return s.resources.count(model->resource->id) ? model->resource->id : 0;
}

// The status record is optional, so callers here pass it on without checking it first.
void set_status(ombrel_tf_status* status, uint8_t code, const char* message) {
  if (status == nullptr) return;
  status->error_code = code;
  status->message = message;  // static texts: nothing for anyone to free
}

// Checks the counts and arrays before make_outputs indexes them. A null array is accepted when its
// count is 0, since the range to scan is then empty. The output slots are not inspected, because
// make_outputs overwrites them.
template <class T>
bool inputs_valid(const T* const* in, int nr_inputs, T** out, int nr_outputs) {
  if (nr_inputs < 0 || nr_outputs < 0) return false;
  if ((nr_inputs > 0 && in == nullptr) || (nr_outputs > 0 && out == nullptr)) return false;
  return std::all_of(in, in + nr_inputs, [](const T* t) { return t != nullptr; });
}

// Builds the outputs from the inputs, so a test can predict each result without a real model. The
// arrays must have passed inputs_valid first, as nothing is checked again here. The caller holds
// the state lock, since the new tensors are entered in the shared state.
template <class T>
void make_outputs(State& s, const T* const* in, int nr_inputs, T** out, int nr_outputs) {
  using Dim = std::remove_pointer_t<decltype(T::dims)>;
  for (int i = 0; i < nr_outputs; ++i) {
    // Inputs are reused in turn: with 2 inputs and 5 outputs, the sources are inputs 0, 1, 0, 1,
    // 0.
    const T* src = nr_inputs > 0 ? in[i % nr_inputs] : nullptr;
    auto* t = new T{};
    // A negative dimension count is treated as 0, so it cannot become a huge array size below.
    int nd = src ? std::max(src->nr_dims, 0) : 0;
    // At least one element is allocated, and the trailing parentheses set them to zero. A tensor
    // without dimensions therefore still has a non-null dims, and an input that has a count but no
    // dims array yields zeros.
    t->dims = new Dim[std::max(nd, 1)]();
    if (nd > 0 && src->dims != nullptr) std::copy(src->dims, src->dims + nd, t->dims);
    t->nr_dims = nd;
    // Without a data pointer the input's size is ignored and the output is empty.
    size_t size = src && src->data ? src->size : 0;
    // malloc(0) may return null, which the next line would take for lack of memory, so one byte is
    // requested even for empty data. It has to be malloc, not new, because tensor data is released
    // with free.
    t->data = std::malloc(std::max<size_t>(size, 1));
    if (t->data == nullptr) throw std::bad_alloc();
    if (size != 0) std::memcpy(t->data, src->data, size);
    t->size = size;
    t->owned = true;
    t->data_type = src ? src->data_type : 0;
    // Entering the tensor in the set for its type is what lets the host account for it later.
    tensor_set<T>(s).insert(t);
    out[i] = t;
  }
}

}  // namespace

extern "C" {

int ombrel_tf_session_load(ombrel_session* sess, ombrel_tf_saved_model* model,
                           ombrel_tf_status* status) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // The identifier is worked out before the call is recorded because it is one of the recorded
    // arguments; a model unknown to the host is logged as 0.
    int64_t id = model_id(s, model);
    // record returns null in the normal case and a pointer to the chosen status when a test has
    // called fail for this function. It comes before the other checks, so refused calls appear in
    // calls() too and an injected failure changes nothing in the session.
    if (const int* f = record(s, "ombrel_tf_session_load", {id})) return *f;
    SessionState* st = find_session(s, sess, "ombrel_tf_session_load");
    if (st == nullptr) return kInvalid;
    // Refusing 0 here keeps it out of the loaded identifiers, and the run and delete functions
    // rely on that to reject unknown models.
    if (id == 0) {
      set_status(status, kTfNotFound, "model does not exist");
      return kNotFound;
    }
    // Loading belongs to this session alone; another session has to load the same model for
    // itself.
    st->loaded.insert(id);
    set_status(status, 0, "loaded");
    return 0;
  });
}

int ombrel_tf_session_run(ombrel_session* sess, const ombrel_tf_saved_model* model,
                          const ombrel_tf_buffer* run_options, const ombrel_tf_node* in_nodes,
                          const ombrel_tf_tensor* const* in, int nr_inputs,
                          const ombrel_tf_node* out_nodes, ombrel_tf_tensor** out, int nr_outputs,
                          ombrel_tf_status* status) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int64_t id = model_id(s, model);
    // The options are logged only as present (1) or absent (0): a run with options, 2 inputs and 1
    // output of model 3 records {3, 1, 2, 1}.
    if (const int* f = record(s, "ombrel_tf_session_run",
                              {id, run_options != nullptr, nr_inputs, nr_outputs})) {
      return *f;
    }
    SessionState* st = find_session(s, sess, "ombrel_tf_session_run");
    if (st == nullptr) return kInvalid;
    // The node arrays only have to be present when their count is above 0; their contents are not
    // read.
    if (!inputs_valid(in, nr_inputs, out, nr_outputs) || (nr_inputs > 0 && in_nodes == nullptr) ||
        (nr_outputs > 0 && out_nodes == nullptr)) {
      return kInvalid;
    }
    // Also catches a model that does not exist, since its identifier is 0 and 0 is never loaded.
    // The return value is the general one, and the status tells the caller the reason.
    if (st->loaded.count(id) == 0) {
      set_status(status, kTfFailedPrecondition, "model is not loaded");
      return kInvalid;
    }
    make_outputs(s, in, nr_inputs, out, nr_outputs);
    set_status(status, 0, "ran");
    return 0;
  });
}

int ombrel_tf_session_delete(ombrel_session* sess, ombrel_tf_saved_model* model,
                             ombrel_tf_status* status) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int64_t id = model_id(s, model);
    if (const int* f = record(s, "ombrel_tf_session_delete", {id})) return *f;
    SessionState* st = find_session(s, sess, "ombrel_tf_session_delete");
    if (st == nullptr) return kInvalid;
    // erase both tests and removes, so a second delete of the same model ends here. The model
    // itself stays at the host and can be loaded again.
    if (st->loaded.erase(id) == 0) {
      set_status(status, kTfFailedPrecondition, "model is not loaded");
      return kInvalid;
    }
    set_status(status, 0, "deleted");
    return 0;
  });
}

int ombrel_tflite_session_load(ombrel_session* sess, ombrel_single_model* model) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int64_t id = model_id(s, model);
    if (const int* f = record(s, "ombrel_tflite_session_load", {id})) return *f;
    SessionState* st = find_session(s, sess, "ombrel_tflite_session_load");
    if (st == nullptr) return kInvalid;
    // This load has no status record to fill in, so the return code alone tells a missing model
    // from a bad session.
    if (id == 0) return kNotFound;
    st->loaded.insert(id);
    return 0;
  });
}

int ombrel_tflite_session_run(ombrel_session* sess, const ombrel_single_model* model,
                              const ombrel_tflite_tensor* const* in, int nr_inputs,
                              ombrel_tflite_tensor** out, int nr_outputs, uint8_t* status) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int64_t id = model_id(s, model);
    if (const int* f = record(s, "ombrel_tflite_session_run", {id, nr_inputs, nr_outputs})) {
      return *f;
    }
    SessionState* st = find_session(s, sess, "ombrel_tflite_session_run");
    // The status byte is left as it was on this path; it is written only once the session and the
    // arrays are accepted.
    if (st == nullptr || !inputs_valid(in, nr_inputs, out, nr_outputs)) return kInvalid;
    if (st->loaded.count(id) == 0) {
      if (status != nullptr) *status = 1;  // TensorFlow Lite's Error
      return kInvalid;
    }
    make_outputs(s, in, nr_inputs, out, nr_outputs);
    if (status != nullptr) *status = 0;
    return 0;
  });
}

int ombrel_tflite_session_delete(ombrel_session* sess, ombrel_single_model* model) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int64_t id = model_id(s, model);
    if (const int* f = record(s, "ombrel_tflite_session_delete", {id})) return *f;
    SessionState* st = find_session(s, sess, "ombrel_tflite_session_delete");
    if (st == nullptr) return kInvalid;
    // Deleting a model that is not loaded in this session is an error, not a no-op.
    return st->loaded.erase(id) != 0 ? 0 : kInvalid;
  });
}

int ombrel_torch_jitload_forward(ombrel_session* sess, const ombrel_single_model* model,
                                 const ombrel_torch_buffer* run_options,
                                 const ombrel_torch_tensor* const* in, int nr_inputs,
                                 ombrel_torch_tensor** out, int nr_outputs) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int64_t id = model_id(s, model);
    if (const int* f = record(s, "ombrel_torch_jitload_forward",
                              {id, run_options != nullptr, nr_inputs, nr_outputs})) {
      return *f;
    }
    // The session only has to exist, because Torch keeps no per-session load state here. Session
    // and arrays are judged before the model, so a call wrong in both ways answers kInvalid, not
    // kNotFound.
    if (find_session(s, sess, "ombrel_torch_jitload_forward") == nullptr ||
        !inputs_valid(in, nr_inputs, out, nr_outputs)) {
      return kInvalid;
    }
    if (id == 0) return kNotFound;
    make_outputs(s, in, nr_inputs, out, nr_outputs);
    return 0;
  });
}

}  // extern "C"

}  // namespace ombrel::ffi
