#include "ombrel/ops/genop.h"

#include <climits>
#include <cstdint>

#include "ombrel/host_calls.h"

namespace ombrel::ops::genop {

namespace {

constexpr const char* kReadArgs = "genop > session > read_args";
constexpr const char* kHostCall = "genop > session > ombrel_genop";

std::vector<ffi::ombrel_arg> host_records(std::span<const GenopArg> args) {
  std::vector<ffi::ombrel_arg> out;
  out.reserve(args.size());
  for (const GenopArg& a : args) out.push_back(a.inner);
  return out;
}

}  // namespace

Result<GenopArg> GenopArg::from_bytes(uint32_t argtype, std::vector<uint8_t> bytes) {
  if (bytes.size() > UINT32_MAX) return util::Err{Error::invalid_argument()};
  GenopArg a;
  a.buf = std::move(bytes);
  a.size = a.buf.size();
  a.argtype = argtype;
  a.inner.argtype = argtype;
  a.inner.size = static_cast<uint32_t>(a.size);
  a.inner.buf = a.buf.data();
  return a;
}

Result<GenopArg> GenopArg::with_capacity(uint32_t argtype, size_t len) {
  if (len > UINT32_MAX) return util::Err{Error::invalid_argument()};
  return from_bytes(argtype, std::vector<uint8_t>(len));
}

Result<void> genop(session::Session& sess, std::span<const GenopArg> read,
                   std::span<GenopArg> write, profiling::ProfRegions& timers) {
  if (read.size() > INT_MAX || write.size() > INT_MAX) {
    return util::Err{Error::invalid_argument()};
  }
  timers.start(kReadArgs);
  std::vector<ffi::ombrel_arg> read_records = host_records(read);
  std::vector<ffi::ombrel_arg> write_records = host_records(write);
  timers.stop(kReadArgs);

  timers.start(kHostCall);
  int status = ffi::ombrel_genop(sess.inner_mut(), read_records.data(),
                                 static_cast<int>(read_records.size()), write_records.data(),
                                 static_cast<int>(write_records.size()));
  timers.stop(kHostCall);
  return from_status(status);
}

}  // namespace ombrel::ops::genop
