#include "stream_inbox.h"

namespace testing_agent::internal {

using ttrpc::RpcError;

bool StreamInbox::push(util::Result<pb::Bytes, RpcError> item) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || failure_ || queue_.size() < capacity_; });
  if (closed_ || failure_) return false;
  queue_.push_back(std::move(item));
  cv_.notify_all();
  return true;
}

void StreamInbox::end() {
  std::lock_guard lock(mu_);
  ended_ = true;
  cv_.notify_all();
}

void StreamInbox::fail(RpcError error) {
  std::lock_guard lock(mu_);
  if (!failure_) failure_ = std::move(error);
  cv_.notify_all();
}

void StreamInbox::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  queue_.clear();
  cv_.notify_all();
}

util::Result<pb::Bytes, RpcError> StreamInbox::pop() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !queue_.empty() || ended_ || failure_; });
  if (!queue_.empty()) {
    auto item = std::move(queue_.front());
    queue_.pop_front();
    cv_.notify_all();
    return item;
  }
  if (ended_) return util::Err{RpcError::end_of_stream()};
  return util::Err{*failure_};
}

}  // namespace testing_agent::internal
