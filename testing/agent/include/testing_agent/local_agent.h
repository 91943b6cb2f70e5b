// The reference agent served in this process: what tests and the ombrel-agent executable run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "testing_agent/faults.h"
#include "testing_agent/reference_agent.h"
#include "testing_agent/server.h"
#include "util/result.h"

namespace testing_agent {

class LocalAgent {
 public:
  // Starts serving a new reference agent on `address` (see TtrpcServer::start).
  static util::Result<std::unique_ptr<LocalAgent>, std::string> start(std::string_view address,
                                                                      ServerOptions options = {});

  // The address to connect to, with the bound port.
  const std::string& address() const { return server_->address(); }
  ReferenceAgent& agent() { return *agent_; }
  FaultPlan& faults() { return server_->faults(); }
  TtrpcServer& server() { return *server_; }
  void stop() { server_->stop(); }

 private:
  LocalAgent(std::shared_ptr<ReferenceAgent> agent, std::unique_ptr<TtrpcServer> server)
      : agent_(std::move(agent)), server_(std::move(server)) {}

  std::shared_ptr<ReferenceAgent> agent_;
  std::unique_ptr<TtrpcServer> server_;
};

// "unix://@ombrel-agent-PID-N": an abstract name no other call in any process returns.
std::string unique_unix_address();

}  // namespace testing_agent
