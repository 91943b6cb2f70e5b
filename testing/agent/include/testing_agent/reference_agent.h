// The reference agent: an OmbrelAgent that really works, so tests and the demo check real
// results. It keeps sessions and resources (identifiers from 1 upward, contents stored), puts
// chunked generic-operation arguments back together and computes the operations, runs a small
// deterministic inference model, and times its own work per session for GetTimers.
// README.md in this directory gives each operation's semantics.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "protocols/asynchronous/agent_ttrpc_server.h"
#include "testing_agent/genops.h"

namespace testing_agent {

class ReferenceAgent final : public protocols::asynchronous::agent_ttrpc::OmbrelAgent {
 public:
  using Ctx = protocols::asynchronous::agent_ttrpc::ServerCallContext;
  template <class Resp>
  using OpResult = protocols::asynchronous::agent_ttrpc::OpResult<Resp>;

  // Samples kept per timing region; the oldest go first.
  static constexpr size_t kSamplesPerRegion = 4096;

  OpResult<protocols::session::CreateSessionResponse> create_session(
      const Ctx& ctx, protocols::session::CreateSessionRequest req) override;
  OpResult<protocols::asynchronous::agent::OmbrelEmpty> update_session(
      const Ctx& ctx, protocols::session::UpdateSessionRequest req) override;
  OpResult<protocols::asynchronous::agent::OmbrelEmpty> destroy_session(
      const Ctx& ctx, protocols::session::DestroySessionRequest req) override;
  OpResult<protocols::resources::CreateResourceResponse> create_resource(
      const Ctx& ctx, protocols::resources::CreateResourceRequest req) override;
  OpResult<protocols::asynchronous::agent::OmbrelEmpty> register_resource(
      const Ctx& ctx, protocols::resources::RegisterResourceRequest req) override;
  OpResult<protocols::asynchronous::agent::OmbrelEmpty> unregister_resource(
      const Ctx& ctx, protocols::resources::UnregisterResourceRequest req) override;
  OpResult<protocols::asynchronous::agent::OmbrelEmpty> destroy_resource(
      const Ctx& ctx, protocols::resources::DestroyResourceRequest req) override;
  OpResult<protocols::image::ImageClassificationResponse> image_classification(
      const Ctx& ctx, protocols::image::ImageClassificationRequest req) override;
  OpResult<protocols::tensorflow::TensorflowModelLoadResponse> tensorflow_model_load(
      const Ctx& ctx, protocols::tensorflow::TensorflowModelLoadRequest req) override;
  OpResult<protocols::tensorflow::TensorflowModelUnloadResponse> tensorflow_model_unload(
      const Ctx& ctx, protocols::tensorflow::TensorflowModelUnloadRequest req) override;
  OpResult<protocols::tensorflow::TensorflowModelRunResponse> tensorflow_model_run(
      const Ctx& ctx, protocols::tensorflow::TensorflowModelRunRequest req) override;
  OpResult<protocols::tensorflow::TensorflowLiteModelLoadResponse> tensorflow_lite_model_load(
      const Ctx& ctx, protocols::tensorflow::TensorflowLiteModelLoadRequest req) override;
  OpResult<protocols::tensorflow::TensorflowLiteModelUnloadResponse> tensorflow_lite_model_unload(
      const Ctx& ctx, protocols::tensorflow::TensorflowLiteModelUnloadRequest req) override;
  OpResult<protocols::tensorflow::TensorflowLiteModelRunResponse> tensorflow_lite_model_run(
      const Ctx& ctx, protocols::tensorflow::TensorflowLiteModelRunRequest req) override;
  OpResult<protocols::torch::TorchJitloadForwardResponse> torch_jitload_forward(
      const Ctx& ctx, protocols::torch::TorchJitloadForwardRequest req) override;
  OpResult<protocols::genop::GenopResponse> genop(const Ctx& ctx,
                                                  protocols::genop::GenopRequest req) override;
  OpResult<protocols::genop::GenopResponse> genop_stream(
      const Ctx& ctx, protocols::asynchronous::agent_ttrpc::GenopStreamReceiver receiver) override;
  OpResult<protocols::profiling::ProfilingResponse> get_timers(
      const Ctx& ctx, protocols::profiling::ProfilingRequest req) override;

  size_t session_count() const;
  size_t resource_count() const;
  // The resources registered with a session; empty for an unknown session.
  std::set<int64_t> registered(uint32_t session_id) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Sample {
    uint64_t start;
    uint64_t time;
  };
  struct Session {
    uint32_t flags = 0;
    std::set<int64_t> resources;
    std::set<int64_t> tf_loaded;
    std::set<int64_t> tflite_loaded;
    std::map<std::string, std::deque<Sample>> timers;
  };
  using Resource = std::shared_ptr<const protocols::resources::CreateResourceRequest>;

  enum class Kind { SharedObj, SingleModel, TfSavedModel, CaffeModel };

  // The stored resource `id` when it is of `kind`. Called with mu_ held.
  AgentResult<Resource> resource_of_kind(int64_t id, Kind kind) const;
  // Adds one sample to a session's region, if the session is still there.
  void record(uint32_t session_id, const std::string& region, Clock::time_point start);
  // Runs one generic operation on whole arguments.
  OpResult<protocols::genop::GenopResponse> compute(
      std::optional<uint32_t> session_id, const std::vector<protocols::genop::GenopArg>& read,
      const std::vector<protocols::genop::GenopArg>& write, Clock::time_point start);

  mutable std::mutex mu_;
  uint32_t next_session_ = 1;                        // guarded by mu_
  int64_t next_resource_ = 1;                        // guarded by mu_
  std::unordered_map<uint32_t, Session> sessions_;   // guarded by mu_
  std::unordered_map<int64_t, Resource> resources_;  // guarded by mu_
};

}  // namespace testing_agent
