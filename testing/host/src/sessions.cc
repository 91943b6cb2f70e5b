// Sessions and the session operations (generic, no-op and image) of the stand-in host.
#include <algorithm>
#include <cstring>
#include <string>

#include "ombrel/host_calls.h"
#include "state.h"

namespace ombrel::ffi {

namespace {

using testing_host::internal::fault;
using testing_host::internal::find_session;
using testing_host::internal::guarded;
using testing_host::internal::kExists;
using testing_host::internal::kInvalid;
using testing_host::internal::kNotFound;
using testing_host::internal::record;
using testing_host::internal::SessionState;
using testing_host::internal::State;
using testing_host::internal::state;

// The operation codes the stand-in computes; other generic operations succeed untouched.
constexpr uint32_t kArrayCopy = 16;
constexpr uint32_t kVectorAdd = 19;

bool live_resource(State& s, const ombrel_resource* res) {
  return res != nullptr && s.resources.count(res->id) != 0 && s.resources[res->id] == res;
}

int run_genop(const ombrel_arg* read, int nr_read, ombrel_arg* write, int nr_write) {
  if (nr_read == 0 || read[0].size != 4 || read[0].buf == nullptr) return 0;
  uint32_t op;
  std::memcpy(&op, read[0].buf, 4);
  if (op == kVectorAdd && nr_read >= 3 && nr_write >= 1) {
    size_t n = std::min({read[1].size, read[2].size, write[0].size}) / sizeof(float);
    for (size_t i = 0; i < n; ++i) {
      float a, b;
      std::memcpy(&a, static_cast<const char*>(read[1].buf) + i * sizeof(float), sizeof a);
      std::memcpy(&b, static_cast<const char*>(read[2].buf) + i * sizeof(float), sizeof b);
      float sum = a + b;
      std::memcpy(static_cast<char*>(write[0].buf) + i * sizeof(float), &sum, sizeof sum);
    }
  } else if (op == kArrayCopy && nr_read >= 2 && nr_write >= 1) {
    std::memcpy(write[0].buf, read[1].buf, std::min(read[1].size, write[0].size));
  }
  return 0;
}

bool args_valid(const ombrel_arg* args, int n) {
  if (n < 0 || (n > 0 && args == nullptr)) return false;
  for (int i = 0; i < n; ++i) {
    if (args[i].size != 0 && args[i].buf == nullptr) return false;
  }
  return true;
}

// Writes `text` into `out`, cut to `len` bytes.
void put(uint8_t* out, size_t len, const std::string& text) {
  if (out != nullptr) std::memcpy(out, text.data(), std::min(len, text.size()));
}

// Detection answers the image reversed, segmentation each byte plus one.
int image_op(const char* fn, ombrel_session* sess, const void* img, uint8_t* out, size_t len_img,
             size_t len_out, bool reverse) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f =
            record(s, fn, {static_cast<int64_t>(len_img), static_cast<int64_t>(len_out)})) {
      return *f;
    }
    if (find_session(s, sess, fn) == nullptr) return kInvalid;
    if ((img == nullptr && len_img != 0) || (out == nullptr && len_out != 0)) return kInvalid;
    const auto* in = static_cast<const uint8_t*>(img);
    size_t n = std::min(len_img, len_out);
    for (size_t i = 0; i < n; ++i) {
      out[i] = reverse ? in[len_img - 1 - i] : static_cast<uint8_t>(in[i] + 1);
    }
    return 0;
  });
}

}  // namespace

extern "C" {

int ombrel_sess_init(ombrel_session* sess, uint32_t flags) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_sess_init", {flags})) return *f;
    if (sess == nullptr) return kInvalid;
    if (s.sessions.count(sess) != 0) {
      fault(s, "ombrel_sess_init: record already holds a session");
      return kExists;
    }
    SessionState st;
    st.id = s.next_session_id++;
    st.flags = flags;
    st.resources = std::make_unique<session_resources>();
    sess->session_id = st.id;
    sess->hint = flags;
    sess->resources = st.resources.get();
    s.sessions.emplace(sess, std::move(st));
    return 0;
  });
}

int ombrel_sess_free(ombrel_session* sess) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_sess_free", {sess ? sess->session_id : 0})) return *f;
    if (find_session(s, sess, "ombrel_sess_free") == nullptr) return kInvalid;
    s.sessions.erase(sess);
    sess->resources = nullptr;
    return 0;
  });
}

int ombrel_sess_register(ombrel_session* sess, ombrel_resource* res) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    bool live = live_resource(s, res);
    if (const int* f = record(s, "ombrel_sess_register", {live ? res->id : 0})) return *f;
    SessionState* st = find_session(s, sess, "ombrel_sess_register");
    if (st == nullptr) return kInvalid;
    if (!live) {
      fault(s, "ombrel_sess_register: unknown resource");
      return kInvalid;
    }
    return st->resources->ids.insert(res->id).second ? 0 : kExists;
  });
}

int ombrel_sess_unregister(ombrel_session* sess, ombrel_resource* res) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    bool live = live_resource(s, res);
    if (const int* f = record(s, "ombrel_sess_unregister", {live ? res->id : 0})) return *f;
    SessionState* st = find_session(s, sess, "ombrel_sess_unregister");
    if (st == nullptr) return kInvalid;
    if (!live) {
      fault(s, "ombrel_sess_unregister: unknown resource");
      return kInvalid;
    }
    return st->resources->ids.erase(res->id) != 0 ? 0 : kNotFound;
  });
}

int ombrel_genop(ombrel_session* sess, ombrel_arg* read, int nr_read, ombrel_arg* write,
                 int nr_write) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_genop", {nr_read, nr_write})) return *f;
    if (find_session(s, sess, "ombrel_genop") == nullptr) return kInvalid;
    if (!args_valid(read, nr_read) || !args_valid(write, nr_write)) return kInvalid;
    return run_genop(read, nr_read, write, nr_write);
  });
}

int ombrel_noop(ombrel_session* sess) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_noop", {})) return *f;
    return find_session(s, sess, "ombrel_noop") == nullptr ? kInvalid : 0;
  });
}

int ombrel_image_classification(ombrel_session* sess, const void* img, uint8_t* out_text,
                                uint8_t* out_imgname, size_t len_img, size_t len_out_text,
                                size_t len_out_imgname) {
  return guarded(kInvalid, [&] {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (const int* f = record(s, "ombrel_image_classification",
                              {static_cast<int64_t>(len_img), static_cast<int64_t>(len_out_text),
                               static_cast<int64_t>(len_out_imgname)})) {
      return *f;
    }
    if (find_session(s, sess, "ombrel_image_classification") == nullptr) return kInvalid;
    if (img == nullptr && len_img != 0) return kInvalid;
    put(out_text, len_out_text, "class of " + std::to_string(len_img) + " bytes");
    put(out_imgname, len_out_imgname, "image-" + std::to_string(len_img));
    return 0;
  });
}

int ombrel_image_detection(ombrel_session* sess, const void* img, uint8_t* out_imgname,
                           size_t len_img, size_t len_out_imgname) {
  return image_op("ombrel_image_detection", sess, img, out_imgname, len_img, len_out_imgname, true);
}

int ombrel_image_segmentation(ombrel_session* sess, const void* img, uint8_t* out_imgname,
                              size_t len_img, size_t len_out_imgname) {
  return image_op("ombrel_image_segmentation", sess, img, out_imgname, len_img, len_out_imgname,
                  false);
}

}  // extern "C"

}  // namespace ombrel::ffi
