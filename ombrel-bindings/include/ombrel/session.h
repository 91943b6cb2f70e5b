// A session of ours with the host runtime.
#pragma once

#include <cstdint>
#include <memory>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/resources/resource.h"

namespace ombrel::session {

// Owns its record. The record stays at the address that ombrel_sess_init saw for as long as the
// session lives (moves keep it), since the host may hold on to that address. Move-only; dropping
// a session releases its record but ends nothing at the host: only close does.
class Session {
 public:
  // The host fills a zero-filled record; a non-zero status is a Runtime error.
  static Result<Session> new_(uint32_t flags);

  Session(Session&&) noexcept = default;
  Session& operator=(Session&&) noexcept = default;

  // From session_id widened without sign: present for every identifier but 0.
  OmbrelId id() const;
  // Sets the hint flags; the host is not called.
  void update(uint32_t flags) { inner_->hint = flags; }
  Result<void> close();
  // Uninitialized for a resource without an identifier; InvalidArgument without a host pointer.
  Result<void> register_(resources::Resource& resource);
  // InvalidArgument without a host pointer.
  Result<void> unregister(resources::Resource& resource);

  ffi::ombrel_session* inner_mut() { return inner_.get(); }
  const ffi::ombrel_session& inner() const { return *inner_; }

 private:
  explicit Session(std::unique_ptr<ffi::ombrel_session> record) : inner_(std::move(record)) {}

  std::unique_ptr<ffi::ombrel_session> inner_;
};

}  // namespace ombrel::session
