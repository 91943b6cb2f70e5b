/*
 * Builds faults and keeps the ordered plan from which one is picked for a call. Entries are
 * appended by inject, and take hands out the first that matches the method. One mutex guards the
 * list and its counts.
 */
#include "testing_agent/faults.h"

#include "pb/message.h"

namespace testing_agent {

Fault Fault::status_reply(ttrpc::Code code, std::string message) {
  Fault f;
  f.kind = Kind::Status;
  f.status.code = pb::enum_value(code);
  f.status.message = std::move(message);
  return f;
}

Fault Fault::delay_by(std::chrono::milliseconds delay) {
  Fault f;
  f.kind = Kind::Delay;
  f.delay = delay;
  return f;
}

void FaultPlan::inject(std::string method, Fault fault, size_t times) {
  std::lock_guard lock(mu_);
  entries_.push_back({std::move(method), std::move(fault), times});
}

void FaultPlan::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

std::optional<Fault> FaultPlan::take(std::string_view method) {
  std::lock_guard lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    Fault fault = it->fault;
    // A count of 1 is the last use; a count of 0 never runs out.
    if (it->left == 1) {
      entries_.erase(it);
    } else if (it->left > 1) {
      --it->left;
    }
    return fault;
  }
  return std::nullopt;
}

}  // namespace testing_agent
