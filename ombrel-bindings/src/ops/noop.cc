#include "ombrel/ops/noop.h"

#include "ombrel/host_calls.h"

namespace ombrel::ops::noop {

Result<void> noop(ffi::ombrel_session& sess) { return from_status(ffi::ombrel_noop(&sess)); }

}  // namespace ombrel::ops::noop
