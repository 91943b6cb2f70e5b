/*
 * Turns an agent address into a connected, non-blocking socket. The scheme prefix selects a parser
 * that fills an Endpoint, the raw socket address with its length, and a shared last step connects
 * and then switches the mode. An Fd owns the descriptor from its creation on, so an early return
 * closes it. Malformed addresses give OtherFailure with a text, a refused connect gives OsError
 * with its number, and failures to create or configure the socket give SocketFailure.
 */
#include "socket.h"

#include <fcntl.h>
#include <linux/vm_sockets.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ttrpc::internal {
namespace {

constexpr std::string_view kUnix = "unix://";
constexpr std::string_view kVsock = "vsock://";
constexpr std::string_view kTcp = "tcp://";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits only, at most `max`; refuses a leading zero when `zero_prefix` is false.
std::optional<uint32_t> parse_decimal(std::string_view s, uint32_t max, bool zero_prefix) {
  if (s.empty()) return std::nullopt;
  if (!zero_prefix && s.size() > 1 && s[0] == '0') return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value can't wrap however long the text is:
    // 4294967296 is refused at its last digit when the maximum is 4294967295.
    if (v > max) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

util::Result<Fd, RpcError> make_socket(int family) {
  // Created blocking, so that connect waits for its outcome; close-on-exec keeps the descriptor
  // out of programs started later.
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return util::Err{RpcError::socket_failure(os_error_text(errno))};
  return Fd(fd);
}

// A blocking connect; a signal in the middle leaves it running, so wait for its outcome.
int connect_blocking(int fd, const Endpoint& ep) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&ep.addr), ep.len) == 0) return 0;
  if (errno != EINTR) return errno;
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    int n = ::poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Once the socket is writable the attempt is over, and SO_ERROR tells how: 0 when connected,
    // otherwise the error number that connect would have set.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

// Takes the descriptor by value, so each error return closes it.
util::Result<Fd, RpcError> finish(Fd fd, const Endpoint& ep) {
  if (int err = connect_blocking(fd.get(), ep); err != 0) {
    return util::Err{RpcError::os_error(err)};
  }
  // Must follow the connect: on a non-blocking TCP socket connect would return EINPROGRESS at
  // once. The current flags are read first so that the others are kept.
  int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl | O_NONBLOCK) < 0) {
    return util::Err{RpcError::socket_failure(os_error_text(errno))};
  }
  return fd;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test, assigning an Fd to itself would close its own descriptor.
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the object empty, so a second reset or the destructor doesn't close a number that may
  // since belong to another file.
  fd_ = -1;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  // Drops one plus sign only; in "++1" the second one fails the digit check. Leading zeros are
  // allowed, so "0002" is 2.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return parse_decimal(text, UINT32_MAX, true);
}

util::Result<Endpoint, RpcError> parse_vsock(std::string_view address, std::string_view rest) {
  auto bad = [&] {
    return util::Err{
        RpcError::other_failure("sockaddr " + std::string(address) + " is not right for vsock")};
  };
  size_t colon = rest.find(':');
  // Exactly one colon is required. The text before it isn't checked, so ":2048" passes and "2:3:4"
  // doesn't.
  if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) {
    return bad();
  }
  auto port = parse_u32(rest.substr(colon + 1));
  if (!port) return bad();
  Endpoint ep;
  auto* vm = reinterpret_cast<sockaddr_vm*>(&ep.addr);
  vm->svm_family = AF_VSOCK;
  vm->svm_cid = kVsockHostCid;
  vm->svm_port = *port;
  ep.len = sizeof(sockaddr_vm);
  return ep;
}

util::Result<Endpoint, RpcError> parse_unix(std::string_view rest) {
  Endpoint ep;
  auto* un = reinterpret_cast<sockaddr_un*>(&ep.addr);
  un->sun_family = AF_UNIX;
  bool abstract = !rest.empty() && rest[0] == '@';
  std::string_view name = abstract ? rest.substr(1) : rest;
  // One test serves both forms, as each needs one byte besides the name: a closing NUL for a path,
  // a leading NUL for an abstract name. With the 108-byte sun_path of Linux, 107 bytes is the
  // longest name.
  if (name.size() >= sizeof(un->sun_path)) {
    return util::Err{RpcError::other_failure(os_error_text(ENAMETOOLONG))};
  }
  size_t base = offsetof(sockaddr_un, sun_path);
  if (abstract) {
    // An abstract name starts with a NUL byte and is exactly as long as the address says.
    un->sun_path[0] = '\0';
    std::memcpy(un->sun_path + 1, name.data(), name.size());
    // For "@agent" this is the offset plus 1 plus 5. Counting further bytes would make them part
    // of the name and reach a different socket.
    ep.len = static_cast<socklen_t>(base + 1 + name.size());
  } else {
    std::memcpy(un->sun_path, name.data(), name.size());
    un->sun_path[name.size()] = '\0';
    ep.len = static_cast<socklen_t>(base + name.size() + 1);
  }
  return ep;
}

util::Result<Endpoint, RpcError> parse_tcp(std::string_view rest) {
  auto bad = [] {
    return util::Err{RpcError::other_failure("invalid IPv4 socket address syntax")};
  };
  size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return bad();
  std::string_view host = rest.substr(0, colon);
  auto port = parse_decimal(rest.substr(colon + 1), 65535, true);
  if (!port) return bad();
  uint32_t ip = 0;
  for (int i = 0; i < 4; ++i) {
    size_t dot = host.find('.');
    // The first three parts need a dot after them and the fourth must have none: "1.2.3" fails at
    // the third part, "1.2.3.4.5" at the fourth.
    if ((i < 3) == (dot == std::string_view::npos)) return bad();
    std::string_view part = host.substr(0, dot);
    if (part.size() > 3) return bad();
    auto octet = parse_decimal(part, 255, false);
    if (!octet) return bad();
    ip = (ip << 8) | *octet;
    host = i < 3 ? host.substr(dot + 1) : std::string_view{};
  }
  Endpoint ep;
  auto* in = reinterpret_cast<sockaddr_in*>(&ep.addr);
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<uint16_t>(*port));
  in->sin_addr.s_addr = htonl(ip);
  ep.len = sizeof(sockaddr_in);
  return ep;
}

// Prefixes are matched case-sensitively. The unix and tcp branches create the socket before
// parsing, so a failure to create it is reported ahead of a malformed address; the vsock branch
// parses first.
util::Result<Fd, RpcError> connect_socket(std::string_view address) {
  if (address.starts_with(kUnix)) {
    auto fd = make_socket(AF_UNIX);
    if (!fd) return util::Err{std::move(fd).error()};
    auto ep = parse_unix(address.substr(kUnix.size()));
    if (!ep) return util::Err{std::move(ep).error()};
    return finish(std::move(fd).value(), *ep);
  }
  if (address.starts_with(kVsock)) {
    auto ep = parse_vsock(address, address.substr(kVsock.size()));
    if (!ep) return util::Err{std::move(ep).error()};
    auto fd = make_socket(AF_VSOCK);
    if (!fd) return util::Err{std::move(fd).error()};
    return finish(std::move(fd).value(), *ep);
  }
  if (address.starts_with(kTcp)) {
    auto fd = make_socket(AF_INET);
    if (!fd) return util::Err{std::move(fd).error()};
    auto ep = parse_tcp(address.substr(kTcp.size()));
    if (!ep) return util::Err{std::move(ep).error()};
    auto connected = finish(std::move(fd).value(), *ep);
    if (connected) {
      // Frames are written whole; waiting to coalesce them only adds latency.
      int one = 1;
      (void)::setsockopt(connected->get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return connected;
  }
  return util::Err{RpcError::other_failure("Scheme " + quoted(address) + " is not supported")};
}

}  // namespace ttrpc::internal
