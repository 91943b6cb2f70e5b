/*
 * Listens on a Unix or TCP socket and hands each accepted descriptor to a Connection of its own.
 * start() parses the address, binds, and launches one thread that waits on both the listening
 * socket and an eventfd. stop() signals that eventfd, joins the thread, and only then stops the
 * connections and closes the descriptors. The mutex guards the stopped flag and the connection
 * list; the connections all refer to the one shared block of services and options, so they must be
 * finished before it goes.
 */
#include "testing_agent/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "connection.h"
#include "ttrpc/error.h"
#include "util/log.h"

namespace testing_agent {
namespace {

constexpr std::string_view kTarget = "testing_agent::server";

// `len` is the exact length to pass to bind, which matters for abstract names. `unix_path` stays
// empty for TCP and abstract sockets, which leave no file to remove.
struct ListenAddress {
  sockaddr_storage addr{};
  socklen_t len = 0;
  std::string unix_path;  // a file-system socket, to remove at stop
};

// A leading '@' selects an abstract name. On Linux the path starts at offset 2, so "@agent" has
// length 2 + 1 + 5 = 8, while "/tmp/a" has 2 + 6 + 1 = 9 with its terminator.
util::Result<ListenAddress, std::string> parse_unix(std::string_view rest) {
  ListenAddress out;
  auto* sun = reinterpret_cast<sockaddr_un*>(&out.addr);
  sun->sun_family = AF_UNIX;
  const bool abstract = !rest.empty() && rest.front() == '@';
  std::string_view name = abstract ? rest.substr(1) : rest;
  if (name.empty()) return util::Err{std::string("empty unix socket name")};
  // The extra byte is the leading zero of an abstract name or the terminator of a path, so one
  // check serves both.
  if (name.size() + 1 > sizeof(sun->sun_path)) {
    return util::Err{"unix socket name too long: " + std::string(name)};
  }
  // An abstract name starts with a zero byte and has no terminator.
  size_t offset = abstract ? 1 : 0;
  // The zero byte before or after the name is not written here: the address storage was zeroed
  // when `out` was created.
  std::memcpy(sun->sun_path + offset, name.data(), name.size());
  out.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() +
                                   (abstract ? 0 : 1));
  if (!abstract) out.unix_path = std::string(name);
  return out;
}

util::Result<ListenAddress, std::string> parse_tcp(std::string_view rest) {
  auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return util::Err{"no port in " + std::string(rest)};
  std::string host(rest.substr(0, colon));
  std::string_view port_text = rest.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first character that is not a digit, so "80x" parses as 80 with `end`
  // short of the text's end. That comparison is what rejects it.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535 ||
      port_text.empty()) {
    return util::Err{"bad port in " + std::string(rest)};
  }
  ListenAddress out;
  auto* sin = reinterpret_cast<sockaddr_in*>(&out.addr);
  sin->sin_family = AF_INET;
  sin->sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &sin->sin_addr) != 1) {
    return util::Err{"not an IPv4 address: " + host};
  }
  out.len = sizeof(sockaddr_in);
  return out;
}

// Reads errno, so it must be called before anything else can change it. That is why start() builds
// its message before closing the descriptor.
std::string os_failure(const char* what) {
  return std::string(what) + ": " + ttrpc::os_error_text(errno);
}

// Replaces a stale socket file; anything else at the path is left alone, and bind then fails.
void remove_stale_socket(const std::string& path) {
  // lstat does not follow symbolic links, so a link that points to a socket is left in place.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

TtrpcServer::TtrpcServer(protocols::asynchronous::agent_ttrpc::RegistrationMap services,
                         ServerOptions options)
    : shared_(std::make_unique<internal::ServerShared>()) {
  shared_->services = std::move(services);
  shared_->options = options;
}

// The accept thread uses this object, so it has to be joined before the members are destroyed.
TtrpcServer::~TtrpcServer() { stop(); }

FaultPlan& TtrpcServer::faults() { return shared_->faults; }

util::Result<void, std::string> TtrpcServer::start(std::string_view address) {
  {
    // Stopping is final: a server that was stopped cannot be started again.
    std::lock_guard lock(mu_);
    if (stopped_) return util::Err{std::string("stopped")};
  }
  if (listen_fd_ >= 0) return util::Err{std::string("already started")};
  // A placeholder, since a Result needs a value or an error. Each branch below replaces it or
  // returns.
  util::Result<ListenAddress, std::string> parsed = util::Err{std::string()};
  std::string scheme;
  if (address.starts_with("unix://")) {
    scheme = "unix://";
    parsed = parse_unix(address.substr(7));
  } else if (address.starts_with("tcp://")) {
    scheme = "tcp://";
    parsed = parse_tcp(address.substr(6));
  } else {
    return util::Err{"unsupported listen address: " + std::string(address)};
  }
  if (!parsed) return util::Err{std::move(parsed).error()};

  const int family = parsed->addr.ss_family;
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return util::Err{os_failure("socket")};
  // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
  if (family == AF_INET) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (!parsed->unix_path.empty()) remove_stale_socket(parsed->unix_path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&parsed->addr), parsed->len) != 0 ||
      ::listen(fd, 128) != 0) {
    auto text = os_failure("bind");
    ::close(fd);
    return util::Err{std::move(text)};
  }
  // Asks the socket for its real address, so that a request for port 0 ends up in address_ with
  // the port the system chose.
  if (family == AF_INET) {
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bound.sin_addr, host, sizeof host);
    address_ = scheme + host + ":" + std::to_string(ntohs(bound.sin_port));
  } else {
    address_ = std::string(address);
  }
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) {
    auto text = os_failure("eventfd");
    ::close(fd);
    return util::Err{std::move(text)};
  }
  // Set only once nothing else can fail, so a failed start does not count as started and may be
  // tried again. It also has to precede the thread, which reads it.
  listen_fd_ = fd;
  unix_path_ = parsed->unix_path;
  accept_thread_ = std::thread([this] { accept_loop(); });
  util::log::info(kTarget, "listening on " + address_);
  return {};
}

void TtrpcServer::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      util::log::error(kTarget, os_failure("poll"));
      return;
    }
    // Checked before accepting, so stop wins over waiting clients. The eventfd is never read, so
    // it stays readable and the short wait after a failed accept ends early too.
    if ((p[1].revents & POLLIN) != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      util::log::warn(kTarget, os_failure("accept"));
      // Out of descriptors or memory: give running calls a moment to release some.
      ::poll(&p[1], 1, 10);
      continue;
    }
    auto conn = std::make_shared<internal::Connection>(*shared_, fd);
    {
      // Checks the flag and adds the connection under one lock, so nothing joins the list once
      // stop() has set the flag.
      std::lock_guard lock(mu_);
      if (stopped_) return;  // conn closes the descriptor as it goes
      connections_.push_back(conn);
    }
    conn->start();
    // Finished connections are cleared on each accept, so they do not pile up while new clients
    // keep arriving.
    reap(false);
  }
}

// Moves the chosen connections out under the lock, then stops and joins them without it, so a slow
// join does not block open_connections(). With `all` set, running ones are taken as well.
void TtrpcServer::reap(bool all) {
  std::vector<std::shared_ptr<internal::Connection>> done;
  {
    std::lock_guard lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->finished()) {
        done.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& conn : done) {
    conn->stop();
    conn->join();
  }
}

// Finished connections may still be in the list until the next reap, so they are skipped.
size_t TtrpcServer::open_connections() {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const auto& conn : connections_) n += conn->finished() ? 0 : 1;
  return n;
}

// Only the first call does the work; a later one returns at once. The order matters: wake and join
// the accept thread so that no connection can be added, end the connections, then close the
// descriptors the thread was polling.
void TtrpcServer::stop() {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
  }
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t n = ::write(stop_fd_, &one, sizeof one);
    (void)n;  // an eventfd counter this small cannot overflow
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  reap(true);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  listen_fd_ = stop_fd_ = -1;
  if (!unix_path_.empty()) ::unlink(unix_path_.c_str());
}

}  // namespace testing_agent
