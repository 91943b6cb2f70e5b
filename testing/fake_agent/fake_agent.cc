#include "fake_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fake_agent {
namespace {

void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_varint(Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

void put_field(Bytes& out, uint32_t field, std::span<const uint8_t> bytes) {
  put_varint(out, (uint64_t{field} << 3) | 2);
  put_varint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool get_varint(std::span<const uint8_t>& in, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (in.empty()) return false;
    uint8_t b = in[0];
    in = in.subspan(1);
    v |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

bool get_length_delimited(std::span<const uint8_t>& in, std::span<const uint8_t>& out) {
  uint64_t n;
  if (!get_varint(in, n) || n > in.size()) return false;
  out = in.subspan(0, n);
  in = in.subspan(n);
  return true;
}

// Setting up a local socket fails only when the machine is out of resources: nothing a test
// could go on from.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fake agent: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

}  // namespace

Bytes encode_header(uint32_t length, uint32_t stream_id, uint8_t type, uint8_t flags) {
  Bytes out;
  out.reserve(10);
  put_be32(out, length);
  put_be32(out, stream_id);
  out.push_back(type);
  out.push_back(flags);
  return out;
}

Bytes encode_frame(uint32_t stream_id, uint8_t type, uint8_t flags,
                   std::span<const uint8_t> payload) {
  Bytes out = encode_header(static_cast<uint32_t>(payload.size()), stream_id, type, flags);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes status_response(int32_t code, std::string_view message, std::span<const uint8_t> payload) {
  Bytes status;
  if (code != 0) {
    status.push_back(0x08);
    put_varint(status, static_cast<uint64_t>(static_cast<int64_t>(code)));
  }
  if (!message.empty()) put_field(status, 2, as_bytes(message));
  Bytes out;
  put_field(out, 1, status);
  if (!payload.empty()) put_field(out, 2, payload);
  return out;
}

Bytes ok_response(std::span<const uint8_t> payload) { return status_response(0, "", payload); }

Bytes bare_response(std::span<const uint8_t> payload) {
  Bytes out;
  if (!payload.empty()) put_field(out, 2, payload);
  return out;
}

std::optional<Request> parse_request(std::span<const uint8_t> in) {
  Request req;
  while (!in.empty()) {
    uint64_t tag;
    if (!get_varint(in, tag)) return std::nullopt;
    auto field = static_cast<uint32_t>(tag >> 3);
    req.fields.push_back(field);
    std::span<const uint8_t> bytes;
    switch (tag) {
      case 0x0A:
      case 0x12:
      case 0x1A:
        if (!get_length_delimited(in, bytes)) return std::nullopt;
        if (tag == 0x0A) req.service.assign(bytes.begin(), bytes.end());
        if (tag == 0x12) req.method.assign(bytes.begin(), bytes.end());
        if (tag == 0x1A) req.payload.assign(bytes.begin(), bytes.end());
        break;
      case 0x20: {
        uint64_t v;
        if (!get_varint(in, v)) return std::nullopt;
        req.timeout_nano = static_cast<int64_t>(v);
        break;
      }
      case 0x2A: {
        if (!get_length_delimited(in, bytes)) return std::nullopt;
        std::pair<std::string, std::string> kv;
        while (!bytes.empty()) {
          uint64_t t;
          std::span<const uint8_t> s;
          if (!get_varint(bytes, t) || (t != 0x0A && t != 0x12) ||
              !get_length_delimited(bytes, s)) {
            return std::nullopt;
          }
          (t == 0x0A ? kv.first : kv.second).assign(s.begin(), s.end());
        }
        req.metadata.push_back(std::move(kv));
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return req;
}

bool Conn::read_exact(uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd_, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool Conn::read_frame(Frame& frame) {
  uint8_t h[10];
  if (!read_exact(h, sizeof h)) return false;
  auto be32 = [](const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  };
  frame.length = be32(h);
  frame.stream_id = be32(h + 4);
  frame.type = h[8];
  frame.flags = h[9];
  frame.payload.resize(frame.length);
  if (!read_exact(frame.payload.data(), frame.length)) return false;
  agent_.record(frame);
  return true;
}

std::optional<Frame> Conn::read_frame() {
  Frame f;
  if (!read_frame(f)) return std::nullopt;
  return f;
}

bool Conn::write(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t put = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool Conn::send_frame(uint32_t stream_id, uint8_t type, uint8_t flags,
                      std::span<const uint8_t> payload) {
  return write(encode_frame(stream_id, type, flags, payload));
}

void Conn::close() { ::shutdown(fd_, SHUT_RDWR); }

FakeAgent::FakeAgent(Handler handler, Options options)
    : handler_(std::move(handler)), options_(options) {
  static std::atomic<int> counter{0};
  const int serial = counter.fetch_add(1);
  if (options_.transport == Transport::Tcp) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) fail("socket");
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) fail("bind");
    socklen_t len = sizeof in;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&in), &len);
    address_ = "tcp://127.0.0.1:" + std::to_string(ntohs(in.sin_port));
  } else {
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) fail("socket");
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    socklen_t len;
    if (options_.transport == Transport::UnixAbstract) {
      std::string name = "fake_agent." + std::to_string(::getpid()) + "." + std::to_string(serial);
      std::memcpy(un.sun_path + 1, name.data(), name.size());
      len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      address_ = "unix://@" + name;
    } else {
      char tmpl[] = "/tmp/fake_agent.XXXXXX";
      if (::mkdtemp(tmpl) == nullptr) fail("mkdtemp");
      dir_ = tmpl;
      std::string path = dir_ + "/agent.sock";
      std::memcpy(un.sun_path, path.c_str(), path.size() + 1);
      len = sizeof un;
      address_ = "unix://" + path;
    }
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&un), len) != 0) fail("bind");
  }
  if (::listen(listen_fd_, 64) != 0) fail("listen");
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) fail("eventfd");
  accept_thread_ = std::thread([this] { accept_loop(); });
}

FakeAgent::~FakeAgent() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
  accept_thread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    for (int fd : conn_fds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(conn_threads_);
  }
  for (auto& t : threads) t.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
  if (!dir_.empty()) {
    ::unlink((dir_ + "/agent.sock").c_str());
    ::rmdir(dir_.c_str());
  }
}

void FakeAgent::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((p[1].revents & POLLIN) != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.fetch_add(1);
    std::lock_guard lock(mu_);
    conn_fds_.push_back(fd);
    conn_threads_.emplace_back([this, fd] {
      Conn conn(*this, fd);
      handler_(conn);
      {
        std::lock_guard lock(mu_);
        std::erase(conn_fds_, fd);
      }
      ::close(fd);
    });
  }
}

void FakeAgent::record(const Frame& frame) {
  if (!options_.record) return;
  {
    std::lock_guard lock(mu_);
    frames_.push_back(frame);
  }
  frames_cv_.notify_all();
}

std::vector<Frame> FakeAgent::frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

bool FakeAgent::wait_for_frames(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return frames_cv_.wait_for(lock, timeout, [&] { return frames_.size() >= n; });
}

FakeAgent::Handler echo() {
  return [](Conn& conn) {
    Frame f;
    while (conn.read_frame(f)) {
      if (f.type != 1) continue;
      auto req = parse_request(f.payload);
      if (!conn.send_response(f.stream_id, ok_response(req ? req->payload : Bytes{}))) return;
    }
  };
}

FakeAgent::Handler silent() {
  return [](Conn& conn) {
    Frame f;
    while (conn.read_frame(f)) {
    }
  };
}

}  // namespace fake_agent
