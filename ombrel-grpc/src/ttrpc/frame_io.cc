/*
 * Moves whole frames over a non-blocking socket. A write or read first tries the system call and
 * polls only when the socket isn't ready, and that poll also watches the stop descriptor. The
 * reader keeps unread bytes between begin_ and end_ of its buffer, so the header and body must be
 * taken in order, each body read or skipped before the next header. Results come back as a status,
 * where a clean end between frames differs from one inside a frame.
 */
#include "frame_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ttrpc/error.h"

namespace ttrpc::internal {
namespace {

// Waits until `fd` has `events` or `stop_fd` is readable.
IoStatus wait_for(int fd, short events, int stop_fd) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    int n = ::poll(p, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {IoStatus::Failed, errno};
    }
    // Tested before the socket, so a stop wins when both are ready.
    if ((p[1].revents & POLLIN) != 0) return {IoStatus::Stopped, 0};
    // Errors and hang-ups surface from the next read or write with their real cause.
    if (p[0].revents != 0) return {};
  }
}

}  // namespace

std::string IoStatus::read_failure_text() const {
  switch (code) {
    case Failed:
      return os_error_text(error_number);
    case Closed:
      return "connection closed by peer";
    case Truncated:
      return "connection closed by peer in the middle of a frame";
    case Ok:
    case Stopped:
      break;
  }
  return "connection shut down";
}

IoStatus write_frame(int fd, int stop_fd, const Frame& frame) {
  auto header = frame.header.encode();
  iovec iov[2] = {
      {header.data(), header.size()},
      {const_cast<uint8_t*>(frame.payload.data()), frame.payload.size()},
  };
  // An empty payload leaves the second entry out, so the send covers the header alone.
  int iovcnt = frame.payload.empty() ? 1 : 2;
  iovec* next = iov;
  while (iovcnt > 0) {
    msghdr msg{};
    msg.msg_iov = next;
    msg.msg_iovlen = static_cast<size_t>(iovcnt);
    // MSG_NOSIGNAL: a peer that went away is an error value, not SIGPIPE.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (auto st = wait_for(fd, POLLOUT, stop_fd); !st.ok()) return st;
        continue;
      }
      return {IoStatus::Failed, errno};
    }
    auto left = static_cast<size_t>(n);
    // Drops the parts that went out whole, then moves into the one cut short. With a 10-byte
    // header, a 20-byte payload and 15 bytes sent, the header is dropped and the payload advances
    // by 5, leaving 15.
    while (iovcnt > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --iovcnt;
    }
    if (iovcnt > 0) {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return {};
}

IoStatus FrameReader::wait_readable() { return wait_for(fd_, POLLIN, stop_fd_); }

// Overwrites the buffer from the start, so callers must have used up all buffered bytes.
IoStatus FrameReader::fill() {
  begin_ = end_ = 0;
  // A short read emptied the socket: wait before asking again rather than hear EAGAIN first.
  if (drained_) {
    if (auto st = wait_readable(); !st.ok()) return st;
  }
  for (;;) {
    ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), 0);
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      // Fewer bytes than asked for suggests the socket is empty; a full buffer suggests more is
      // waiting. This is only a hint: a wrong guess costs an extra call, as EAGAIN is handled
      // below.
      drained_ = end_ < buf_.size();
      return {};
    }
    if (n == 0) return {IoStatus::Closed, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {IoStatus::Failed, errno};
    if (auto st = wait_readable(); !st.ok()) return st;
  }
}

IoStatus FrameReader::read_header(MessageHeader& header) {
  std::array<uint8_t, kMessageHeaderLength> bytes;
  // Filling here, before any header byte is taken, keeps an end between frames as Closed;
  // read_exact would report it as Truncated.
  if (begin_ == end_) {
    if (auto st = fill(); !st.ok()) return st;
  }
  if (auto st = read_exact(bytes.data(), bytes.size()); !st.ok()) return st;
  header = MessageHeader::decode(bytes);
  return {};
}

// Takes buffered bytes first, then the socket. For 20000 bytes with 100 buffered, 19900 remain, so
// recv writes straight to the output; once fewer than 16384 are left, the rest comes through fill.
// On failure the output may be partly written.
IoStatus FrameReader::read_exact(uint8_t* out, size_t n) {
  size_t have = std::min(n, end_ - begin_);
  if (have != 0) std::memcpy(out, buf_.data() + begin_, have);
  begin_ += have;
  out += have;
  n -= have;
  // Large bodies go straight into their buffer; small ones come through the buffer.
  while (n >= buf_.size()) {
    ssize_t got = ::recv(fd_, out, n, 0);
    if (got > 0) {
      out += got;
      n -= static_cast<size_t>(got);
      continue;
    }
    if (got == 0) return {IoStatus::Truncated, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {IoStatus::Failed, errno};
    if (auto st = wait_readable(); !st.ok()) return st;
  }
  while (n > 0) {
    if (auto st = fill(); !st.ok()) {
      // The caller is owed bytes at this point, so the end of the connection cuts a frame short.
      if (st.code == IoStatus::Closed) st.code = IoStatus::Truncated;
      return st;
    }
    size_t take = std::min(n, end_ - begin_);
    std::memcpy(out, buf_.data() + begin_, take);
    begin_ += take;
    out += take;
    n -= take;
  }
  return {};
}

IoStatus FrameReader::skip(uint64_t n) {
  size_t have = static_cast<size_t>(std::min<uint64_t>(n, end_ - begin_));
  begin_ += have;
  n -= have;
  std::array<uint8_t, kSkipPiece> piece;
  while (n > 0) {
    // Never asks for more than is left to skip, so the next frame's bytes stay in the socket. The
    // minimum is taken in 64 bits before narrowing.
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, piece.size()));
    ssize_t got = ::recv(fd_, piece.data(), want, 0);
    if (got > 0) {
      n -= static_cast<uint64_t>(got);
      continue;
    }
    if (got == 0) return {IoStatus::Truncated, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {IoStatus::Failed, errno};
    if (auto st = wait_readable(); !st.ok()) return st;
  }
  return {};
}

}  // namespace ttrpc::internal
