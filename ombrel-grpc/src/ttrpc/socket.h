// Opening the connection's socket from an agent address: "unix://PATH", "unix://@NAME",
// "vsock://CID:PORT" (the context identifier is never read: always the host, 2) and
// "tcp://A.B.C.D:PORT".
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "ttrpc/error.h"
#include "util/result.h"

namespace ttrpc::internal {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

struct Endpoint {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

inline constexpr uint32_t kVsockHostCid = 2;

// `address` is the whole text (for the error), `rest` what follows "vsock://".
util::Result<Endpoint, RpcError> parse_vsock(std::string_view address, std::string_view rest);
util::Result<Endpoint, RpcError> parse_unix(std::string_view rest);
util::Result<Endpoint, RpcError> parse_tcp(std::string_view rest);

// An unsigned 32-bit decimal number with an optional leading "+".
std::optional<uint32_t> parse_u32(std::string_view text);

// A connected socket, switched to non-blocking mode, or the address's or the OS's failure.
util::Result<Fd, RpcError> connect_socket(std::string_view address);

}  // namespace ttrpc::internal
