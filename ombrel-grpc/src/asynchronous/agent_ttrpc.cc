/*
 * Builds the call objects of the agent's client and carries out its client-streaming Genop call. A
 * unary operation only packs the connection, context, wire method name and request into a
 * UnaryCall. The streaming path has a fixed order: GenopStreamCall opens the stream and hands back
 * a sender, GenopSendCall encodes and queues requests on it, and GenopCloseAndRecvCall ends the
 * sending side and waits for the single reply. The last two work on the stream inside the sender
 * they point at, so that sender has to stay alive while they run.
 */
#include "protocols/asynchronous/agent_ttrpc.h"

#include "pb/message.h"

namespace protocols::asynchronous::agent_ttrpc {

UnaryCall<session::CreateSessionRequest, session::CreateSessionResponse>
OmbrelAgentClient::create_session(ttrpc::CallContext ctx,
                                  const session::CreateSessionRequest& req) const {
  // The context is taken by value and moved on, so a caller that passes a named context keeps its
  // own copy for later calls. The string is the method name on the wire and has to equal the name
  // the server registers; the compiler does not check it.
  return {client_, std::move(ctx), "CreateSession", req};
}

UnaryCall<session::UpdateSessionRequest, agent::OmbrelEmpty> OmbrelAgentClient::update_session(
    ttrpc::CallContext ctx, const session::UpdateSessionRequest& req) const {
  // The reply type is OmbrelEmpty, so success says only that the agent accepted the update.
  return {client_, std::move(ctx), "UpdateSession", req};
}

UnaryCall<session::DestroySessionRequest, agent::OmbrelEmpty> OmbrelAgentClient::destroy_session(
    ttrpc::CallContext ctx, const session::DestroySessionRequest& req) const {
  return {client_, std::move(ctx), "DestroySession", req};
}

UnaryCall<resources::CreateResourceRequest, resources::CreateResourceResponse>
OmbrelAgentClient::create_resource(ttrpc::CallContext ctx,
                                   const resources::CreateResourceRequest& req) const {
  return {client_, std::move(ctx), "CreateResource", req};
}

UnaryCall<resources::RegisterResourceRequest, agent::OmbrelEmpty>
OmbrelAgentClient::register_resource(ttrpc::CallContext ctx,
                                     const resources::RegisterResourceRequest& req) const {
  return {client_, std::move(ctx), "RegisterResource", req};
}

UnaryCall<resources::UnregisterResourceRequest, agent::OmbrelEmpty>
OmbrelAgentClient::unregister_resource(ttrpc::CallContext ctx,
                                       const resources::UnregisterResourceRequest& req) const {
  return {client_, std::move(ctx), "UnregisterResource", req};
}

UnaryCall<resources::DestroyResourceRequest, agent::OmbrelEmpty>
OmbrelAgentClient::destroy_resource(ttrpc::CallContext ctx,
                                    const resources::DestroyResourceRequest& req) const {
  return {client_, std::move(ctx), "DestroyResource", req};
}

UnaryCall<image::ImageClassificationRequest, image::ImageClassificationResponse>
OmbrelAgentClient::image_classification(ttrpc::CallContext ctx,
                                        const image::ImageClassificationRequest& req) const {
  return {client_, std::move(ctx), "ImageClassification", req};
}

UnaryCall<tensorflow::TensorflowModelLoadRequest, tensorflow::TensorflowModelLoadResponse>
OmbrelAgentClient::tensorflow_model_load(ttrpc::CallContext ctx,
                                         const tensorflow::TensorflowModelLoadRequest& req) const {
  // Differs from the Lite variant by the wire name as well as the message types;
  // "TensorflowLiteModelLoad" is a separate method on the server.
  return {client_, std::move(ctx), "TensorflowModelLoad", req};
}

UnaryCall<tensorflow::TensorflowModelUnloadRequest, tensorflow::TensorflowModelUnloadResponse>
OmbrelAgentClient::tensorflow_model_unload(
    ttrpc::CallContext ctx, const tensorflow::TensorflowModelUnloadRequest& req) const {
  return {client_, std::move(ctx), "TensorflowModelUnload", req};
}

UnaryCall<tensorflow::TensorflowModelRunRequest, tensorflow::TensorflowModelRunResponse>
OmbrelAgentClient::tensorflow_model_run(ttrpc::CallContext ctx,
                                        const tensorflow::TensorflowModelRunRequest& req) const {
  return {client_, std::move(ctx), "TensorflowModelRun", req};
}

UnaryCall<tensorflow::TensorflowLiteModelLoadRequest, tensorflow::TensorflowLiteModelLoadResponse>
OmbrelAgentClient::tensorflow_lite_model_load(
    ttrpc::CallContext ctx, const tensorflow::TensorflowLiteModelLoadRequest& req) const {
  return {client_, std::move(ctx), "TensorflowLiteModelLoad", req};
}

UnaryCall<tensorflow::TensorflowLiteModelUnloadRequest,
          tensorflow::TensorflowLiteModelUnloadResponse>
OmbrelAgentClient::tensorflow_lite_model_unload(
    ttrpc::CallContext ctx, const tensorflow::TensorflowLiteModelUnloadRequest& req) const {
  return {client_, std::move(ctx), "TensorflowLiteModelUnload", req};
}

UnaryCall<tensorflow::TensorflowLiteModelRunRequest, tensorflow::TensorflowLiteModelRunResponse>
OmbrelAgentClient::tensorflow_lite_model_run(
    ttrpc::CallContext ctx, const tensorflow::TensorflowLiteModelRunRequest& req) const {
  return {client_, std::move(ctx), "TensorflowLiteModelRun", req};
}

UnaryCall<torch::TorchJitloadForwardRequest, torch::TorchJitloadForwardResponse>
OmbrelAgentClient::torch_jitload_forward(ttrpc::CallContext ctx,
                                         const torch::TorchJitloadForwardRequest& req) const {
  return {client_, std::move(ctx), "TorchJitloadForward", req};
}

UnaryCall<genop::GenopRequest, genop::GenopResponse> OmbrelAgentClient::genop(
    ttrpc::CallContext ctx, const genop::GenopRequest& req) const {
  // The unary form, registered separately from "GenopStream": one request and one reply.
  return {client_, std::move(ctx), "Genop", req};
}

UnaryCall<profiling::ProfilingRequest, profiling::ProfilingResponse> OmbrelAgentClient::get_timers(
    ttrpc::CallContext ctx, const profiling::ProfilingRequest& req) const {
  return {client_, std::move(ctx), "GetTimers", req};
}

GenopStreamCall OmbrelAgentClient::genop_stream(ttrpc::CallContext ctx) const {
  // Takes no request because requests follow later through the sender. The stream is opened by
  // GenopStreamCall::run.
  return GenopStreamCall(client_, std::move(ctx));
}

util::Result<GenopStreamSender, ttrpc::RpcError> GenopStreamCall::run() const {
  // The envelope has no payload, as new_stream requires for a client-streaming call. make_request
  // only reads ctx_, so each run opens a new stream with the same metadata and deadline.
  auto stream = client_.new_stream(ttrpc::make_request(kServiceName, "GenopStream", ctx_),
                                   /*streaming_client=*/true, /*streaming_server=*/false);
  if (!stream) return util::Err{std::move(stream).error()};
  // The sender takes over the stream. Destroying it removes the pending-call entry without telling
  // the agent.
  return GenopStreamSender(std::move(stream).value());
}

util::Result<GenopStreamSender, ttrpc::RpcError> GenopStreamCall::operator()() const {
  return run();
}

util::Result<void, ttrpc::RpcError> GenopSendCall::run() const {
  // encode_append adds to what is already there, so it needs the empty buffer that take_buffer
  // gives.
  pb::Bytes bytes = sender_->stream_.take_buffer();
  // Encoding finishes before anything is queued, so a request that cannot be encoded sends nothing
  // and leaves the stream open.
  if (auto st = pb::encode_append(*req_, bytes); !st) {
    return util::Err{ttrpc::RpcError::other_failure("Encode message failed." + st.error().text())};
  }
  // Waits while the send queue is full, so a fast producer is slowed here.
  return sender_->stream_.send(std::move(bytes));
}

util::Result<genop::GenopResponse, ttrpc::RpcError> GenopCloseAndRecvCall::run() const {
  // Closing comes first because the server's receiver reports the end of the requests only after
  // the closing frame; an implementation that reads to the end would otherwise never answer. If
  // closing fails, no reply is awaited.
  if (auto st = sender_->stream_.close_send(); !st) return util::Err{std::move(st).error()};
  // This wait has no deadline of its own, even when the context carried a timeout_nano.
  auto payload = sender_->stream_.recv();
  if (!payload) return util::Err{std::move(payload).error()};
  auto res = pb::decode<genop::GenopResponse>(*payload);
  if (!res) {
    return util::Err{ttrpc::RpcError::other_failure("Decode message failed." + res.error().text())};
  }
  return std::move(res).value();
}

}  // namespace protocols::asynchronous::agent_ttrpc
