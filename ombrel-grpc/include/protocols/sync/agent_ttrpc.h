// The blocking client of the service "ombrel.OmbrelAgent" of schema sync/agent: the unary
// methods of the asynchronous client (there is no GenopStream here), each returning when its
// reply has arrived. Failures map as there: an encoder failure is OtherFailure with the
// encoder's text, a reply that does not decode OtherFailure "Unpack get error " + the decoder's.
#pragma once

#include <string_view>

#include "protocols/genop.pb.h"
#include "protocols/image.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/session.pb.h"
#include "protocols/sync/agent.pb.h"
#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "ttrpc/client.h"
#include "ttrpc/context.h"
#include "ttrpc/error.h"
#include "util/result.h"

namespace protocols::sync::agent_ttrpc {

inline constexpr std::string_view kServiceName = "ombrel.OmbrelAgent";

class OmbrelAgentClient {
 public:
  explicit OmbrelAgentClient(ttrpc::TtrpcClient client) : client_(std::move(client)) {}

  OmbrelAgentClient clone() const { return *this; }

  util::Result<session::CreateSessionResponse, ttrpc::RpcError> create_session(
      const ttrpc::CallContext& ctx, const session::CreateSessionRequest& req) const;
  util::Result<agent::OmbrelEmpty, ttrpc::RpcError> update_session(
      const ttrpc::CallContext& ctx, const session::UpdateSessionRequest& req) const;
  util::Result<agent::OmbrelEmpty, ttrpc::RpcError> destroy_session(
      const ttrpc::CallContext& ctx, const session::DestroySessionRequest& req) const;
  util::Result<resources::CreateResourceResponse, ttrpc::RpcError> create_resource(
      const ttrpc::CallContext& ctx, const resources::CreateResourceRequest& req) const;
  util::Result<agent::OmbrelEmpty, ttrpc::RpcError> register_resource(
      const ttrpc::CallContext& ctx, const resources::RegisterResourceRequest& req) const;
  util::Result<agent::OmbrelEmpty, ttrpc::RpcError> unregister_resource(
      const ttrpc::CallContext& ctx, const resources::UnregisterResourceRequest& req) const;
  util::Result<agent::OmbrelEmpty, ttrpc::RpcError> destroy_resource(
      const ttrpc::CallContext& ctx, const resources::DestroyResourceRequest& req) const;
  util::Result<image::ImageClassificationResponse, ttrpc::RpcError> image_classification(
      const ttrpc::CallContext& ctx, const image::ImageClassificationRequest& req) const;
  util::Result<tensorflow::TensorflowModelLoadResponse, ttrpc::RpcError> tensorflow_model_load(
      const ttrpc::CallContext& ctx, const tensorflow::TensorflowModelLoadRequest& req) const;
  util::Result<tensorflow::TensorflowModelUnloadResponse, ttrpc::RpcError> tensorflow_model_unload(
      const ttrpc::CallContext& ctx, const tensorflow::TensorflowModelUnloadRequest& req) const;
  util::Result<tensorflow::TensorflowModelRunResponse, ttrpc::RpcError> tensorflow_model_run(
      const ttrpc::CallContext& ctx, const tensorflow::TensorflowModelRunRequest& req) const;
  util::Result<tensorflow::TensorflowLiteModelLoadResponse, ttrpc::RpcError>
  tensorflow_lite_model_load(const ttrpc::CallContext& ctx,
                             const tensorflow::TensorflowLiteModelLoadRequest& req) const;
  util::Result<tensorflow::TensorflowLiteModelUnloadResponse, ttrpc::RpcError>
  tensorflow_lite_model_unload(const ttrpc::CallContext& ctx,
                               const tensorflow::TensorflowLiteModelUnloadRequest& req) const;
  util::Result<tensorflow::TensorflowLiteModelRunResponse, ttrpc::RpcError>
  tensorflow_lite_model_run(const ttrpc::CallContext& ctx,
                            const tensorflow::TensorflowLiteModelRunRequest& req) const;
  util::Result<torch::TorchJitloadForwardResponse, ttrpc::RpcError> torch_jitload_forward(
      const ttrpc::CallContext& ctx, const torch::TorchJitloadForwardRequest& req) const;
  util::Result<genop::GenopResponse, ttrpc::RpcError> genop(const ttrpc::CallContext& ctx,
                                                            const genop::GenopRequest& req) const;
  util::Result<profiling::ProfilingResponse, ttrpc::RpcError> get_timers(
      const ttrpc::CallContext& ctx, const profiling::ProfilingRequest& req) const;

 private:
  ttrpc::TtrpcClient client_;
};

}  // namespace protocols::sync::agent_ttrpc
