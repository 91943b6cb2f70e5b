// The host's no-op, an operation of the session record itself.
#pragma once

#include "ombrel/ffi.h"
#include "ombrel/lib.h"

namespace ombrel::ops::noop {

Result<void> noop(ffi::ombrel_session& sess);

}  // namespace ombrel::ops::noop
