#include "protocols/sync/agent_ttrpc.h"

#include "ttrpc/stub.h"

namespace protocols::sync::agent_ttrpc {

util::Result<session::CreateSessionResponse, ttrpc::RpcError> OmbrelAgentClient::create_session(
    const ttrpc::CallContext& ctx, const session::CreateSessionRequest& req) const {
  return ttrpc::call_unary<session::CreateSessionResponse>(client_, ctx, kServiceName,
                                                           "CreateSession", req);
}

util::Result<agent::OmbrelEmpty, ttrpc::RpcError> OmbrelAgentClient::update_session(
    const ttrpc::CallContext& ctx, const session::UpdateSessionRequest& req) const {
  return ttrpc::call_unary<agent::OmbrelEmpty>(client_, ctx, kServiceName, "UpdateSession", req);
}

util::Result<agent::OmbrelEmpty, ttrpc::RpcError> OmbrelAgentClient::destroy_session(
    const ttrpc::CallContext& ctx, const session::DestroySessionRequest& req) const {
  return ttrpc::call_unary<agent::OmbrelEmpty>(client_, ctx, kServiceName, "DestroySession", req);
}

util::Result<resources::CreateResourceResponse, ttrpc::RpcError> OmbrelAgentClient::create_resource(
    const ttrpc::CallContext& ctx, const resources::CreateResourceRequest& req) const {
  return ttrpc::call_unary<resources::CreateResourceResponse>(client_, ctx, kServiceName,
                                                              "CreateResource", req);
}

util::Result<agent::OmbrelEmpty, ttrpc::RpcError> OmbrelAgentClient::register_resource(
    const ttrpc::CallContext& ctx, const resources::RegisterResourceRequest& req) const {
  return ttrpc::call_unary<agent::OmbrelEmpty>(client_, ctx, kServiceName, "RegisterResource", req);
}

util::Result<agent::OmbrelEmpty, ttrpc::RpcError> OmbrelAgentClient::unregister_resource(
    const ttrpc::CallContext& ctx, const resources::UnregisterResourceRequest& req) const {
  return ttrpc::call_unary<agent::OmbrelEmpty>(client_, ctx, kServiceName, "UnregisterResource",
                                               req);
}

util::Result<agent::OmbrelEmpty, ttrpc::RpcError> OmbrelAgentClient::destroy_resource(
    const ttrpc::CallContext& ctx, const resources::DestroyResourceRequest& req) const {
  return ttrpc::call_unary<agent::OmbrelEmpty>(client_, ctx, kServiceName, "DestroyResource", req);
}

util::Result<image::ImageClassificationResponse, ttrpc::RpcError>
OmbrelAgentClient::image_classification(const ttrpc::CallContext& ctx,
                                        const image::ImageClassificationRequest& req) const {
  return ttrpc::call_unary<image::ImageClassificationResponse>(client_, ctx, kServiceName,
                                                               "ImageClassification", req);
}

util::Result<tensorflow::TensorflowModelLoadResponse, ttrpc::RpcError>
OmbrelAgentClient::tensorflow_model_load(const ttrpc::CallContext& ctx,
                                         const tensorflow::TensorflowModelLoadRequest& req) const {
  return ttrpc::call_unary<tensorflow::TensorflowModelLoadResponse>(client_, ctx, kServiceName,
                                                                    "TensorflowModelLoad", req);
}

util::Result<tensorflow::TensorflowModelUnloadResponse, ttrpc::RpcError>
OmbrelAgentClient::tensorflow_model_unload(
    const ttrpc::CallContext& ctx, const tensorflow::TensorflowModelUnloadRequest& req) const {
  return ttrpc::call_unary<tensorflow::TensorflowModelUnloadResponse>(client_, ctx, kServiceName,
                                                                      "TensorflowModelUnload", req);
}

util::Result<tensorflow::TensorflowModelRunResponse, ttrpc::RpcError>
OmbrelAgentClient::tensorflow_model_run(const ttrpc::CallContext& ctx,
                                        const tensorflow::TensorflowModelRunRequest& req) const {
  return ttrpc::call_unary<tensorflow::TensorflowModelRunResponse>(client_, ctx, kServiceName,
                                                                   "TensorflowModelRun", req);
}

util::Result<tensorflow::TensorflowLiteModelLoadResponse, ttrpc::RpcError>
OmbrelAgentClient::tensorflow_lite_model_load(
    const ttrpc::CallContext& ctx, const tensorflow::TensorflowLiteModelLoadRequest& req) const {
  return ttrpc::call_unary<tensorflow::TensorflowLiteModelLoadResponse>(
      client_, ctx, kServiceName, "TensorflowLiteModelLoad", req);
}

util::Result<tensorflow::TensorflowLiteModelUnloadResponse, ttrpc::RpcError>
OmbrelAgentClient::tensorflow_lite_model_unload(
    const ttrpc::CallContext& ctx, const tensorflow::TensorflowLiteModelUnloadRequest& req) const {
  return ttrpc::call_unary<tensorflow::TensorflowLiteModelUnloadResponse>(
      client_, ctx, kServiceName, "TensorflowLiteModelUnload", req);
}

util::Result<tensorflow::TensorflowLiteModelRunResponse, ttrpc::RpcError>
OmbrelAgentClient::tensorflow_lite_model_run(
    const ttrpc::CallContext& ctx, const tensorflow::TensorflowLiteModelRunRequest& req) const {
  return ttrpc::call_unary<tensorflow::TensorflowLiteModelRunResponse>(
      client_, ctx, kServiceName, "TensorflowLiteModelRun", req);
}

util::Result<torch::TorchJitloadForwardResponse, ttrpc::RpcError>
OmbrelAgentClient::torch_jitload_forward(const ttrpc::CallContext& ctx,
                                         const torch::TorchJitloadForwardRequest& req) const {
  return ttrpc::call_unary<torch::TorchJitloadForwardResponse>(client_, ctx, kServiceName,
                                                               "TorchJitloadForward", req);
}

util::Result<genop::GenopResponse, ttrpc::RpcError> OmbrelAgentClient::genop(
    const ttrpc::CallContext& ctx, const genop::GenopRequest& req) const {
  return ttrpc::call_unary<genop::GenopResponse>(client_, ctx, kServiceName, "Genop", req);
}

util::Result<profiling::ProfilingResponse, ttrpc::RpcError> OmbrelAgentClient::get_timers(
    const ttrpc::CallContext& ctx, const profiling::ProfilingRequest& req) const {
  return ttrpc::call_unary<profiling::ProfilingResponse>(client_, ctx, kServiceName, "GetTimers",
                                                         req);
}

}  // namespace protocols::sync::agent_ttrpc
