#include "channel.h"

#include <thread>

namespace ttrpc::internal {

RequestQueue::Push RequestQueue::push(Frame& frame, bool may_claim) {
  const size_t size = frame.payload.size();
  std::unique_lock lock(mu_);
  not_full_.wait(lock, [&] { return closed_ || !full_locked(size); });
  if (closed_) return Push::Closed;
  if (may_claim && frames_.empty() && !busy_) {
    busy_ = true;
    return Push::Claimed;
  }
  bytes_ += size;
  frames_.push_back(std::move(frame));
  lock.unlock();
  not_empty_.notify_one();
  return Push::Queued;
}

std::optional<Frame> RequestQueue::pop() {
  std::unique_lock lock(mu_);
  not_empty_.wait(lock,
                  [&] { return (closed_ && frames_.empty()) || (!frames_.empty() && !busy_); });
  if (frames_.empty()) return std::nullopt;
  Frame f = std::move(frames_.front());
  frames_.pop_front();
  bytes_ -= f.payload.size();
  busy_ = true;
  lock.unlock();
  // One frame may make room for several small ones.
  not_full_.notify_all();
  return f;
}

void RequestQueue::release() {
  {
    std::lock_guard lock(mu_);
    busy_ = false;
  }
  not_empty_.notify_one();
}

void RequestQueue::close(bool discard) {
  std::deque<Frame> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    if (discard) {
      dropped.swap(frames_);
      bytes_ = 0;
    }
  }
  not_full_.notify_all();
  not_empty_.notify_all();
}

ReplyChannel::Push ReplyChannel::try_push(ReplyEntry entry) {
  {
    std::lock_guard lock(mu_);
    if (released_) return Push::Gone;
    if (ended_ || entries_.size() >= capacity_) return Push::Full;
    entries_.push_back(std::move(entry));
    ready_flag_.store(true, std::memory_order_release);
  }
  ready_.notify_one();
  return Push::Ok;
}

bool ReplyChannel::end_with(RpcError error) {
  {
    std::lock_guard lock(mu_);
    if (released_ || ended_) return false;
    entries_.push_back(util::Err{std::move(error)});
    ended_ = true;
    ready_flag_.store(true, std::memory_order_release);
  }
  ready_.notify_one();
  return true;
}

void ReplyChannel::end() {
  {
    std::lock_guard lock(mu_);
    ended_ = true;
    ready_flag_.store(true, std::memory_order_release);
  }
  ready_.notify_one();
}

std::optional<ReplyEntry> ReplyChannel::take_locked() {
  if (entries_.empty()) return std::nullopt;
  ReplyEntry e = std::move(entries_.front());
  entries_.pop_front();
  if (entries_.empty() && !ended_) ready_flag_.store(false, std::memory_order_relaxed);
  return e;
}

void ReplyChannel::spin_briefly() const {
  // A small call's reply usually follows within a round trip; looking for it before sleeping saves
  // the sleeping thread's wake-up, the largest cost of a small round trip.
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!ready_flag_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

std::optional<ReplyEntry> ReplyChannel::pop() {
  spin_briefly();
  std::unique_lock lock(mu_);
  ready_.wait(lock, [&] { return ended_ || !entries_.empty(); });
  return take_locked();
}

std::optional<ReplyEntry> ReplyChannel::pop_for(std::chrono::nanoseconds timeout, bool& timed_out) {
  std::unique_lock lock(mu_);
  timed_out = !ready_.wait_for(lock, timeout, [&] { return ended_ || !entries_.empty(); });
  return take_locked();
}

void ReplyChannel::release() {
  std::deque<ReplyEntry> dropped;
  std::lock_guard lock(mu_);
  released_ = true;
  dropped.swap(entries_);
}

pb::Bytes BufferPool::take() {
  std::lock_guard lock(mu_);
  if (spare_.empty()) return {};
  pb::Bytes b = std::move(spare_.back());
  spare_.pop_back();
  bytes_ -= b.capacity();
  return b;
}

void BufferPool::give(pb::Bytes buffer) {
  if (buffer.capacity() < kMinCapacity) return;
  buffer.clear();
  std::lock_guard lock(mu_);
  if (bytes_ + buffer.capacity() > kMaxBytes) return;
  bytes_ += buffer.capacity();
  spare_.push_back(std::move(buffer));
}

}  // namespace ttrpc::internal
