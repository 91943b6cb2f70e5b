#include "connection.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "util/log.h"

namespace ttrpc::internal {
namespace {

void log_unknown(const char* what, const MessageHeader& header) {
  if (util::log::enabled(util::log::Level::Debug, kLogTarget)) {
    util::log::debug(kLogTarget, std::string(what) + header.debug_text());
  }
}

// A payload buffer of exactly `length` bytes, left unwritten; none when memory runs out, which a
// peer's header alone must not turn into a crash.
std::optional<pb::Bytes> allocate(uint32_t length) {
  try {
    return pb::Bytes(length);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

util::Result<std::shared_ptr<Connection>, RpcError> Connection::start(Fd socket) {
  int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) return util::Err{RpcError::socket_failure(os_error_text(errno))};
  std::shared_ptr<Connection> conn(new Connection(std::move(socket), Fd(stop)));
  // The threads see only `this`: no reference of theirs keeps the connection alive, so the
  // last handle's release is what stops them.
  try {
    conn->writer_ = std::thread([c = conn.get()] { c->writer_loop(); });
    conn->reader_ = std::thread([c = conn.get()] { c->reader_loop(); });
  } catch (const std::system_error& e) {
    return util::Err{RpcError::socket_failure(e.what())};  // the release stops a started thread
  }
  return conn;
}

Connection::Connection(Fd socket, Fd stop) : socket_(std::move(socket)), stop_(std::move(stop)) {}

Connection::~Connection() {
  // Frames still queued go out while the socket takes them without waiting; then both threads
  // see the stop signal.
  queue_.close(false);
  signal_stop();
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
}

void Connection::signal_stop() {
  uint64_t one = 1;
  // An eventfd write fails only if the counter would overflow; it stays readable either way.
  [[maybe_unused]] ssize_t n = ::write(stop_.get(), &one, sizeof one);
}

std::shared_ptr<ReplyChannel> Connection::register_call(uint32_t stream_id) {
  auto channel = std::make_shared<ReplyChannel>(kReplyChannelCapacity);
  std::shared_ptr<ReplyChannel> replaced;
  {
    std::lock_guard lock(table_mu_);
    auto [it, inserted] = table_.try_emplace(stream_id, channel);
    if (!inserted) {
      replaced = std::move(it->second);
      it->second = channel;
    }
  }
  if (replaced) replaced->end();
  return channel;
}

void Connection::unregister_call(uint32_t stream_id, const ReplyChannel* channel) {
  std::shared_ptr<ReplyChannel> removed;  // released after the lock
  std::lock_guard lock(table_mu_);
  auto it = table_.find(stream_id);
  if (it != table_.end() && it->second.get() == channel) {
    removed = std::move(it->second);
    table_.erase(it);
  }
}

bool Connection::enqueue(Frame& frame) {
  switch (queue_.push(frame, frame.payload.size() <= kDirectWriteMax)) {
    case RequestQueue::Push::Closed:
      return false;
    case RequestQueue::Push::Queued:
      return true;
    case RequestQueue::Push::Claimed:
      break;
  }
  IoStatus st = write_frame(socket_.get(), stop_.get(), frame);
  queue_.release();
  written(frame, st);
  return true;
}

void Connection::writer_loop() {
  while (auto frame = queue_.pop()) {
    if (broken_.load(std::memory_order_acquire)) break;
    IoStatus st = write_frame(socket_.get(), stop_.get(), *frame);
    queue_.release();
    if (st.code == IoStatus::Stopped) break;
    written(*frame, st);
  }
}

void Connection::written(Frame& frame, const IoStatus& st) {
  if (st.ok()) {
    buffers_.give(std::move(frame.payload));
    return;
  }
  // Stopped: the connection is shutting down or broken, and the break fails the call.
  if (st.code == IoStatus::Stopped) return;
  std::string failure = os_error_debug_text(st.error_number);
  util::log::error(kLogTarget, "write_message got error: " + failure);
  std::shared_ptr<ReplyChannel> channel;
  {
    std::lock_guard lock(table_mu_);
    auto it = table_.find(frame.header.stream_id);
    if (it != table_.end()) {
      channel = std::move(it->second);
      table_.erase(it);
    }
  }
  if (channel && !channel->end_with(RpcError::socket_failure(failure))) {
    util::log::error(kLogTarget, "The request has returned");
  }
}

void Connection::reader_loop() {
  FrameReader in(socket_.get(), stop_.get());
  for (;;) {
    MessageHeader header;
    IoStatus st = in.read_header(header);
    if (st.ok()) {
      if (exceeds_length_limit(header.length)) {
        // Drain the refused body to keep the stream in step; it is never held whole.
        st = in.skip(header.length);
        if (st.ok()) {
          dispatch(header, util::Err{RpcError::status_reply(Code::INVALID_ARGUMENT,
                                                            oversize_text(header.length))});
          continue;
        }
      } else if (auto payload = allocate(header.length)) {
        Frame frame{header, std::move(*payload)};
        st = in.read_exact(frame.payload.data(), frame.payload.size());
        if (st.ok()) {
          dispatch(header, std::move(frame));
          continue;
        }
      } else {
        // A body this process cannot hold is skipped like a refused one.
        st = in.skip(header.length);
        if (st.ok()) {
          dispatch(header, util::Err{RpcError::other_failure("no memory for a message of length " +
                                                             std::to_string(header.length))});
          continue;
        }
      }
    }
    if (st.code != IoStatus::Stopped) break_connection(st.read_failure_text());
    return;
  }
}

void Connection::dispatch(const MessageHeader& header, ReplyEntry entry) {
  const bool keep = header.type_ == kMessageTypeData && (header.flags & kFlagRemoteClosed) == 0;
  std::shared_ptr<ReplyChannel> channel;
  {
    std::lock_guard lock(table_mu_);
    auto it = table_.find(header.stream_id);
    if (it != table_.end()) {
      if (keep) {
        channel = it->second;
      } else {
        channel = std::move(it->second);
        table_.erase(it);
      }
    }
  }
  if (!channel) {
    switch (header.type_) {
      case kMessageTypeResponse:
        log_unknown("Receiver got unknown response packet ", header);
        break;
      case kMessageTypeData:
        log_unknown("Receiver got unknown data packet ", header);
        break;
      default:
        log_unknown("Receiver got unknown packet ", header);
    }
    return;
  }
  if (header.type_ != kMessageTypeResponse && header.type_ != kMessageTypeData) {
    entry =
        util::Err{RpcError::other_failure("Receiver got malformed packet " + header.debug_text())};
  }
  switch (channel->try_push(std::move(entry))) {
    case ReplyChannel::Push::Ok:
      return;
    case ReplyChannel::Push::Gone:
      util::log::error(kLogTarget, "The request has returned");
      if (keep) unregister_call(header.stream_id, channel.get());
      return;
    case ReplyChannel::Push::Full:
      // Only a stream that keeps its entry can fill up. Waiting here would stall every other
      // call on the connection, and dropping frames silently would lose data, so the stream is
      // taken out of the table and ends with an error after what it already holds.
      unregister_call(header.stream_id, channel.get());
      if (channel->end_with(RpcError::other_failure("Reply channel full, dropped packet " +
                                                    header.debug_text()))) {
        util::log::warn(kLogTarget, "Reply channel of stream " + std::to_string(header.stream_id) +
                                        " is full; the stream is ended");
      }
      return;
  }
}

void Connection::break_connection(const std::string& text) {
  broken_.store(true, std::memory_order_release);
  // Close the queue before taking the table: a call whose frame got into the queue was entered
  // in the table before, so it is among those failed below; any later call fails to queue.
  queue_.close(true);
  signal_stop();
  std::unordered_map<uint32_t, std::shared_ptr<ReplyChannel>> pending;
  {
    std::lock_guard lock(table_mu_);
    pending.swap(table_);
  }
  for (auto& [id, channel] : pending) {
    if (!channel->end_with(RpcError::socket_failure(text))) {
      util::log::warn(kLogTarget, "Failed to terminate pending RPC: the request has returned");
    }
  }
}

}  // namespace ttrpc::internal
