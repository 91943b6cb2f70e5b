// The client of the agent service "ombrel.OmbrelAgent": one method per remote method, in the
// schema's order. A method only captures its arguments; the returned call does its work, on
// the caller's thread, when it is run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "protocols/async/agent.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/image.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/client.h"
#include "ttrpc/context.h"
#include "ttrpc/error.h"
#include "ttrpc/stub.h"
#include "util/result.h"

namespace protocols::asynchronous::agent_ttrpc {

inline constexpr std::string_view kServiceName = "ombrel.OmbrelAgent";

// One unary call with its arguments captured. "*req" must outlive every run of this call.
template <class Req, class Resp>
class [[nodiscard]] UnaryCall {
 public:
  using Reply = Resp;

  UnaryCall(ttrpc::TtrpcClient client, ttrpc::CallContext ctx, std::string_view method,
            const Req& req)
      : client_(std::move(client)), ctx_(std::move(ctx)), method_(method), req_(&req) {}

  // Blocks until the reply arrives (or the call fails).
  util::Result<Resp, ttrpc::RpcError> run() const {
    return ttrpc::call_unary<Resp>(client_, ctx_, kServiceName, method_, *req_);
  }
  util::Result<Resp, ttrpc::RpcError> operator()() const { return run(); }

 private:
  ttrpc::TtrpcClient client_;
  ttrpc::CallContext ctx_;
  std::string_view method_;
  const Req* req_;
};

class GenopStreamSender;

// Opens a GenopStream call when run.
class [[nodiscard]] GenopStreamCall {
 public:
  GenopStreamCall(ttrpc::TtrpcClient client, ttrpc::CallContext ctx)
      : client_(std::move(client)), ctx_(std::move(ctx)) {}

  util::Result<GenopStreamSender, ttrpc::RpcError> run() const;
  util::Result<GenopStreamSender, ttrpc::RpcError> operator()() const;

 private:
  ttrpc::TtrpcClient client_;
  ttrpc::CallContext ctx_;
};

// Queues one GenopRequest on an open call when run. "*sender" and "*req" must outlive it.
class [[nodiscard]] GenopSendCall {
 public:
  GenopSendCall(GenopStreamSender& sender, const genop::GenopRequest& req)
      : sender_(&sender), req_(&req) {}

  // Completes once the frame is queued; it does not wait for it to be written or answered.
  util::Result<void, ttrpc::RpcError> run() const;
  util::Result<void, ttrpc::RpcError> operator()() const { return run(); }

 private:
  GenopStreamSender* sender_;
  const genop::GenopRequest* req_;
};

// Closes the sending side and waits for the one GenopResponse when run. "*sender" must outlive it.
class [[nodiscard]] GenopCloseAndRecvCall {
 public:
  explicit GenopCloseAndRecvCall(GenopStreamSender& sender) : sender_(&sender) {}

  util::Result<genop::GenopResponse, ttrpc::RpcError> run() const;
  util::Result<genop::GenopResponse, ttrpc::RpcError> operator()() const { return run(); }

 private:
  GenopStreamSender* sender_;
};

// The handle of one open GenopStream call, driven by one caller: `send` any number of times,
// each run before the next, then `close_and_recv` once. Releasing it sends nothing; a call
// released while open never ends on the agent's side.
class GenopStreamSender {
 public:
  explicit GenopStreamSender(ttrpc::ClientStream stream) : stream_(std::move(stream)) {}

  uint32_t stream_id() const { return stream_.stream_id(); }

  GenopSendCall send(const genop::GenopRequest& req) { return GenopSendCall(*this, req); }
  GenopCloseAndRecvCall close_and_recv() { return GenopCloseAndRecvCall(*this); }

 private:
  friend class GenopSendCall;
  friend class GenopCloseAndRecvCall;

  ttrpc::ClientStream stream_;
};

class OmbrelAgentClient {
 public:
  explicit OmbrelAgentClient(ttrpc::TtrpcClient client) : client_(std::move(client)) {}

  // Shares the connection: no I/O.
  OmbrelAgentClient clone() const { return *this; }
  const ttrpc::TtrpcClient& client() const { return client_; }

  UnaryCall<session::CreateSessionRequest, session::CreateSessionResponse> create_session(
      ttrpc::CallContext ctx, const session::CreateSessionRequest& req) const;
  UnaryCall<session::UpdateSessionRequest, agent::OmbrelEmpty> update_session(
      ttrpc::CallContext ctx, const session::UpdateSessionRequest& req) const;
  UnaryCall<session::DestroySessionRequest, agent::OmbrelEmpty> destroy_session(
      ttrpc::CallContext ctx, const session::DestroySessionRequest& req) const;
  UnaryCall<resources::CreateResourceRequest, resources::CreateResourceResponse> create_resource(
      ttrpc::CallContext ctx, const resources::CreateResourceRequest& req) const;
  UnaryCall<resources::RegisterResourceRequest, agent::OmbrelEmpty> register_resource(
      ttrpc::CallContext ctx, const resources::RegisterResourceRequest& req) const;
  UnaryCall<resources::UnregisterResourceRequest, agent::OmbrelEmpty> unregister_resource(
      ttrpc::CallContext ctx, const resources::UnregisterResourceRequest& req) const;
  UnaryCall<resources::DestroyResourceRequest, agent::OmbrelEmpty> destroy_resource(
      ttrpc::CallContext ctx, const resources::DestroyResourceRequest& req) const;
  UnaryCall<image::ImageClassificationRequest, image::ImageClassificationResponse>
  image_classification(ttrpc::CallContext ctx, const image::ImageClassificationRequest& req) const;
  UnaryCall<tensorflow::TensorflowModelLoadRequest, tensorflow::TensorflowModelLoadResponse>
  tensorflow_model_load(ttrpc::CallContext ctx,
                        const tensorflow::TensorflowModelLoadRequest& req) const;
  UnaryCall<tensorflow::TensorflowModelUnloadRequest, tensorflow::TensorflowModelUnloadResponse>
  tensorflow_model_unload(ttrpc::CallContext ctx,
                          const tensorflow::TensorflowModelUnloadRequest& req) const;
  UnaryCall<tensorflow::TensorflowModelRunRequest, tensorflow::TensorflowModelRunResponse>
  tensorflow_model_run(ttrpc::CallContext ctx,
                       const tensorflow::TensorflowModelRunRequest& req) const;
  UnaryCall<tensorflow::TensorflowLiteModelLoadRequest, tensorflow::TensorflowLiteModelLoadResponse>
  tensorflow_lite_model_load(ttrpc::CallContext ctx,
                             const tensorflow::TensorflowLiteModelLoadRequest& req) const;
  UnaryCall<tensorflow::TensorflowLiteModelUnloadRequest,
            tensorflow::TensorflowLiteModelUnloadResponse>
  tensorflow_lite_model_unload(ttrpc::CallContext ctx,
                               const tensorflow::TensorflowLiteModelUnloadRequest& req) const;
  UnaryCall<tensorflow::TensorflowLiteModelRunRequest, tensorflow::TensorflowLiteModelRunResponse>
  tensorflow_lite_model_run(ttrpc::CallContext ctx,
                            const tensorflow::TensorflowLiteModelRunRequest& req) const;
  UnaryCall<torch::TorchJitloadForwardRequest, torch::TorchJitloadForwardResponse>
  torch_jitload_forward(ttrpc::CallContext ctx, const torch::TorchJitloadForwardRequest& req) const;
  // Nothing in the system calls it: generic operations go over GenopStream.
  UnaryCall<genop::GenopRequest, genop::GenopResponse> genop(ttrpc::CallContext ctx,
                                                             const genop::GenopRequest& req) const;
  // Client-streaming: GenopRequest messages in, one GenopResponse out.
  GenopStreamCall genop_stream(ttrpc::CallContext ctx) const;
  UnaryCall<profiling::ProfilingRequest, profiling::ProfilingResponse> get_timers(
      ttrpc::CallContext ctx, const profiling::ProfilingRequest& req) const;

 private:
  ttrpc::TtrpcClient client_;
};

}  // namespace protocols::asynchronous::agent_ttrpc
