// The shared state behind every copy of a TtrpcClient: the socket, the request queue drained by
// the writer thread, the pending-call table that the reader thread routes replies through, and
// the stream-id counter.
//
// Threads: the writer only writes, the reader only reads; the reader never waits on the writer
// nor on a call (replies are pushed without waiting), and the table lock is never held across
// socket I/O or a push. Releasing the last reference stops both threads, joins them and closes
// the socket.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "channel.h"
#include "frame_io.h"
#include "socket.h"
#include "ttrpc/error.h"
#include "ttrpc/frame.h"
#include "util/result.h"

namespace ttrpc::internal {

inline constexpr std::string_view kLogTarget = "ttrpc::connection";
// Larger frames always go through the writer thread, so that encoding the next one overlaps
// with writing this one.
inline constexpr size_t kDirectWriteMax = 64u << 10;

class Connection {
 public:
  // Takes a connected non-blocking socket and starts the two threads.
  static util::Result<std::shared_ptr<Connection>, RpcError> start(Fd socket);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // 1, 3, 5, ... wrapping modulo 2^32; only distinctness matters, so relaxed.
  uint32_t next_stream_id() { return next_stream_id_.fetch_add(2, std::memory_order_relaxed); }

  // Enters a new reply channel under `stream_id`; an entry already there is replaced and its
  // channel ended.
  std::shared_ptr<ReplyChannel> register_call(uint32_t stream_id);
  // Removes the entry of `stream_id` if it is still `channel`.
  void unregister_call(uint32_t stream_id, const ReplyChannel* channel);

  // Waits while the request queue is full; false when it is closed (the writer has stopped).
  // A small frame that finds the queue empty and nobody writing is written by the calling
  // thread itself, which saves handing it to the writer thread and waking that up.
  bool enqueue(Frame& frame);

  // A payload buffer to encode the next frame into (see BufferPool).
  pb::Bytes take_buffer() { return buffers_.take(); }

 private:
  Connection(Fd socket, Fd stop);

  void writer_loop();
  // After a frame was written, or failed to be.
  void written(Frame& frame, const IoStatus& status);
  void reader_loop();
  void dispatch(const MessageHeader& header, ReplyEntry entry);
  void break_connection(const std::string& text);
  void signal_stop();

  Fd socket_;
  Fd stop_;  // an eventfd: readable once the threads must stop
  std::atomic<uint32_t> next_stream_id_{1};
  RequestQueue queue_{kRequestQueueCapacity, kRequestQueueBytes};
  BufferPool buffers_;

  std::mutex table_mu_;
  std::unordered_map<uint32_t, std::shared_ptr<ReplyChannel>> table_;  // guarded by table_mu_

  std::atomic<bool> broken_{false};
  std::thread writer_;
  std::thread reader_;
};

}  // namespace ttrpc::internal
