#include "ombrel/session.h"

#include "ombrel/host_calls.h"

namespace ombrel::session {

Result<Session> Session::new_(uint32_t flags) {
  std::unique_ptr<ffi::ombrel_session> record(ffi::new_zeroed<ffi::ombrel_session>());
  if (auto st = from_status(ffi::ombrel_sess_init(record.get(), flags)); !st) {
    return util::Err{std::move(st).error()};
  }
  return Session(std::move(record));
}

OmbrelId Session::id() const {
  // Widened without sign, then read as a signed identifier: absent only for 0.
  return OmbrelId::from_i64(static_cast<int64_t>(inner_->session_id));
}

Result<void> Session::close() { return from_status(ffi::ombrel_sess_free(inner_.get())); }

Result<void> Session::register_(resources::Resource& resource) {
  if (!resource.initialized()) return util::Err{Error::uninitialized()};
  ffi::ombrel_resource* res = resource.to_mut_ombrel_ptr();
  if (res == nullptr) return util::Err{Error::invalid_argument()};
  return from_status(ffi::ombrel_sess_register(inner_.get(), res));
}

Result<void> Session::unregister(resources::Resource& resource) {
  ffi::ombrel_resource* res = resource.to_mut_ombrel_ptr();
  if (res == nullptr) return util::Err{Error::invalid_argument()};
  return from_status(ffi::ombrel_sess_unregister(inner_.get(), res));
}

}  // namespace ombrel::session
