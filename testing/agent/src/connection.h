// One accepted connection of the server: its reader and writer threads, its open streams and the
// threads of its calls in flight.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "protocols/asynchronous/agent_ttrpc_server.h"
#include "stream_inbox.h"
#include "testing_agent/faults.h"
#include "testing_agent/server.h"
#include "ttrpc/frame.h"

namespace testing_agent::internal {

// What every connection of one server shares.
struct ServerShared {
  protocols::asynchronous::agent_ttrpc::RegistrationMap services;
  ServerOptions options;
  FaultPlan faults;
  std::atomic<size_t> calls_in_flight{0};
};

class Connection {
 public:
  // Takes over `fd`, a non-blocking connected socket.
  Connection(ServerShared& shared, int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts the reader, which starts the writer.
  void start();
  // Asks every thread of the connection to end. Any thread, any number of times.
  void stop();
  // Waits for the reader, which has joined everything else. After `stop` or once finished.
  void join();
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // Queues a frame for the writer, waiting while the queue is full; false once it is closed.
  bool enqueue(ttrpc::Frame frame);

 private:
  struct CallThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void read_loop();
  void write_loop();
  void on_request(const ttrpc::MessageHeader& header, pb::Bytes payload);
  void on_data(const ttrpc::MessageHeader& header, pb::Bytes payload);
  void on_oversize(const ttrpc::MessageHeader& header);
  // Applies a fault that replaces the call; false when the call should still run.
  bool apply_fault(const Fault& fault, uint32_t stream_id);
  void start_unary(protocols::asynchronous::agent_ttrpc::UnaryCallHandler& handler,
                   protocols::asynchronous::agent_ttrpc::ServerCallContext ctx, ttrpc::Request req,
                   std::optional<Fault> fault);
  void start_stream(
      std::shared_ptr<protocols::asynchronous::agent_ttrpc::StreamCallHandler> handler,
      protocols::asynchronous::agent_ttrpc::ServerCallContext ctx, bool remote_open,
      std::optional<Fault> fault);
  // Runs `work` on a call thread, or answers RESOURCE_EXHAUSTED (false) when too many run.
  bool spawn(uint32_t stream_id, std::function<void()> work);
  void reap_calls(bool all);
  void remove_stream(uint32_t stream_id, const StreamInbox* inbox);
  // Waits `delay`, or less when the connection stops; false when it stopped.
  bool sleep_for(std::chrono::milliseconds delay);

  void respond(uint32_t stream_id, const ttrpc::Response& resp);
  void respond_status(uint32_t stream_id, ttrpc::Code code, std::string message);
  void respond_raw(uint32_t stream_id, pb::Bytes payload);
  void teardown();

  ServerShared& shared_;
  const int fd_;
  const int stop_fd_;
  std::thread reader_;
  std::thread writer_;
  std::vector<CallThread> calls_;  // reader thread only
  std::atomic<bool> finished_{false};

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ttrpc::Frame> out_;                                        // guarded by mu_
  std::unordered_map<uint32_t, std::shared_ptr<StreamInbox>> streams_;  // guarded by mu_
  bool stopping_ = false;                                               // guarded by mu_
};

}  // namespace testing_agent::internal
