// Frame I/O on a non-blocking socket. Each wait for the socket also watches a stop descriptor,
// so a thread blocked here ends as soon as the connection shuts down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ttrpc/frame.h"

namespace ttrpc::internal {

struct IoStatus {
  enum Code { Ok, Stopped, Failed, Closed, Truncated };
  Code code = Ok;
  int error_number = 0;  // Failed: the OS error

  bool ok() const { return code == Ok; }
  // The read failure's text: the OS's text, or what the end of the connection cut short.
  std::string read_failure_text() const;
};

// Writes the header and the payload with one gathered send; the payload is not copied.
IoStatus write_frame(int fd, int stop_fd, const Frame& frame);

// Reads frames through a small buffer, so a small frame costs one system call.
class FrameReader {
 public:
  FrameReader(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

  // Closed when the connection ends before the first header byte, Truncated inside it.
  IoStatus read_header(MessageHeader& header);
  // Reads exactly `n` bytes; Truncated when the connection ends first.
  IoStatus read_exact(uint8_t* out, size_t n);
  // Reads and drops `n` bytes, at most kSkipPiece at a time, never holding them all.
  IoStatus skip(uint64_t n);

  static constexpr size_t kSkipPiece = 4096;

 private:
  // Refills the buffer with what the socket has, waiting for at least one byte.
  IoStatus fill();
  IoStatus wait_readable();

  int fd_;
  int stop_fd_;
  std::array<uint8_t, 16384> buf_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool drained_ = false;
};

}  // namespace ttrpc::internal
