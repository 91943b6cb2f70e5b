// The two bounded queues of a connection: the request queue that every call feeds and the
// writer drains, and each call's reply channel that the reader feeds without ever waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "ttrpc/error.h"
#include "ttrpc/frame.h"
#include "util/result.h"

namespace ttrpc::internal {

inline constexpr size_t kRequestQueueCapacity = 100;
inline constexpr size_t kRequestQueueBytes = 16u << 20;
inline constexpr size_t kReplyChannelCapacity = 100;

// Many senders, one writer. Senders wait while it is full: 100 frames, or payloads of
// `max_bytes` (a larger frame still goes alone), so a stream of 4 MiB requests holds a few
// megabytes, not hundreds. Once closed, sends fail and the writer gets what is left (unless the
// close discarded it), then nothing.
//
// One frame is on its way to the socket at a time: whoever holds the write turn (the writer
// thread, or a sender that found the queue empty and nobody writing) writes one whole frame
// and then gives the turn back, so frames never interleave and leave in queue order.
class RequestQueue {
 public:
  RequestQueue(size_t capacity, size_t max_bytes) : capacity_(capacity), max_bytes_(max_bytes) {}

  enum class Push { Queued, Claimed, Closed };
  // Queued: `frame` was moved into the queue. Claimed (only with `may_claim`): the queue was
  // empty and nobody was writing; the caller now holds the write turn, writes `frame` itself
  // and then calls `release`. Closed: `frame` is left untouched.
  Push push(Frame& frame, bool may_claim);
  // For the writer thread: waits for a frame and the write turn; nullopt once closed and empty.
  std::optional<Frame> pop();
  // Gives back the write turn taken by `pop` or a Claimed `push`.
  void release();
  // Wakes every waiter. With `discard`, frames not yet taken are dropped.
  void close(bool discard);

 private:
  bool full_locked(size_t adding) const {
    return frames_.size() >= capacity_ || (bytes_ != 0 && bytes_ + adding > max_bytes_);
  }

  const size_t capacity_;
  const size_t max_bytes_;
  std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<Frame> frames_;  // guarded by mu_
  size_t bytes_ = 0;          // guarded by mu_: payload bytes in frames_
  bool busy_ = false;         // guarded by mu_: someone holds the write turn
  bool closed_ = false;       // guarded by mu_
};

// Payload buffers that the writer has finished with, for the next frames to be encoded into:
// memory that stays mapped instead of being faulted in afresh for every large frame. It keeps
// at most kMaxBytes, as much as the request queue holds.
class BufferPool {
 public:
  static constexpr size_t kMinCapacity = 64u << 10;
  static constexpr size_t kMaxBytes = kRequestQueueBytes;

  // An empty buffer, with room when a spare one is there.
  pb::Bytes take();
  // Keeps `buffer` if it is worth keeping and there is room.
  void give(pb::Bytes buffer);

 private:
  std::mutex mu_;
  std::vector<pb::Bytes> spare_;  // guarded by mu_
  size_t bytes_ = 0;              // guarded by mu_: capacity held in spare_
};

using ReplyEntry = util::Result<Frame, RpcError>;

// One call's replies. The reader pushes without waiting: a push to a full channel fails and the
// connection then ends the channel with an overflow error instead, so a peer flooding one
// stream costs at most `capacity` entries and never stalls the other calls.
class ReplyChannel {
 public:
  enum class Push { Ok, Full, Gone };

  explicit ReplyChannel(size_t capacity) : capacity_(capacity) {}

  Push try_push(ReplyEntry entry);
  // A last entry past the capacity: the receiver gets it after what is queued, and the channel
  // takes nothing more. False when the receiver has gone or the channel has already ended.
  bool end_with(RpcError error);
  // No more entries will come: a waiting receiver wakes to an empty channel.
  void end();

  // The next entry, waiting until one arrives; nullopt when the channel ended without one.
  std::optional<ReplyEntry> pop();
  // As pop, giving up after `timeout`; `timed_out` tells the two empty outcomes apart.
  std::optional<ReplyEntry> pop_for(std::chrono::nanoseconds timeout, bool& timed_out);
  // The receiver has gone: later pushes report Gone and queued entries are freed.
  void release();

 private:
  std::optional<ReplyEntry> take_locked();
  void spin_briefly() const;

  // About two small round trips on a VM; the receiver yields while it looks, so a busy machine
  // runs other threads meanwhile.
  static constexpr std::chrono::microseconds kSpin{200};

  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<ReplyEntry> entries_;  // guarded by mu_
  bool ended_ = false;              // guarded by mu_
  bool released_ = false;           // guarded by mu_
  // Set with an entry or the end, so that a receiver can look without the lock.
  std::atomic<bool> ready_flag_{false};
};

}  // namespace ttrpc::internal
