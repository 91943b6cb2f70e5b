// The host's generic operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"
#include "ombrel/profiling.h"
#include "ombrel/session.h"

namespace ombrel::ops::genop {

// One argument. `inner` is what the host receives and must describe the argument; from_bytes
// and with_capacity keep it pointing at `buf`. Move-only, since a copy's `inner` would still
// point at the original's bytes.
struct GenopArg {
  ffi::ombrel_arg inner;
  std::vector<uint8_t> buf;
  size_t size = 0;
  size_t argtype = 0;

  // An argument holding `bytes`. InvalidArgument for more than 2^32 - 1 bytes.
  static Result<GenopArg> from_bytes(uint32_t argtype, std::vector<uint8_t> bytes);
  // `len` zero bytes for the host to write. InvalidArgument above 2^32 - 1.
  static Result<GenopArg> with_capacity(uint32_t argtype, size_t len);

  GenopArg() = default;
  GenopArg(GenopArg&&) noexcept = default;
  GenopArg& operator=(GenopArg&&) noexcept = default;
  GenopArg(const GenopArg&) = delete;
  GenopArg& operator=(const GenopArg&) = delete;
};

// Times the gathering of the host records under "genop > session > read_args" and the host call
// under "genop > session > ombrel_genop" in `timers`; both regions are completed whatever the
// host answers. InvalidArgument, before anything is timed, for more than 2^31 - 1 arguments on
// either side.
Result<void> genop(session::Session& sess, std::span<const GenopArg> read,
                   std::span<GenopArg> write, profiling::ProfRegions& timers);

}  // namespace ombrel::ops::genop
