/*
 * Turns one agent implementation into a table of handler records, keyed by service and method
 * name, and runs the server side of the streaming Genop call. For that call the record wraps the
 * incoming half of the stream in a GenopStreamReceiver, lets the implementation read requests
 * until an empty optional marks the end, and converts its single answer into a Response. The
 * records share ownership of the implementation, so it lives at least as long as the table.
 */
#include "protocols/asynchronous/agent_ttrpc_server.h"

#include <string_view>

namespace protocols::asynchronous::agent_ttrpc {
namespace {

constexpr std::string_view kAgentService = "ombrel.OmbrelAgent";

// Each record gets its own copy of the shared pointer.
template <class Method>
void add_unary(ServiceHandlers& handlers, std::string_view name,
               const std::shared_ptr<OmbrelAgent>& service) {
  handlers.methods.emplace(std::string(name), std::make_unique<Method>(service));
}

}  // namespace

ServerCallContext ServerCallContext::from_request(int32_t fd, const ttrpc::MessageHeader& header,
                                                  const ttrpc::Request& req) {
  ServerCallContext ctx;
  ctx.fd = fd;
  ctx.header = header;
  ctx.timeout_nano = req.timeout_nano;
  // Gathers repeated keys in arrival order, undoing to_key_values: the pairs (a,1), (b,2), (a,3)
  // become a: [1, 3] and b: [2].
  for (const auto& kv : req.metadata) ctx.metadata[kv.key].push_back(kv.value);
  return ctx;
}

GenopStreamReceiver::GenopStreamReceiver(ServerStream stream)
    : receiver_(std::move(stream.receiver)) {
  // Gives up the sending half, since this call's only answer is the handler's return value.
  stream.sender.reset();
}

// Gives a request, an empty optional once when the client has finished, or an error. After the
// end, further calls fail with ReceiveSideClosed. A message that does not decode leaves ended_
// unset, so the next call moves on to the next message.
util::Result<std::optional<genop::GenopRequest>, ttrpc::RpcError> GenopStreamReceiver::recv() {
  if (ended_ || !receiver_) return util::Err{ttrpc::RpcError::receive_side_closed()};
  auto bytes = receiver_->recv();
  if (!bytes) {
    if (bytes.error().kind() == ttrpc::RpcError::Kind::EndOfStream) {
      ended_ = true;
      return std::optional<genop::GenopRequest>();
    }
    return util::Err{std::move(bytes).error()};
  }
  auto req = pb::decode<genop::GenopRequest>(*bytes);
  if (!req) {
    return util::Err{ttrpc::RpcError::other_failure("Decode message failed." + req.error().text())};
  }
  return std::optional<genop::GenopRequest>(std::move(req).value());
}

namespace internal {

// A StatusReply keeps its own code and message. Other kinds become UNKNOWN with the debug text:
// other_failure("x") is sent as OtherFailure("x").
ttrpc::Response error_response(ttrpc::RpcError error) {
  ttrpc::Response resp;
  if (error.kind() == ttrpc::RpcError::Kind::StatusReply) {
    resp.status = error.status();
  } else {
    ttrpc::Status status;
    status.code = pb::enum_value(ttrpc::Code::UNKNOWN);
    status.message = error.debug_text();
    resp.status = std::move(status);
  }
  return resp;
}

}  // namespace internal

Pending<StreamResult> GenopStreamMethod::handler(ServerCallContext ctx, ServerStream stream) {
  // Captures this, so the record has to outlive the Pending. The lambda is mutable because its
  // body moves the stream out, which also makes it good for one run only.
  return Pending<StreamResult>(
      [this, ctx = std::move(ctx), stream = std::move(stream)]() mutable -> StreamResult {
        GenopStreamReceiver receiver(std::move(stream));
        auto resp = internal::to_response(service->genop_stream(ctx, std::move(receiver)));
        if (!resp) return util::Err{std::move(resp).error()};
        return std::optional<ttrpc::Response>(std::move(resp).value());
      });
}

RegistrationMap create_ombrel_agent(std::shared_ptr<OmbrelAgent> service) {
  RegistrationMap map;
  ServiceHandlers handlers;
  add_unary<CreateSessionMethod>(handlers, "CreateSession", service);
  add_unary<UpdateSessionMethod>(handlers, "UpdateSession", service);
  add_unary<DestroySessionMethod>(handlers, "DestroySession", service);
  add_unary<CreateResourceMethod>(handlers, "CreateResource", service);
  add_unary<RegisterResourceMethod>(handlers, "RegisterResource", service);
  add_unary<UnregisterResourceMethod>(handlers, "UnregisterResource", service);
  add_unary<DestroyResourceMethod>(handlers, "DestroyResource", service);
  add_unary<ImageClassificationMethod>(handlers, "ImageClassification", service);
  add_unary<TensorflowModelLoadMethod>(handlers, "TensorflowModelLoad", service);
  add_unary<TensorflowModelUnloadMethod>(handlers, "TensorflowModelUnload", service);
  add_unary<TensorflowModelRunMethod>(handlers, "TensorflowModelRun", service);
  add_unary<TensorflowLiteModelLoadMethod>(handlers, "TensorflowLiteModelLoad", service);
  add_unary<TensorflowLiteModelUnloadMethod>(handlers, "TensorflowLiteModelUnload", service);
  add_unary<TensorflowLiteModelRunMethod>(handlers, "TensorflowLiteModelRun", service);
  add_unary<TorchJitloadForwardMethod>(handlers, "TorchJitloadForward", service);
  add_unary<GenopMethod>(handlers, "Genop", service);
  handlers.streams.emplace("GenopStream", std::make_shared<GenopStreamMethod>(service));
  add_unary<GetTimersMethod>(handlers, "GetTimers", service);
  // Moved in last, after the table is complete, because handlers is empty of use afterwards.
  map.emplace(std::string(kAgentService), std::move(handlers));
  // The handler records hold the implementation from here on.
  service.reset();
  return map;
}

}  // namespace protocols::asynchronous::agent_ttrpc
