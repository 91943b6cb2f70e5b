// The reference agent's image classification and inference calls.
#include "models.h"
#include "reference_agent_internal.h"
#include "testing_agent/reference_agent.h"

namespace testing_agent {

using internal::agent_error;
using internal::session_text;

namespace {

// Some callers return the whole Err from a lambda that yields an AgentResult; others take its
// `error` member and pass it to agent_error for the reply.
util::Err<Failure> no_session(uint32_t id) {
  return util::Err{Failure{AgentError::UnknownSession, session_text(id)}};
}

// Used when the session exists but its set of loaded models lacks the identifier, whether or not
// the resource itself exists.
util::Err<Failure> not_loaded(int64_t id) {
  return util::Err{
      Failure{AgentError::ModelNotLoaded, internal::resource_text(id) + " not loaded"}};
}

// Runs the model that `file` reads from the resource on `inputs` into `resp`'s result, or sets
// its error; true when it ran.
template <class Resp, class Model, class Tensors, class File>
bool run_into(Resp& resp, const Model& model, int64_t nr_outputs, const Tensors& inputs,
              File file) {
  // Callers pass the outcome of their lookup unchecked, so a failed lookup becomes the reply's
  // error here, before `file` would touch the resource.
  if (!model) {
    resp.set_error(agent_error(model.error()));
    return false;
  }
  // This has to come before the cast to size_t below, which would turn -1 into a huge count.
  if (nr_outputs < 0) {
    resp.set_error(agent_error({AgentError::BadTensor, "a negative output count"}));
    return false;
  }
  // The callers' lookup has released the lock by now, so a long run does not hold up other calls.
  // `file` returns a reference, which spares a copy of the model's bytes.
  auto outputs = internal::run_model(internal::affine_from(file(*model)), inputs,
                                     static_cast<size_t>(nr_outputs));
  if (!outputs) {
    resp.set_error(agent_error(outputs.error()));
    return false;
  }
  resp.mut_result().out_tensors = std::move(outputs).value();
  return true;
}

}  // namespace

// The reply has no error field, so an unknown session is returned as a NOT_FOUND status instead of
// an agent error.
ReferenceAgent::OpResult<protocols::image::ImageClassificationResponse>
ReferenceAgent::image_classification(const Ctx&, protocols::image::ImageClassificationRequest req) {
  // Taken before the lock, so the recorded time includes any wait for it.
  const auto start = Clock::now();
  {
    // The inner scope releases the lock before classify runs, so the work on the image does not
    // block calls that need mu_.
    std::lock_guard lock(mu_);
    if (!sessions_.contains(req.session_id)) {
      return util::Err{internal::not_found(session_text(req.session_id))};
    }
  }
  protocols::image::ImageClassificationResponse resp;
  resp.tags = classify(req.image);
  record(req.session_id, "image_classification", start);
  return resp;
}

// The lock is held throughout, so the session and the resource cannot change between the checks
// and the insert. An unknown session is reported before a bad resource.
ReferenceAgent::OpResult<protocols::tensorflow::TensorflowModelLoadResponse>
ReferenceAgent::tensorflow_model_load(const Ctx&,
                                      protocols::tensorflow::TensorflowModelLoadRequest req) {
  protocols::tensorflow::TensorflowModelLoadResponse resp;
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.session_id);
  if (session == sessions_.end()) {
    resp.set_error(agent_error(no_session(req.session_id).error));
    return resp;
  }
  auto model = resource_of_kind(req.model_id, Kind::TfSavedModel);
  if (!model) {
    resp.set_error(agent_error(model.error()));
    return resp;
  }
  // Loading only notes the identifier in the session, and only after both checks have passed. The
  // bytes stay with the resource, and a run looks them up again.
  session->second.tf_loaded.insert(req.model_id);
  // The stored model_pb is returned unchanged as the graph definition.
  resp.set_graph_def((*model)->tf_saved_model().model_pb);
  return resp;
}

// The resource is not looked up: whether the identifier was in the session's set decides the
// outcome. erase returns how many entries it removed, so 0 means the model was not loaded. This
// reply has a success flag beside its optional error.
ReferenceAgent::OpResult<protocols::tensorflow::TensorflowModelUnloadResponse>
ReferenceAgent::tensorflow_model_unload(const Ctx&,
                                        protocols::tensorflow::TensorflowModelUnloadRequest req) {
  protocols::tensorflow::TensorflowModelUnloadResponse resp;
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.session_id);
  if (session == sessions_.end()) {
    resp.error = agent_error(no_session(req.session_id).error);
  } else if (session->second.tf_loaded.erase(req.model_id) == 0) {
    resp.error = agent_error(not_loaded(req.model_id).error);
  } else {
    resp.success = true;
  }
  return resp;
}

// Looks up the model under the lock, then computes without it. A sample is recorded only if the
// run succeeded.
ReferenceAgent::OpResult<protocols::tensorflow::TensorflowModelRunResponse>
ReferenceAgent::tensorflow_model_run(const Ctx&,
                                     protocols::tensorflow::TensorflowModelRunRequest req) {
  const auto start = Clock::now();
  protocols::tensorflow::TensorflowModelRunResponse resp;
  // Checks in order that the session exists, that it has loaded the model, and that the resource
  // is there with the right kind. The first failure is the one reported. The lock ends with the
  // lambda.
  auto model = [&]() -> AgentResult<Resource> {
    std::lock_guard lock(mu_);
    auto session = sessions_.find(req.session_id);
    if (session == sessions_.end()) return no_session(req.session_id);
    if (!session->second.tf_loaded.contains(req.model_id)) return not_loaded(req.model_id);
    return resource_of_kind(req.model_id, Kind::TfSavedModel);
  }();
  // Tested only when the lookup succeeded, so that a request with both faults reports the lookup
  // failure, which run_into puts in the reply.
  if (model && req.in_nodes.size() != req.in_tensors.size()) {
    resp.set_error(agent_error({AgentError::BadTensor, "one input node per input tensor"}));
    return resp;
  }
  // The number of output nodes sets how many outputs are made; their names are not used here.
  if (run_into(
          resp, model, static_cast<int64_t>(req.out_nodes.size()), req.in_tensors,
          [](const Resource& r) -> const pb::Bytes& { return r->tf_saved_model().model_pb; })) {
    record(req.session_id, "tensorflow_model_run", start);
  }
  return resp;
}

// Success is a reply with no error set. The identifier goes into tflite_loaded, which is separate
// from the set used by tensorflow_model_load, so a load through one call does not count for the
// other.
ReferenceAgent::OpResult<protocols::tensorflow::TensorflowLiteModelLoadResponse>
ReferenceAgent::tensorflow_lite_model_load(
    const Ctx&, protocols::tensorflow::TensorflowLiteModelLoadRequest req) {
  protocols::tensorflow::TensorflowLiteModelLoadResponse resp;
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.session_id);
  if (session == sessions_.end()) {
    resp.set_error(agent_error(no_session(req.session_id).error));
    return resp;
  }
  auto model = resource_of_kind(req.model_id, Kind::SingleModel);
  if (!model) {
    resp.set_error(agent_error(model.error()));
    return resp;
  }
  session->second.tflite_loaded.insert(req.model_id);
  return resp;
}

// An empty reply means that the model was loaded and has now been removed. The resource itself
// stays and can be loaded again.
ReferenceAgent::OpResult<protocols::tensorflow::TensorflowLiteModelUnloadResponse>
ReferenceAgent::tensorflow_lite_model_unload(
    const Ctx&, protocols::tensorflow::TensorflowLiteModelUnloadRequest req) {
  protocols::tensorflow::TensorflowLiteModelUnloadResponse resp;
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.session_id);
  if (session == sessions_.end()) {
    resp.set_error(agent_error(no_session(req.session_id).error));
  } else if (session->second.tflite_loaded.erase(req.model_id) == 0) {
    resp.set_error(agent_error(not_loaded(req.model_id).error));
  }
  return resp;
}

// Works like tensorflow_model_run, except that the output count comes straight from the request.
// It may be negative, which run_into refuses.
ReferenceAgent::OpResult<protocols::tensorflow::TensorflowLiteModelRunResponse>
ReferenceAgent::tensorflow_lite_model_run(
    const Ctx&, protocols::tensorflow::TensorflowLiteModelRunRequest req) {
  const auto start = Clock::now();
  protocols::tensorflow::TensorflowLiteModelRunResponse resp;
  auto model = [&]() -> AgentResult<Resource> {
    std::lock_guard lock(mu_);
    auto session = sessions_.find(req.session_id);
    if (session == sessions_.end()) return no_session(req.session_id);
    if (!session->second.tflite_loaded.contains(req.model_id)) return not_loaded(req.model_id);
    return resource_of_kind(req.model_id, Kind::SingleModel);
  }();
  if (run_into(resp, model, req.nr_outputs, req.in_tensors,
               [](const Resource& r) -> const pb::Bytes& { return r->single_model().file; })) {
    record(req.session_id, "tensorflow_lite_model_run", start);
  }
  return resp;
}

// There is no load step for this call: a known session and a resource of the single model kind are
// enough, so neither set of loaded models is consulted.
ReferenceAgent::OpResult<protocols::torch::TorchJitloadForwardResponse>
ReferenceAgent::torch_jitload_forward(const Ctx&,
                                      protocols::torch::TorchJitloadForwardRequest req) {
  const auto start = Clock::now();
  protocols::torch::TorchJitloadForwardResponse resp;
  auto model = [&]() -> AgentResult<Resource> {
    std::lock_guard lock(mu_);
    if (!sessions_.contains(req.session_id)) return no_session(req.session_id);
    return resource_of_kind(req.model_id, Kind::SingleModel);
  }();
  if (run_into(resp, model, req.nr_outputs, req.in_tensors,
               [](const Resource& r) -> const pb::Bytes& { return r->single_model().file; })) {
    // Reached only after a successful run, so failed calls leave no sample in the session's
    // timers.
    record(req.session_id, "torch_jitload_forward", start);
  }
  return resp;
}

}  // namespace testing_agent
