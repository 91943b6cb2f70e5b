// A scriptable stand-in for the agent, for tests and benchmarks: it listens on a Unix socket in
// a temporary directory (or an abstract name, or 127.0.0.1), reads real ttrpc frames and
// answers with whatever its handler writes: statuses, malformed or oversize frames, data frames
// in place of a response, silence, or a closed connection.
//
// The frame and envelope coding here is written apart from the client's, so tests check the
// client's bytes against an independent reading of the wire format.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fake_agent {

using Bytes = std::vector<uint8_t>;

struct Frame {
  uint32_t length = 0;
  uint32_t stream_id = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
  Bytes payload;
};

// Header and payload; the header's length is the payload's size.
Bytes encode_frame(uint32_t stream_id, uint8_t type, uint8_t flags,
                   std::span<const uint8_t> payload);
// A header alone, with any length.
Bytes encode_header(uint32_t length, uint32_t stream_id, uint8_t type, uint8_t flags);

// Response envelopes. `ok_response` carries an explicit status with code 0.
Bytes ok_response(std::span<const uint8_t> payload);
Bytes status_response(int32_t code, std::string_view message,
                      std::span<const uint8_t> payload = {});
// A Response with no status field at all.
Bytes bare_response(std::span<const uint8_t> payload);

// A Request envelope as it arrived: every field, and the field numbers in wire order.
struct Request {
  std::string service;
  std::string method;
  Bytes payload;
  int64_t timeout_nano = 0;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::vector<uint32_t> fields;
};
std::optional<Request> parse_request(std::span<const uint8_t> bytes);

class FakeAgent;

// One accepted connection; its handler runs on a thread of its own with blocking I/O.
class Conn {
 public:
  Conn(FakeAgent& agent, int fd) : agent_(agent), fd_(fd) {}

  // The next frame, whole; nullopt at the end of the connection.
  std::optional<Frame> read_frame();
  // As read_frame, reusing `frame`'s buffer.
  bool read_frame(Frame& frame);
  bool write(std::span<const uint8_t> bytes);
  bool send_frame(uint32_t stream_id, uint8_t type, uint8_t flags,
                  std::span<const uint8_t> payload);
  bool send_response(uint32_t stream_id, std::span<const uint8_t> response) {
    return send_frame(stream_id, 2, 0, response);
  }
  // Closes the connection now; the handler then returns.
  void close();
  int fd() const { return fd_; }

 private:
  bool read_exact(uint8_t* p, size_t n);

  FakeAgent& agent_;
  int fd_;
};

class FakeAgent {
 public:
  using Handler = std::function<void(Conn&)>;
  enum class Transport { UnixPath, UnixAbstract, Tcp };
  struct Options {
    Transport transport = Transport::UnixPath;
    // Keep every frame read, payload included (benchmarks turn it off).
    bool record = true;
  };

  explicit FakeAgent(Handler handler) : FakeAgent(std::move(handler), Options{}) {}
  FakeAgent(Handler handler, Options options);
  ~FakeAgent();
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;

  // "unix:///tmp/.../agent.sock", "unix://@name" or "tcp://127.0.0.1:PORT".
  const std::string& address() const { return address_; }

  // Frames read so far, on every connection, in arrival order.
  std::vector<Frame> frames() const;
  // Waits until at least `n` frames have been read; false after `timeout`.
  bool wait_for_frames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int connections() const { return connections_.load(); }

 private:
  friend class Conn;
  void record(const Frame& frame);
  void accept_loop();

  Handler handler_;
  Options options_;
  std::string dir_;
  std::string address_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::atomic<int> connections_{0};

  mutable std::mutex mu_;
  std::condition_variable frames_cv_;
  std::vector<Frame> frames_;              // guarded by mu_
  std::vector<int> conn_fds_;              // guarded by mu_
  std::vector<std::thread> conn_threads_;  // guarded by mu_
  std::thread accept_thread_;
};

// Answers every request frame with an OK response that carries the request's own payload.
FakeAgent::Handler echo();
// Reads frames until the connection ends and answers none.
FakeAgent::Handler silent();

}  // namespace fake_agent
