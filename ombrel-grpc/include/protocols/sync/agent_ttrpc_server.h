// The blocking form of the agent service's server side, schema sync/agent: its interface and
// the handler records, of which this library carries the error conversions only. The blocking
// handlers' other steps and their registration belong to whoever serves them.
#pragma once

#include <memory>

#include "pb/error.h"
#include "protocols/asynchronous/agent_ttrpc_server.h"
#include "protocols/genop.pb.h"
#include "protocols/image.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/sync/agent.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/error.h"
#include "util/result.h"

namespace protocols::sync::agent_ttrpc {

using ServerCallContext = asynchronous::agent_ttrpc::ServerCallContext;

// Holds either the reply message or an RpcError, so an operation reports failure through its
// return value instead of throwing. Result is nodiscard, so a caller that drops the answer gets a
// compiler warning.
template <class Resp>
using OpResult = util::Result<Resp, ttrpc::RpcError>;

// Every operation returns when its answer is ready. There is no GenopStream in this schema.
class OmbrelAgent {
 public:
  // Lets an implementation be deleted through a pointer to this interface, for example by a
  // std::unique_ptr<OmbrelAgent>.
  virtual ~OmbrelAgent() = default;

  // Like the operations below, this is pure virtual and its signature is repeated as the Op
  // argument of a Method alias. Changing a parameter or the reply type here without changing
  // CreateSessionMethod stops the alias from compiling.
  virtual OpResult<session::CreateSessionResponse> create_session(
      const ServerCallContext& ctx, const session::CreateSessionRequest& req) = 0;
  // Success still has to produce a message: an implementation returns agent::OmbrelEmpty{}, which
  // converts to the value side of the Result. Result<void> would not fit, because Method names a
  // Reply type for each operation.
  virtual OpResult<agent::OmbrelEmpty> update_session(const ServerCallContext& ctx,
                                                      const session::UpdateSessionRequest& req) = 0;
  // Both arguments are borrowed references. An implementation that needs the context or the
  // request after it has returned has to copy what it keeps.
  virtual OpResult<agent::OmbrelEmpty> destroy_session(
      const ServerCallContext& ctx, const session::DestroySessionRequest& req) = 0;
  // The one resource operation with a response message of its own; registering, unregistering and
  // destroying answer OmbrelEmpty.
  virtual OpResult<resources::CreateResourceResponse> create_resource(
      const ServerCallContext& ctx, const resources::CreateResourceRequest& req) = 0;
  // Takes its own request type, so the compiler keeps it apart from unregister_resource although
  // both answer OmbrelEmpty.
  virtual OpResult<agent::OmbrelEmpty> register_resource(
      const ServerCallContext& ctx, const resources::RegisterResourceRequest& req) = 0;
  virtual OpResult<agent::OmbrelEmpty> unregister_resource(
      const ServerCallContext& ctx, const resources::UnregisterResourceRequest& req) = 0;
  virtual OpResult<agent::OmbrelEmpty> destroy_resource(
      const ServerCallContext& ctx, const resources::DestroyResourceRequest& req) = 0;
  // Runs to completion on the calling thread, as the others do, so a slow implementation holds up
  // its caller for the whole classification.
  virtual OpResult<image::ImageClassificationResponse> image_classification(
      const ServerCallContext& ctx, const image::ImageClassificationRequest& req) = 0;
  // The plain and the Lite model operations have parallel shapes but unrelated message types. A
  // handler record that pairs a Lite request with this operation does not compile.
  virtual OpResult<tensorflow::TensorflowModelLoadResponse> tensorflow_model_load(
      const ServerCallContext& ctx, const tensorflow::TensorflowModelLoadRequest& req) = 0;
  virtual OpResult<tensorflow::TensorflowModelUnloadResponse> tensorflow_model_unload(
      const ServerCallContext& ctx, const tensorflow::TensorflowModelUnloadRequest& req) = 0;
  virtual OpResult<tensorflow::TensorflowModelRunResponse> tensorflow_model_run(
      const ServerCallContext& ctx, const tensorflow::TensorflowModelRunRequest& req) = 0;
  // The Lite counterpart of tensorflow_model_load; its requests and replies come from the same
  // tensorflow schema but cannot be exchanged with the plain ones.
  virtual OpResult<tensorflow::TensorflowLiteModelLoadResponse> tensorflow_lite_model_load(
      const ServerCallContext& ctx, const tensorflow::TensorflowLiteModelLoadRequest& req) = 0;
  virtual OpResult<tensorflow::TensorflowLiteModelUnloadResponse> tensorflow_lite_model_unload(
      const ServerCallContext& ctx, const tensorflow::TensorflowLiteModelUnloadRequest& req) = 0;
  virtual OpResult<tensorflow::TensorflowLiteModelRunResponse> tensorflow_lite_model_run(
      const ServerCallContext& ctx, const tensorflow::TensorflowLiteModelRunRequest& req) = 0;
  // A single operation stands for the torch work here, where the tensorflow models have separate
  // load, run and unload operations.
  virtual OpResult<torch::TorchJitloadForwardResponse> torch_jitload_forward(
      const ServerCallContext& ctx, const torch::TorchJitloadForwardRequest& req) = 0;
  // One request gives one reply. The asynchronous interface also has genop_stream, which reads
  // many GenopRequest messages before it gives one GenopResponse.
  virtual OpResult<genop::GenopResponse> genop(const ServerCallContext& ctx,
                                               const genop::GenopRequest& req) = 0;
  // The operation's name and its messages differ: timers are asked for with a ProfilingRequest, so
  // a search for either word alone misses part of the path.
  virtual OpResult<profiling::ProfilingResponse> get_timers(
      const ServerCallContext& ctx, const profiling::ProfilingRequest& req) = 0;
};

// A Protocol Buffers failure as the blocking handlers report it: OtherFailure with the error's
// text and nothing added.
ttrpc::RpcError pb_failure(const pb::Error& error);

// One blocking handler record: a shared reference to the implementation, and the handler's
// three error conversions (decoding the request, encoding the reply, flushing the encoder).
template <class Req, class Resp,
          OpResult<Resp> (OmbrelAgent::*Op)(const ServerCallContext&, const Req&)>
struct Method {
  using Request = Req;
  using Reply = Resp;

  // Static, so a failure can be converted without a service instance. A decoding error whose text
  // is "bad field" becomes OtherFailure with exactly "bad field", whereas the asynchronous stream
  // receiver puts "Decode message failed." in front.
  static ttrpc::RpcError decode_failure(const pb::Error& error) { return pb_failure(error); }
  // Gives the same kind and text as decode_failure would for the same error, so the resulting
  // RpcError does not tell which step failed.
  static ttrpc::RpcError encode_failure(const pb::Error& error) { return pb_failure(error); }
  // Kept as a separate step because flushing an encoder can fail after the message itself was
  // encoded; the conversion is the same.
  static ttrpc::RpcError flush_failure(const pb::Error& error) { return pb_failure(error); }

  // Shared ownership: records for different operations can point at one implementation, which
  // lives until the last reference to it goes. A default-made record holds null, so it has to be
  // filled before Op can be called through it.
  std::shared_ptr<OmbrelAgent> service;
};

using CreateSessionMethod = Method<session::CreateSessionRequest, session::CreateSessionResponse,
                                   &OmbrelAgent::create_session>;
using UpdateSessionMethod =
    Method<session::UpdateSessionRequest, agent::OmbrelEmpty, &OmbrelAgent::update_session>;
using DestroySessionMethod =
    Method<session::DestroySessionRequest, agent::OmbrelEmpty, &OmbrelAgent::destroy_session>;
using CreateResourceMethod =
    Method<resources::CreateResourceRequest, resources::CreateResourceResponse,
           &OmbrelAgent::create_resource>;
using RegisterResourceMethod =
    Method<resources::RegisterResourceRequest, agent::OmbrelEmpty, &OmbrelAgent::register_resource>;
using UnregisterResourceMethod = Method<resources::UnregisterResourceRequest, agent::OmbrelEmpty,
                                        &OmbrelAgent::unregister_resource>;
using DestroyResourceMethod =
    Method<resources::DestroyResourceRequest, agent::OmbrelEmpty, &OmbrelAgent::destroy_resource>;
using ImageClassificationMethod =
    Method<image::ImageClassificationRequest, image::ImageClassificationResponse,
           &OmbrelAgent::image_classification>;
using TensorflowModelLoadMethod =
    Method<tensorflow::TensorflowModelLoadRequest, tensorflow::TensorflowModelLoadResponse,
           &OmbrelAgent::tensorflow_model_load>;
using TensorflowModelUnloadMethod =
    Method<tensorflow::TensorflowModelUnloadRequest, tensorflow::TensorflowModelUnloadResponse,
           &OmbrelAgent::tensorflow_model_unload>;
using TensorflowModelRunMethod =
    Method<tensorflow::TensorflowModelRunRequest, tensorflow::TensorflowModelRunResponse,
           &OmbrelAgent::tensorflow_model_run>;
using TensorflowLiteModelLoadMethod =
    Method<tensorflow::TensorflowLiteModelLoadRequest, tensorflow::TensorflowLiteModelLoadResponse,
           &OmbrelAgent::tensorflow_lite_model_load>;
using TensorflowLiteModelUnloadMethod = Method<tensorflow::TensorflowLiteModelUnloadRequest,
                                               tensorflow::TensorflowLiteModelUnloadResponse,
                                               &OmbrelAgent::tensorflow_lite_model_unload>;
using TensorflowLiteModelRunMethod =
    Method<tensorflow::TensorflowLiteModelRunRequest, tensorflow::TensorflowLiteModelRunResponse,
           &OmbrelAgent::tensorflow_lite_model_run>;
using TorchJitloadForwardMethod =
    Method<torch::TorchJitloadForwardRequest, torch::TorchJitloadForwardResponse,
           &OmbrelAgent::torch_jitload_forward>;
using GenopMethod = Method<genop::GenopRequest, genop::GenopResponse, &OmbrelAgent::genop>;
using GetTimersMethod =
    Method<profiling::ProfilingRequest, profiling::ProfilingResponse, &OmbrelAgent::get_timers>;

}  // namespace protocols::sync::agent_ttrpc
