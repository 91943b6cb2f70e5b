// A ttrpc server over a registration map of agent handlers: it listens on a Unix socket (a path
// or an abstract name) or on TCP, takes any number of connections, and runs every call on a
// thread of its own, so calls on one connection and across connections run concurrently.
//
// Per connection a reader thread takes frames off the socket and dispatches them (request
// frames by service, then method in `methods`, then in `streams`; data frames to their open
// stream) and a writer thread puts responses on it. Frame limits are those of the client.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocols/asynchronous/agent_ttrpc_server.h"
#include "testing_agent/faults.h"
#include "util/result.h"

namespace testing_agent {

struct ServerOptions {
  // Calls running at once across all connections; a call beyond this is answered with
  // RESOURCE_EXHAUSTED at once rather than queued, so a stream's data is never stuck behind it.
  size_t max_calls = 256;
  // Data frames waiting for a stream's operation; the reader waits while the queue is full.
  size_t stream_queue = 8;
  // Frames waiting for a connection's writer.
  size_t write_queue = 100;
};

namespace internal {
class Connection;
struct ServerShared;
}  // namespace internal

class TtrpcServer {
 public:
  explicit TtrpcServer(protocols::asynchronous::agent_ttrpc::RegistrationMap services,
                       ServerOptions options = {});
  ~TtrpcServer();
  TtrpcServer(const TtrpcServer&) = delete;
  TtrpcServer& operator=(const TtrpcServer&) = delete;

  // Binds and starts accepting: "unix://PATH" (a stale socket file there is replaced),
  // "unix://@NAME" or "tcp://A.B.C.D:PORT", where port 0 takes any free port. Once only.
  util::Result<void, std::string> start(std::string_view address);

  // The address a client connects to, with the bound port; empty before `start`.
  const std::string& address() const { return address_; }

  // Closes the listener and every connection and joins every thread; calls still running end
  // without an answer. Also done by the destructor.
  void stop();

  FaultPlan& faults();
  // Connections accepted and not yet ended.
  size_t open_connections();

 private:
  void accept_loop();
  void reap(bool all);

  std::unique_ptr<internal::ServerShared> shared_;
  std::string address_;
  std::string unix_path_;  // removed again at stop
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::thread accept_thread_;
  std::mutex mu_;
  std::vector<std::shared_ptr<internal::Connection>> connections_;  // guarded by mu_
  bool stopped_ = false;                                            // guarded by mu_
};

}  // namespace testing_agent
