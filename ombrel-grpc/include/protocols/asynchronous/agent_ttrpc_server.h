// The server half of the agent service "ombrel.OmbrelAgent": the interface an agent implements,
// one handler per method that turns an incoming ttrpc Request into a call of that operation and
// its outcome into a Response, and the registration map that an agent's ttrpc server takes.
//
// Nothing here listens or starts a thread: the agent brings its own server. A handler does no
// work when called; it returns a pending result, and everything happens when that is run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "pb/bytes.h"
#include "pb/error.h"
#include "pb/message.h"
#include "protocols/async/agent.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/image.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/context.h"
#include "ttrpc/error.h"
#include "ttrpc/frame.h"
#include "ttrpc/ttrpc.pb.h"
#include "util/result.h"

namespace protocols::asynchronous::agent_ttrpc {

// What the server knows about one incoming call.
struct ServerCallContext {
  int32_t fd = -1;              // the connection the call arrived on
  ttrpc::MessageHeader header;  // of the frame that opened the call
  ttrpc::Metadata metadata;     // from the request's KeyValues, values in arrival order
  int64_t timeout_nano = 0;     // 0: no deadline

  // Reads the deadline and the metadata of "req"; the request itself is not kept.
  static ServerCallContext from_request(int32_t fd, const ttrpc::MessageHeader& header,
                                        const ttrpc::Request& req);
};

// Work captured now and done once, when run. Move-only; running consumes it.
template <class T>
class [[nodiscard]] Pending {
 public:
  template <class F>
  explicit Pending(F fn) : impl_(std::make_unique<Impl<F>>(std::move(fn))) {}

  // Runs the work on the calling thread. What it captured is released before this returns.
  T run() && {
    auto impl = std::move(impl_);
    return impl->run();
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual T run() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    T run() override { return fn(); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

// The receiving half of the two-way stream that the ttrpc server sets up for a streaming call.
class StreamReceiveHalf {
 public:
  virtual ~StreamReceiveHalf() = default;
  // The message bytes of the next data frame, in arrival order; EndOfStream once the client has
  // closed its side; the connection's failure as its RpcError.
  virtual util::Result<pb::Bytes, ttrpc::RpcError> recv() = 0;
};

// The sending half: data frames back to the client on the call's stream.
class StreamSendHalf {
 public:
  virtual ~StreamSendHalf() = default;
  virtual util::Result<void, ttrpc::RpcError> send(pb::Bytes message) = 0;
};

struct ServerStream {
  std::unique_ptr<StreamReceiveHalf> receiver;
  std::unique_ptr<StreamSendHalf> sender;
};

// The agent's end of a GenopStream call: the client's GenopRequest messages in the order sent.
// It cannot send anything back; the operation's only answer is its result.
class GenopStreamReceiver {
 public:
  // Keeps the stream's receiving half and releases its sending half here.
  explicit GenopStreamReceiver(ServerStream stream);

  // The next request; nullopt once the client has closed its side; ReceiveSideClosed on every
  // call after that. A data frame that does not decode is OtherFailure
  // "Decode message failed." + the decoder's text.
  util::Result<std::optional<genop::GenopRequest>, ttrpc::RpcError> recv();

 private:
  std::unique_ptr<StreamReceiveHalf> receiver_;
  bool ended_ = false;
};

template <class Resp>
using OpResult = util::Result<Resp, ttrpc::RpcError>;

// What an agent implements. One object serves every operation, and its operations run
// concurrently with each other and with themselves, on the threads of the agent's server. An
// operation is called only when its handler's pending result runs, and may block that thread.
class OmbrelAgent {
 public:
  virtual ~OmbrelAgent() = default;

  virtual OpResult<session::CreateSessionResponse> create_session(
      const ServerCallContext& ctx, session::CreateSessionRequest req) = 0;
  virtual OpResult<agent::OmbrelEmpty> update_session(const ServerCallContext& ctx,
                                                      session::UpdateSessionRequest req) = 0;
  virtual OpResult<agent::OmbrelEmpty> destroy_session(const ServerCallContext& ctx,
                                                       session::DestroySessionRequest req) = 0;
  virtual OpResult<resources::CreateResourceResponse> create_resource(
      const ServerCallContext& ctx, resources::CreateResourceRequest req) = 0;
  virtual OpResult<agent::OmbrelEmpty> register_resource(
      const ServerCallContext& ctx, resources::RegisterResourceRequest req) = 0;
  virtual OpResult<agent::OmbrelEmpty> unregister_resource(
      const ServerCallContext& ctx, resources::UnregisterResourceRequest req) = 0;
  virtual OpResult<agent::OmbrelEmpty> destroy_resource(const ServerCallContext& ctx,
                                                        resources::DestroyResourceRequest req) = 0;
  virtual OpResult<image::ImageClassificationResponse> image_classification(
      const ServerCallContext& ctx, image::ImageClassificationRequest req) = 0;
  virtual OpResult<tensorflow::TensorflowModelLoadResponse> tensorflow_model_load(
      const ServerCallContext& ctx, tensorflow::TensorflowModelLoadRequest req) = 0;
  virtual OpResult<tensorflow::TensorflowModelUnloadResponse> tensorflow_model_unload(
      const ServerCallContext& ctx, tensorflow::TensorflowModelUnloadRequest req) = 0;
  virtual OpResult<tensorflow::TensorflowModelRunResponse> tensorflow_model_run(
      const ServerCallContext& ctx, tensorflow::TensorflowModelRunRequest req) = 0;
  virtual OpResult<tensorflow::TensorflowLiteModelLoadResponse> tensorflow_lite_model_load(
      const ServerCallContext& ctx, tensorflow::TensorflowLiteModelLoadRequest req) = 0;
  virtual OpResult<tensorflow::TensorflowLiteModelUnloadResponse> tensorflow_lite_model_unload(
      const ServerCallContext& ctx, tensorflow::TensorflowLiteModelUnloadRequest req) = 0;
  virtual OpResult<tensorflow::TensorflowLiteModelRunResponse> tensorflow_lite_model_run(
      const ServerCallContext& ctx, tensorflow::TensorflowLiteModelRunRequest req) = 0;
  virtual OpResult<torch::TorchJitloadForwardResponse> torch_jitload_forward(
      const ServerCallContext& ctx, torch::TorchJitloadForwardRequest req) = 0;
  virtual OpResult<genop::GenopResponse> genop(const ServerCallContext& ctx,
                                               genop::GenopRequest req) = 0;
  virtual OpResult<genop::GenopResponse> genop_stream(const ServerCallContext& ctx,
                                                      GenopStreamReceiver receiver) = 0;
  virtual OpResult<profiling::ProfilingResponse> get_timers(const ServerCallContext& ctx,
                                                            profiling::ProfilingRequest req) = 0;
};

using UnaryResult = util::Result<ttrpc::Response, ttrpc::RpcError>;
using StreamResult = util::Result<std::optional<ttrpc::Response>, ttrpc::RpcError>;

class UnaryCallHandler {
 public:
  virtual ~UnaryCallHandler() = default;
  // The pending result refers to this record, which must outlive it.
  virtual Pending<UnaryResult> handler(ServerCallContext ctx, ttrpc::Request req) = 0;
};

class StreamCallHandler {
 public:
  virtual ~StreamCallHandler() = default;
  // The pending result refers to this record, which must outlive it.
  virtual Pending<StreamResult> handler(ServerCallContext ctx, ServerStream stream) = 0;
};

namespace internal {

// A status with code OK and the encoded message as payload, or the encoder's failure.
template <class Resp>
UnaryResult ok_response(const Resp& message) {
  ttrpc::Response resp;
  resp.status.emplace();
  if (auto st = pb::encode_append(message, resp.payload); !st) {
    return util::Err{ttrpc::RpcError::other_failure(st.error().text())};
  }
  return resp;
}

// A StatusReply's status unchanged, any other kind as UNKNOWN with its debug text.
ttrpc::Response error_response(ttrpc::RpcError error);

template <class Resp>
UnaryResult to_response(OpResult<Resp> outcome) {
  if (!outcome) return error_response(std::move(outcome).error());
  return ok_response(*outcome);
}

}  // namespace internal

// One unary method: decode the payload, call the operation, map its outcome into a Response.
template <class Req, class Resp, OpResult<Resp> (OmbrelAgent::*Op)(const ServerCallContext&, Req)>
class UnaryMethod final : public UnaryCallHandler {
 public:
  explicit UnaryMethod(std::shared_ptr<OmbrelAgent> impl) : service(std::move(impl)) {}

  Pending<UnaryResult> handler(ServerCallContext ctx, ttrpc::Request req) override {
    return Pending<UnaryResult>(
        [this, ctx = std::move(ctx), req = std::move(req)]() -> UnaryResult {
          auto decoded = pb::decode<Req>(req.payload);
          if (!decoded) {
            return util::Err{ttrpc::RpcError::other_failure(decoded.error().text())};
          }
          return internal::to_response(((*service).*Op)(ctx, std::move(decoded).value()));
        });
  }

  std::shared_ptr<OmbrelAgent> service;
};

using CreateSessionMethod =
    UnaryMethod<session::CreateSessionRequest, session::CreateSessionResponse,
                &OmbrelAgent::create_session>;
using UpdateSessionMethod =
    UnaryMethod<session::UpdateSessionRequest, agent::OmbrelEmpty, &OmbrelAgent::update_session>;
using DestroySessionMethod =
    UnaryMethod<session::DestroySessionRequest, agent::OmbrelEmpty, &OmbrelAgent::destroy_session>;
using CreateResourceMethod =
    UnaryMethod<resources::CreateResourceRequest, resources::CreateResourceResponse,
                &OmbrelAgent::create_resource>;
using RegisterResourceMethod = UnaryMethod<resources::RegisterResourceRequest, agent::OmbrelEmpty,
                                           &OmbrelAgent::register_resource>;
using UnregisterResourceMethod = UnaryMethod<resources::UnregisterResourceRequest,
                                             agent::OmbrelEmpty, &OmbrelAgent::unregister_resource>;
using DestroyResourceMethod = UnaryMethod<resources::DestroyResourceRequest, agent::OmbrelEmpty,
                                          &OmbrelAgent::destroy_resource>;
using ImageClassificationMethod =
    UnaryMethod<image::ImageClassificationRequest, image::ImageClassificationResponse,
                &OmbrelAgent::image_classification>;
using TensorflowModelLoadMethod =
    UnaryMethod<tensorflow::TensorflowModelLoadRequest, tensorflow::TensorflowModelLoadResponse,
                &OmbrelAgent::tensorflow_model_load>;
using TensorflowModelUnloadMethod =
    UnaryMethod<tensorflow::TensorflowModelUnloadRequest, tensorflow::TensorflowModelUnloadResponse,
                &OmbrelAgent::tensorflow_model_unload>;
using TensorflowModelRunMethod =
    UnaryMethod<tensorflow::TensorflowModelRunRequest, tensorflow::TensorflowModelRunResponse,
                &OmbrelAgent::tensorflow_model_run>;
using TensorflowLiteModelLoadMethod = UnaryMethod<tensorflow::TensorflowLiteModelLoadRequest,
                                                  tensorflow::TensorflowLiteModelLoadResponse,
                                                  &OmbrelAgent::tensorflow_lite_model_load>;
using TensorflowLiteModelUnloadMethod = UnaryMethod<tensorflow::TensorflowLiteModelUnloadRequest,
                                                    tensorflow::TensorflowLiteModelUnloadResponse,
                                                    &OmbrelAgent::tensorflow_lite_model_unload>;
using TensorflowLiteModelRunMethod = UnaryMethod<tensorflow::TensorflowLiteModelRunRequest,
                                                 tensorflow::TensorflowLiteModelRunResponse,
                                                 &OmbrelAgent::tensorflow_lite_model_run>;
using TorchJitloadForwardMethod =
    UnaryMethod<torch::TorchJitloadForwardRequest, torch::TorchJitloadForwardResponse,
                &OmbrelAgent::torch_jitload_forward>;
using GenopMethod = UnaryMethod<genop::GenopRequest, genop::GenopResponse, &OmbrelAgent::genop>;
using GetTimersMethod = UnaryMethod<profiling::ProfilingRequest, profiling::ProfilingResponse,
                                    &OmbrelAgent::get_timers>;

// The client-streaming method: the stream takes the place of a request payload, and the
// Response is always present.
class GenopStreamMethod final : public StreamCallHandler {
 public:
  explicit GenopStreamMethod(std::shared_ptr<OmbrelAgent> impl) : service(std::move(impl)) {}

  Pending<StreamResult> handler(ServerCallContext ctx, ServerStream stream) override;

  std::shared_ptr<OmbrelAgent> service;
};

struct ServiceHandlers {
  std::unordered_map<std::string, std::unique_ptr<UnaryCallHandler>> methods;
  std::unordered_map<std::string, std::shared_ptr<StreamCallHandler>> streams;
};

// Service name to its handlers; keys are matched byte for byte.
using RegistrationMap = std::unordered_map<std::string, ServiceHandlers>;

// "ombrel.OmbrelAgent" with seventeen unary methods and "GenopStream" as its one stream, keyed by
// bare method name. The handlers keep "service" alive. No I/O; cannot fail.
RegistrationMap create_ombrel_agent(std::shared_ptr<OmbrelAgent> service);

}  // namespace protocols::asynchronous::agent_ttrpc
