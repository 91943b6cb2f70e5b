#include "testing_agent/local_agent.h"

#include <unistd.h>

#include <atomic>

namespace testing_agent {

util::Result<std::unique_ptr<LocalAgent>, std::string> LocalAgent::start(std::string_view address,
                                                                         ServerOptions options) {
  auto agent = std::make_shared<ReferenceAgent>();
  auto server = std::make_unique<TtrpcServer>(
      protocols::asynchronous::agent_ttrpc::create_ombrel_agent(agent), options);
  if (auto st = server->start(address); !st) return util::Err{std::move(st).error()};
  return std::unique_ptr<LocalAgent>(new LocalAgent(std::move(agent), std::move(server)));
}

std::string unique_unix_address() {
  static std::atomic<unsigned> counter{0};
  return "unix://@ombrel-agent-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

}  // namespace testing_agent
