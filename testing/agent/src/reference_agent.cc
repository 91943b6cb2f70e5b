#include "testing_agent/reference_agent.h"

#include <limits>

#include "genop_assembly.h"
#include "reference_agent_internal.h"
#include "util/log.h"

namespace testing_agent {

using internal::agent_error;
using internal::not_found;
using protocols::asynchronous::agent::OmbrelEmpty;
using ttrpc::RpcError;

namespace internal {

RpcError not_found(std::string what) {
  return RpcError::status_reply(ttrpc::Code::NOT_FOUND, std::move(what));
}

protocols::error::OmbrelError agent_error(const Failure& failure) {
  util::log::debug(kTarget, failure.why);
  protocols::error::OmbrelError e;
  e.set_agent_error(static_cast<int64_t>(failure.code));
  return e;
}

}  // namespace internal

ReferenceAgent::OpResult<protocols::session::CreateSessionResponse> ReferenceAgent::create_session(
    const Ctx&, protocols::session::CreateSessionRequest req) {
  std::lock_guard lock(mu_);
  // Identifiers stay below 2^31: the client reads them as signed 32-bit values.
  if (next_session_ > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return util::Err{RpcError::status_reply(ttrpc::Code::RESOURCE_EXHAUSTED, "no session left")};
  }
  protocols::session::CreateSessionResponse resp;
  resp.session_id = next_session_++;
  sessions_[resp.session_id].flags = req.flags;
  return resp;
}

ReferenceAgent::OpResult<OmbrelEmpty> ReferenceAgent::update_session(
    const Ctx&, protocols::session::UpdateSessionRequest req) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(req.session_id);
  if (it == sessions_.end()) return util::Err{not_found(internal::session_text(req.session_id))};
  it->second.flags = req.flags;
  return OmbrelEmpty{};
}

ReferenceAgent::OpResult<OmbrelEmpty> ReferenceAgent::destroy_session(
    const Ctx&, protocols::session::DestroySessionRequest req) {
  std::lock_guard lock(mu_);
  if (sessions_.erase(req.session_id) == 0) {
    return util::Err{not_found(internal::session_text(req.session_id))};
  }
  return OmbrelEmpty{};
}

ReferenceAgent::OpResult<protocols::resources::CreateResourceResponse>
ReferenceAgent::create_resource(const Ctx&, protocols::resources::CreateResourceRequest req) {
  if (!req.resource_) {
    return util::Err{
        RpcError::status_reply(ttrpc::Code::INVALID_ARGUMENT, "no resource in the request")};
  }
  auto stored = std::make_shared<const protocols::resources::CreateResourceRequest>(std::move(req));
  std::lock_guard lock(mu_);
  protocols::resources::CreateResourceResponse resp;
  resp.resource_id = next_resource_++;
  resources_.emplace(resp.resource_id, std::move(stored));
  return resp;
}

ReferenceAgent::OpResult<OmbrelEmpty> ReferenceAgent::register_resource(
    const Ctx&, protocols::resources::RegisterResourceRequest req) {
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.session_id);
  if (session == sessions_.end()) {
    return util::Err{not_found(internal::session_text(req.session_id))};
  }
  if (!resources_.contains(req.resource_id)) {
    return util::Err{not_found(internal::resource_text(req.resource_id))};
  }
  session->second.resources.insert(req.resource_id);
  return OmbrelEmpty{};
}

ReferenceAgent::OpResult<OmbrelEmpty> ReferenceAgent::unregister_resource(
    const Ctx&, protocols::resources::UnregisterResourceRequest req) {
  std::lock_guard lock(mu_);
  auto session = sessions_.find(req.session_id);
  if (session == sessions_.end()) {
    return util::Err{not_found(internal::session_text(req.session_id))};
  }
  if (session->second.resources.erase(req.resource_id) == 0) {
    return util::Err{not_found(internal::resource_text(req.resource_id) +
                               " is not registered with " +
                               internal::session_text(req.session_id))};
  }
  return OmbrelEmpty{};
}

ReferenceAgent::OpResult<OmbrelEmpty> ReferenceAgent::destroy_resource(
    const Ctx&, protocols::resources::DestroyResourceRequest req) {
  std::lock_guard lock(mu_);
  if (resources_.erase(req.resource_id) == 0) {
    return util::Err{not_found(internal::resource_text(req.resource_id))};
  }
  for (auto& [id, session] : sessions_) {
    session.resources.erase(req.resource_id);
    session.tf_loaded.erase(req.resource_id);
    session.tflite_loaded.erase(req.resource_id);
  }
  return OmbrelEmpty{};
}

AgentResult<ReferenceAgent::Resource> ReferenceAgent::resource_of_kind(int64_t id,
                                                                       Kind kind) const {
  auto it = resources_.find(id);
  if (it == resources_.end()) {
    return util::Err{Failure{AgentError::UnknownResource, internal::resource_text(id)}};
  }
  const auto& r = *it->second;
  const bool match = (kind == Kind::SharedObj && r.has_shared_obj()) ||
                     (kind == Kind::SingleModel && r.has_single_model()) ||
                     (kind == Kind::TfSavedModel && r.has_tf_saved_model()) ||
                     (kind == Kind::CaffeModel && r.has_caffe_model());
  if (!match) {
    return util::Err{Failure{AgentError::WrongResourceKind,
                             internal::resource_text(id) + " is of another kind"}};
  }
  return it->second;
}

void ReferenceAgent::record(uint32_t session_id, const std::string& region,
                            Clock::time_point start) {
  const auto end = Clock::now();
  auto ns = [](Clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
  };
  std::lock_guard lock(mu_);
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  auto& samples = it->second.timers["[ombrel-agent] " + region];
  if (samples.size() == kSamplesPerRegion) samples.pop_front();
  samples.push_back({ns(start.time_since_epoch()), ns(end - start)});
}

ReferenceAgent::OpResult<protocols::genop::GenopResponse> ReferenceAgent::compute(
    std::optional<uint32_t> session_id, const std::vector<protocols::genop::GenopArg>& read,
    const std::vector<protocols::genop::GenopArg>& write, Clock::time_point start) {
  protocols::genop::GenopResponse resp;
  {
    std::lock_guard lock(mu_);
    if (!session_id || !sessions_.contains(*session_id)) {
      resp.set_error(agent_error(
          {AgentError::UnknownSession, internal::session_text(session_id.value_or(0))}));
      return resp;
    }
  }
  SharedObjectLookup objects = [this](int64_t id) -> AgentResult<std::shared_ptr<const pb::Bytes>> {
    std::lock_guard lock(mu_);
    auto found = resource_of_kind(id, Kind::SharedObj);
    if (!found) return util::Err{std::move(found).error()};
    const Resource& r = *found;
    // Shares the stored request, so a destroy meanwhile does not free the bytes.
    return std::shared_ptr<const pb::Bytes>(r, &r->shared_obj().shared_obj);
  };
  const auto compute_start = Clock::now();
  auto replies = run_genop(read, write, objects);
  if (!replies) {
    resp.set_error(agent_error(replies.error()));
    return resp;
  }
  resp.mut_result().write_args = std::move(replies).value();
  record(*session_id, "genop > compute", compute_start);
  record(*session_id, "genop", start);
  return resp;
}

ReferenceAgent::OpResult<protocols::genop::GenopResponse> ReferenceAgent::genop(
    const Ctx&, protocols::genop::GenopRequest req) {
  const auto start = Clock::now();
  internal::ArgAssembler assembler;
  protocols::genop::GenopResponse resp;
  if (auto st = assembler.add(std::move(req)); !st) {
    resp.set_error(agent_error(st.error()));
    return resp;
  }
  auto args = std::move(assembler).finish();
  if (!args) {
    resp.set_error(agent_error(args.error()));
    return resp;
  }
  return compute(args->session_id, args->read_args, args->write_args, start);
}

ReferenceAgent::OpResult<protocols::genop::GenopResponse> ReferenceAgent::genop_stream(
    const Ctx&, protocols::asynchronous::agent_ttrpc::GenopStreamReceiver receiver) {
  const auto start = Clock::now();
  internal::ArgAssembler assembler;
  protocols::genop::GenopResponse resp;
  for (;;) {
    auto next = receiver.recv();
    if (!next) return util::Err{std::move(next).error()};
    if (!next->has_value()) break;
    // A failure answers at once; the rest of the stream is dropped by the server.
    if (auto st = assembler.add(std::move(**next)); !st) {
      resp.set_error(agent_error(st.error()));
      return resp;
    }
  }
  auto args = std::move(assembler).finish();
  if (!args) {
    resp.set_error(agent_error(args.error()));
    return resp;
  }
  return compute(args->session_id, args->read_args, args->write_args, start);
}

ReferenceAgent::OpResult<protocols::profiling::ProfilingResponse> ReferenceAgent::get_timers(
    const Ctx&, protocols::profiling::ProfilingRequest req) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(req.session_id);
  if (it == sessions_.end()) return util::Err{not_found(internal::session_text(req.session_id))};
  protocols::profiling::ProfilingResponse resp;
  auto& regions = resp.result.emplace();
  regions.timer.reserve(it->second.timers.size());
  for (const auto& [name, samples] : it->second.timers) {
    auto& region = regions.timer.emplace_back();
    region.name = name;
    region.samples.reserve(samples.size());
    for (const auto& s : samples) {
      auto& sample = region.samples.emplace_back();
      sample.start = s.start;
      sample.time = s.time;
    }
  }
  return resp;
}

size_t ReferenceAgent::session_count() const {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

size_t ReferenceAgent::resource_count() const {
  std::lock_guard lock(mu_);
  return resources_.size();
}

std::set<int64_t> ReferenceAgent::registered(uint32_t session_id) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(session_id);
  return it == sessions_.end() ? std::set<int64_t>{} : it->second.resources;
}

}  // namespace testing_agent
