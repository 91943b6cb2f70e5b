// Test support for the server handlers: an agent that records what it is given, and a fixture
// that calls the handlers of the registration map directly.
#pragma once

#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <string>
#include <vector>

#include "protocols/asynchronous/agent_ttrpc_server.h"

namespace protocols::asynchronous::agent_ttrpc::testing_support {

using ttrpc::RpcError;

// Records every operation it sees and answers with `fail_with` when set, otherwise with a
// default reply (CreateSession answers flags + 1, so the request is seen to arrive).
class RecordingAgent final : public OmbrelAgent {
 public:
  // Requests are kept in encoded form so that operations with different request types fit into one
  // list.
  struct Call {
    std::string method;
    pb::Bytes request;  // the request as the operation got it, encoded again
    // A copy, so it can be inspected after the operation has returned.
    ServerCallContext ctx;
  };

  // Returns a copy made under the lock, so a test may look at it while other operations are still
  // being recorded. References into the result last no longer than the returned vector.
  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Stays in force for later operations until another error replaces it. It is written without the
  // lock, so set it before starting calls on other threads.
  void fail_with(RpcError e) { fail_ = std::move(e); }
  // Makes every operation wait until this many operations are running at once.
  void meet(std::barrier<>* barrier) { barrier_ = barrier; }
  // What genop_stream read from its receiver: each request, then the outcome after the end.
  std::vector<genop::GenopRequest> streamed;
  // Set when a receive fails. That ends the reading loop, so after_end is not filled in by the
  // same stream.
  std::optional<RpcError> stream_error;
  // What one more receive reported after a regular end. Neither this nor the two members above are
  // reset between streams, so a test that runs several streams on one agent must allow for old
  // values.
  std::optional<RpcError> after_end;

  OpResult<session::CreateSessionResponse> create_session(
      const ServerCallContext& ctx, session::CreateSessionRequest req) override {
    session::CreateSessionResponse resp;
    resp.session_id = req.flags + 1;
    return answer("CreateSession", ctx, req, resp);
  }
  OpResult<agent::OmbrelEmpty> update_session(const ServerCallContext& ctx,
                                              session::UpdateSessionRequest req) override {
    // The name must equal the registration key letter for letter, since a test compares the two.
    // The same holds for the other unary operations.
    return answer("UpdateSession", ctx, req, agent::OmbrelEmpty{});
  }
  OpResult<agent::OmbrelEmpty> destroy_session(const ServerCallContext& ctx,
                                               session::DestroySessionRequest req) override {
    return answer("DestroySession", ctx, req, agent::OmbrelEmpty{});
  }
  OpResult<resources::CreateResourceResponse> create_resource(
      const ServerCallContext& ctx, resources::CreateResourceRequest req) override {
    return answer("CreateResource", ctx, req, resources::CreateResourceResponse{});
  }
  OpResult<agent::OmbrelEmpty> register_resource(const ServerCallContext& ctx,
                                                 resources::RegisterResourceRequest req) override {
    return answer("RegisterResource", ctx, req, agent::OmbrelEmpty{});
  }
  OpResult<agent::OmbrelEmpty> unregister_resource(
      const ServerCallContext& ctx, resources::UnregisterResourceRequest req) override {
    return answer("UnregisterResource", ctx, req, agent::OmbrelEmpty{});
  }
  OpResult<agent::OmbrelEmpty> destroy_resource(const ServerCallContext& ctx,
                                                resources::DestroyResourceRequest req) override {
    return answer("DestroyResource", ctx, req, agent::OmbrelEmpty{});
  }
  OpResult<image::ImageClassificationResponse> image_classification(
      const ServerCallContext& ctx, image::ImageClassificationRequest req) override {
    return answer("ImageClassification", ctx, req, image::ImageClassificationResponse{});
  }
  OpResult<tensorflow::TensorflowModelLoadResponse> tensorflow_model_load(
      const ServerCallContext& ctx, tensorflow::TensorflowModelLoadRequest req) override {
    return answer("TensorflowModelLoad", ctx, req, tensorflow::TensorflowModelLoadResponse{});
  }
  OpResult<tensorflow::TensorflowModelUnloadResponse> tensorflow_model_unload(
      const ServerCallContext& ctx, tensorflow::TensorflowModelUnloadRequest req) override {
    return answer("TensorflowModelUnload", ctx, req, tensorflow::TensorflowModelUnloadResponse{});
  }
  OpResult<tensorflow::TensorflowModelRunResponse> tensorflow_model_run(
      const ServerCallContext& ctx, tensorflow::TensorflowModelRunRequest req) override {
    return answer("TensorflowModelRun", ctx, req, tensorflow::TensorflowModelRunResponse{});
  }
  OpResult<tensorflow::TensorflowLiteModelLoadResponse> tensorflow_lite_model_load(
      const ServerCallContext& ctx, tensorflow::TensorflowLiteModelLoadRequest req) override {
    return answer("TensorflowLiteModelLoad", ctx, req,
                  tensorflow::TensorflowLiteModelLoadResponse{});
  }
  OpResult<tensorflow::TensorflowLiteModelUnloadResponse> tensorflow_lite_model_unload(
      const ServerCallContext& ctx, tensorflow::TensorflowLiteModelUnloadRequest req) override {
    return answer("TensorflowLiteModelUnload", ctx, req,
                  tensorflow::TensorflowLiteModelUnloadResponse{});
  }
  OpResult<tensorflow::TensorflowLiteModelRunResponse> tensorflow_lite_model_run(
      const ServerCallContext& ctx, tensorflow::TensorflowLiteModelRunRequest req) override {
    return answer("TensorflowLiteModelRun", ctx, req, tensorflow::TensorflowLiteModelRunResponse{});
  }
  OpResult<torch::TorchJitloadForwardResponse> torch_jitload_forward(
      const ServerCallContext& ctx, torch::TorchJitloadForwardRequest req) override {
    return answer("TorchJitloadForward", ctx, req, torch::TorchJitloadForwardResponse{});
  }
  OpResult<genop::GenopResponse> genop(const ServerCallContext& ctx,
                                       genop::GenopRequest req) override {
    return answer("Genop", ctx, req, genop::GenopResponse{});
  }
  // Reads the whole stream before answering. The stream members are written without the mutex, so
  // run one stream at a time on an agent.
  OpResult<genop::GenopResponse> genop_stream(const ServerCallContext& ctx,
                                              GenopStreamReceiver receiver) override {
    // A receive has three outcomes: an error, an empty optional for the end of the stream, or a
    // request.
    for (;;) {
      auto next = receiver.recv();
      // The failure is noted but not returned. The operation still answers, so a test can look at
      // the error and the reply separately.
      if (!next) {
        stream_error = std::move(next).error();
        break;
      }
      if (!next->has_value()) {
        // Reads once past the end on purpose, to record how the receiver behaves when it is asked
        // again.
        auto again = receiver.recv();
        if (!again) after_end = std::move(again).error();
        break;
      }
      // The first star opens the result, the second the optional inside it.
      streamed.push_back(std::move(**next));
    }
    genop::GenopResponse resp;
    // One write argument per request kept in streamed, so three requests give three. Calling
    // mut_result() also makes the result present in the reply when the stream was empty.
    resp.mut_result().write_args.resize(streamed.size());
    // A stream has no single request to record, so an empty message stands in its place.
    return answer("GenopStream", ctx, agent::OmbrelEmpty{}, resp);
  }
  OpResult<profiling::ProfilingResponse> get_timers(const ServerCallContext& ctx,
                                                    profiling::ProfilingRequest req) override {
    return answer("GetTimers", ctx, req, profiling::ProfilingResponse{});
  }

 private:
  // Common end of the operations: record the call, wait at the barrier if there is one, then fail
  // or reply. Recording comes first, so calls that are made to fail are listed too.
  template <class Req, class Resp>
  OpResult<Resp> answer(std::string method, const ServerCallContext& ctx, const Req& req,
                        Resp resp) {
    {
      // The lock covers the append and is released before the barrier. Holding it while waiting
      // would block the second operation here, and the barrier would not fill up.
      std::lock_guard lock(mu_);
      calls_.push_back({std::move(method), pb::encode(req).value(), ctx});
    }
    if (barrier_ != nullptr) barrier_->arrive_and_wait();
    // Copied and not moved out, so that later operations can fail with the same error.
    if (fail_) return util::Err{*fail_};
    return resp;
  }

  // Guards calls_ alone; mutable because calls() is const.
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::optional<RpcError> fail_;
  // Not owned. The barrier must outlive the operations that wait on it; null means no waiting.
  std::barrier<>* barrier_ = nullptr;
};

// Registration keys of the unary methods. GenopStream is left out because it is registered among
// the streams. Tests compare the size of this list with the size of the map, so a new unary method
// needs an entry here as well as an override in RecordingAgent.
inline constexpr const char* kUnaryMethods[] = {
    "CreateSession",
    "UpdateSession",
    "DestroySession",
    "CreateResource",
    "RegisterResource",
    "UnregisterResource",
    "DestroyResource",
    "ImageClassification",
    "TensorflowModelLoad",
    "TensorflowModelUnload",
    "TensorflowModelRun",
    "TensorflowLiteModelLoad",
    "TensorflowLiteModelUnload",
    "TensorflowLiteModelRun",
    "TorchJitloadForward",
    "Genop",
    "GetTimers",
};

// The method field stays unset, since tests choose the handler from the map themselves.
inline ttrpc::Request request_with(pb::Bytes payload) {
  ttrpc::Request req;
  req.service = "ombrel.OmbrelAgent";
  req.payload = std::move(payload);
  return req;
}

// Carries a non-zero code, a message and two details in a fixed order, so a mapping that loses or
// reorders a part shows up. Built anew per call, so a test can change its own copy.
inline ttrpc::Status status_with_details() {
  ttrpc::Status s;
  s.code = pb::enum_value(ttrpc::Code::NOT_FOUND);
  s.message = "no such session";
  for (const char* url : {"type.example/a", "type.example/b"}) {
    ttrpc::Any any;
    any.type_url = url;
    any.value = {1, 2, 3};
    s.details.push_back(std::move(any));
  }
  return s;
}

// GoogleTest creates a new fixture object for each test, so recorded calls and a set error do not
// leak from one test into the next.
class ServerHandlerTest : public ::testing::Test {
 protected:
  // Builds the pending result and runs it at once. Tests that care about the time in between, or
  // about the context, fetch the handler themselves.
  UnaryResult call(const std::string& method, pb::Bytes payload = {}) {
    auto& handler = *map_.at("ombrel.OmbrelAgent").methods.at(method);
    return handler.handler(ServerCallContext{}, request_with(std::move(payload))).run();
  }

  // Must be declared before map_, whose initializer uses it; members are initialized in the order
  // of declaration.
  std::shared_ptr<RecordingAgent> agent_ = std::make_shared<RecordingAgent>();
  RegistrationMap map_ = create_ombrel_agent(agent_);
};

}  // namespace protocols::asynchronous::agent_ttrpc::testing_support
