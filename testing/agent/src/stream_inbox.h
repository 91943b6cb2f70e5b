// The data frames of one open stream on their way from the connection's reader to the stream's
// operation.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "pb/bytes.h"
#include "protocols/asynchronous/agent_ttrpc_server.h"
#include "ttrpc/error.h"
#include "util/result.h"

namespace testing_agent::internal {

// Bounded: the reader waits while it is full, so a fast client cannot grow it.
class StreamInbox {
 public:
  explicit StreamInbox(size_t capacity) : capacity_(capacity) {}

  // Waits for room; false once the operation has gone or the connection is ending.
  bool push(util::Result<pb::Bytes, ttrpc::RpcError> item);
  // The client closed its side: the operation sees EndOfStream after what is queued.
  void end();
  // The connection is ending: the operation sees `error` after what is queued.
  void fail(ttrpc::RpcError error);
  // The operation has gone: the reader stops waiting for room and drops what comes.
  void close();
  util::Result<pb::Bytes, ttrpc::RpcError> pop();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<util::Result<pb::Bytes, ttrpc::RpcError>> queue_;  // guarded by mu_
  std::optional<ttrpc::RpcError> failure_;                      // guarded by mu_
  bool ended_ = false;                                          // guarded by mu_
  bool closed_ = false;                                         // guarded by mu_
  const size_t capacity_;
};

// The receiving half that a stream call's operation reads; releasing it closes the inbox.
class InboxReceiver final : public protocols::asynchronous::agent_ttrpc::StreamReceiveHalf {
 public:
  explicit InboxReceiver(std::shared_ptr<StreamInbox> inbox) : inbox_(std::move(inbox)) {}
  ~InboxReceiver() override { inbox_->close(); }
  util::Result<pb::Bytes, ttrpc::RpcError> recv() override { return inbox_->pop(); }

 private:
  std::shared_ptr<StreamInbox> inbox_;
};

}  // namespace testing_agent::internal
