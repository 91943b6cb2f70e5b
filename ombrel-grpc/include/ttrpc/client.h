// The connection to the agent. Copies share one socket, one stream-id counter and one table of
// pending calls; releasing the last copy (and the last stream) closes the connection.
//
// Calls block the calling thread until their reply arrives (or, with a non-zero timeout_nano,
// until the deadline); any number of threads may call at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pb/bytes.h"
#include "ttrpc/error.h"
#include "ttrpc/frame.h"
#include "ttrpc/ttrpc.pb.h"
#include "util/result.h"

namespace ttrpc {

namespace internal {
class Connection;
class ReplyChannel;
}  // namespace internal

class ClientStream;

class TtrpcClient {
 public:
  // "unix://PATH", "unix://@ABSTRACT", "vsock://CID:PORT" (always context identifier 2) or
  // "tcp://A.B.C.D:PORT". Blocks for the connect.
  static util::Result<TtrpcClient, RpcError> connect(std::string_view address);

  TtrpcClient clone() const { return *this; }

  // One unary call: the request frame, then the first reply on its stream.
  util::Result<Response, RpcError> request(Request req) const;

  // Opens a streaming call with `req` (whose payload must be empty for a client-streaming
  // call). The stream is driven by one caller.
  util::Result<ClientStream, RpcError> new_stream(Request req, bool streaming_client,
                                                  bool streaming_server) const;

 private:
  explicit TtrpcClient(std::shared_ptr<internal::Connection> conn) : conn_(std::move(conn)) {}

  std::shared_ptr<internal::Connection> conn_;
};

// One open streaming call. Releasing it takes its entry out of the pending-call table and sends
// nothing; a later reply on its stream id is dropped.
class ClientStream {
 public:
  ClientStream(ClientStream&& other) noexcept;
  ClientStream& operator=(ClientStream&& other) noexcept;
  ~ClientStream();

  uint32_t stream_id() const { return stream_id_; }

  // An empty buffer to encode the next payload into; it may come with room from an earlier
  // frame, which saves mapping fresh memory for every large frame.
  pb::Bytes take_buffer() const;

  // Queues one data frame (type 3, flags 0) carrying `payload`, waiting while the queue is full.
  util::Result<void, RpcError> send(pb::Bytes payload);
  // Queues the closing frame (type 3, flags remote-closed | no-data, no payload) and closes the
  // sending side; if it cannot be queued the sending side stays open.
  util::Result<void, RpcError> close_send();
  // Waits, with no deadline, for the next reply and gives its message bytes: a response's
  // payload, or a data frame's on a server-streaming call.
  util::Result<pb::Bytes, RpcError> recv();

 private:
  friend class TtrpcClient;
  ClientStream(std::shared_ptr<internal::Connection> conn,
               std::shared_ptr<internal::ReplyChannel> channel, uint32_t stream_id,
               bool streaming_server);
  void release();

  std::shared_ptr<internal::Connection> conn_;
  std::shared_ptr<internal::ReplyChannel> channel_;
  uint32_t stream_id_ = 0;
  bool streaming_server_ = false;
  std::atomic<bool> local_closed_{false};
  bool remote_closed_ = false;
};

}  // namespace ttrpc
