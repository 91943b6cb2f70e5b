#include "ttrpc/client.h"

#include <algorithm>
#include <chrono>

#include "channel.h"
#include "connection.h"
#include "pb/message.h"
#include "socket.h"

namespace ttrpc {
namespace {

// What a send into a closed request queue reports.
constexpr std::string_view kSendErrorDebug = "SendError { .. }";

// Deadlines past this are no deadline: adding them to the clock would overflow.
constexpr int64_t kLongestTimeoutNano = int64_t{100} * 365 * 24 * 3600 * 1'000'000'000;

util::Result<Frame, RpcError> request_frame(const Request& req, uint32_t stream_id) {
  uint64_t size = req.compute_size();
  if (exceeds_length_limit(size)) return util::Err{RpcError::other_failure(oversize_text(size))};
  auto payload = pb::encode(req);
  if (!payload) return util::Err{RpcError::other_failure(payload.error().text())};
  Frame frame{
      MessageHeader::make(stream_id, kMessageTypeRequest, static_cast<uint32_t>(payload->size())),
      std::move(payload).value()};
  return frame;
}

// A status counts as a failure only with a known code other than OK.
bool is_failure(const Status& status) {
  return status.code != 0 && pb::enum_from_i32<Code>(status.code).has_value();
}

// A unary call's place in the pending-call table, given up when the call returns however it
// ends, so a call that timed out leaves nothing behind.
class PendingCall {
 public:
  PendingCall(internal::Connection& conn, uint32_t stream_id)
      : conn_(conn), stream_id_(stream_id), channel_(conn.register_call(stream_id)) {}
  ~PendingCall() {
    channel_->release();
    conn_.unregister_call(stream_id_, channel_.get());
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  internal::ReplyChannel& channel() { return *channel_; }

 private:
  internal::Connection& conn_;
  uint32_t stream_id_;
  std::shared_ptr<internal::ReplyChannel> channel_;
};

}  // namespace

util::Result<TtrpcClient, RpcError> TtrpcClient::connect(std::string_view address) {
  auto fd = internal::connect_socket(address);
  if (!fd) return util::Err{std::move(fd).error()};
  auto conn = internal::Connection::start(std::move(fd).value());
  if (!conn) return util::Err{std::move(conn).error()};
  return TtrpcClient(std::move(conn).value());
}

util::Result<Response, RpcError> TtrpcClient::request(Request req) const {
  const uint32_t stream_id = conn_->next_stream_id();
  auto frame = request_frame(req, stream_id);
  if (!frame) return util::Err{std::move(frame).error()};
  const int64_t timeout_nano = req.timeout_nano;
  req = Request{};  // the frame holds the encoding now

  PendingCall call(*conn_, stream_id);
  if (!conn_->enqueue(*frame)) {
    return util::Err{
        RpcError::other_failure("Send packet to sender error " + std::string(kSendErrorDebug))};
  }

  std::optional<internal::ReplyEntry> entry;
  if (timeout_nano != 0 && timeout_nano < kLongestTimeoutNano) {
    // A negative deadline has passed already: only a reply that is there counts.
    bool timed_out = false;
    entry = call.channel().pop_for(std::chrono::nanoseconds(std::max<int64_t>(timeout_nano, 0)),
                                   timed_out);
    if (!entry && timed_out) {
      return util::Err{RpcError::other_failure(
          "Receive packet timeout Elapsed { timeout_nano: " + std::to_string(timeout_nano) + " }")};
    }
  } else {
    entry = call.channel().pop();
  }
  if (!entry) return util::Err{RpcError::other_failure("Receive packet from receiver error")};
  if (!entry->ok()) return util::Err{std::move(*entry).error()};

  auto res = pb::decode<Response>(entry->value().payload);
  if (!res) {
    return util::Err{RpcError::other_failure("Unpack response error " + res.error().text())};
  }
  if (res->status && is_failure(*res->status)) {
    return util::Err{RpcError::status_reply(*res->status)};
  }
  return std::move(res).value();
}

util::Result<ClientStream, RpcError> TtrpcClient::new_stream(Request req, bool streaming_client,
                                                             bool streaming_server) const {
  if (streaming_client && !req.payload.empty()) {
    return util::Err{
        RpcError::other_failure("a client-streaming call carries no payload in its request")};
  }
  const uint32_t stream_id = conn_->next_stream_id();
  auto frame = request_frame(req, stream_id);
  if (!frame) return util::Err{std::move(frame).error()};
  if (streaming_client) frame->header.set_flags(kFlagRemoteOpen | kFlagNoData);

  ClientStream stream(conn_, conn_->register_call(stream_id), stream_id, streaming_server);
  if (!conn_->enqueue(*frame)) {
    return util::Err{
        RpcError::other_failure("Send packet to sender error " + std::string(kSendErrorDebug))};
  }
  return stream;
}

ClientStream::ClientStream(std::shared_ptr<internal::Connection> conn,
                           std::shared_ptr<internal::ReplyChannel> channel, uint32_t stream_id,
                           bool streaming_server)
    : conn_(std::move(conn)),
      channel_(std::move(channel)),
      stream_id_(stream_id),
      streaming_server_(streaming_server) {}

ClientStream::ClientStream(ClientStream&& other) noexcept
    : conn_(std::move(other.conn_)),
      channel_(std::move(other.channel_)),
      stream_id_(other.stream_id_),
      streaming_server_(other.streaming_server_),
      local_closed_(other.local_closed_.load()),
      remote_closed_(other.remote_closed_) {}

ClientStream& ClientStream::operator=(ClientStream&& other) noexcept {
  if (this != &other) {
    release();
    conn_ = std::move(other.conn_);
    channel_ = std::move(other.channel_);
    stream_id_ = other.stream_id_;
    streaming_server_ = other.streaming_server_;
    local_closed_.store(other.local_closed_.load());
    remote_closed_ = other.remote_closed_;
  }
  return *this;
}

ClientStream::~ClientStream() { release(); }

void ClientStream::release() {
  if (!channel_) return;
  channel_->release();
  conn_->unregister_call(stream_id_, channel_.get());
  channel_.reset();
  conn_.reset();
}

pb::Bytes ClientStream::take_buffer() const { return conn_->take_buffer(); }

util::Result<void, RpcError> ClientStream::send(pb::Bytes payload) {
  if (local_closed_.load(std::memory_order_acquire)) {
    return util::Err{RpcError::send_side_closed()};
  }
  if (exceeds_length_limit(payload.size())) {
    return util::Err{RpcError::status_reply(Code::INVALID_ARGUMENT, oversize_text(payload.size()))};
  }
  Frame frame{
      MessageHeader::make(stream_id_, kMessageTypeData, static_cast<uint32_t>(payload.size())),
      std::move(payload)};
  if (!conn_->enqueue(frame)) {
    return util::Err{RpcError::other_failure("Send data packet to sender error " +
                                             std::string(kSendErrorDebug))};
  }
  return {};
}

util::Result<void, RpcError> ClientStream::close_send() {
  if (local_closed_.load(std::memory_order_acquire)) {
    return util::Err{RpcError::send_side_closed()};
  }
  Frame frame{MessageHeader::make(stream_id_, kMessageTypeData, 0), {}};
  frame.header.set_flags(kFlagRemoteClosed | kFlagNoData);
  if (!conn_->enqueue(frame)) {
    return util::Err{RpcError::other_failure("Send data packet to sender error " +
                                             std::string(kSendErrorDebug))};
  }
  local_closed_.store(true, std::memory_order_release);
  return {};
}

util::Result<pb::Bytes, RpcError> ClientStream::recv() {
  if (remote_closed_) return util::Err{RpcError::receive_side_closed()};
  auto entry = channel_->pop();
  if (!entry) return util::Err{RpcError::other_failure("Receive packet from Receiver error")};
  if (!entry->ok()) return util::Err{std::move(*entry).error()};
  Frame frame = std::move(*entry).value();

  if (frame.header.type_ == kMessageTypeResponse) {
    remote_closed_ = true;
    auto res = pb::decode<Response>(frame.payload);
    if (!res) {
      return util::Err{RpcError::other_failure("Decode message failed." + res.error().text())};
    }
    if (res->status && is_failure(*res->status)) {
      return util::Err{RpcError::status_reply(*res->status)};
    }
    return std::move(res->payload);
  }
  // Only response and data frames reach a call.
  if (!streaming_server_) {
    return util::Err{RpcError::other_failure("received data from non-streaming server.")};
  }
  if ((frame.header.flags & kFlagRemoteClosed) != 0) {
    remote_closed_ = true;
    if ((frame.header.flags & kFlagNoData) != 0) return util::Err{RpcError::end_of_stream()};
  }
  return std::move(frame.payload);
}

}  // namespace ttrpc
