// Faults that an agent instance puts in place of its normal answers, for tests of the client's
// failure paths. A plan is shared by every connection of one server and may change while calls
// run.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ttrpc/ttrpc.pb.h"

namespace testing_agent {

struct Fault {
  enum class Kind {
    Status,             // answer with `status` instead of running the operation
    Delay,              // wait `delay` (or until the server stops), then answer normally
    NeverAnswer,        // take the call and never answer it; a stream's data is dropped
    CloseConnection,    // close the call's connection instead of answering
    MalformedResponse,  // a response frame whose payload is not a Response
    MalformedPayload,   // status OK with a payload that is not the method's reply message
  };

  Kind kind = Kind::Status;
  ttrpc::Status status;
  std::chrono::milliseconds delay{0};

  static Fault status_reply(ttrpc::Code code, std::string message);
  static Fault delay_by(std::chrono::milliseconds delay);
  static Fault never_answer() { return Fault{Kind::NeverAnswer, {}, {}}; }
  static Fault close_connection() { return Fault{Kind::CloseConnection, {}, {}}; }
  static Fault malformed_response() { return Fault{Kind::MalformedResponse, {}, {}}; }
  static Fault malformed_payload() { return Fault{Kind::MalformedPayload, {}, {}}; }
};

class FaultPlan {
 public:
  // Applies `fault` to the next `times` calls of `method` (a bare method name, or "" for every
  // method); `times` 0 means every call until `clear`. The earliest matching entry wins.
  void inject(std::string method, Fault fault, size_t times = 0);
  void clear();
  // The fault for one arriving call, counting it against its entry.
  std::optional<Fault> take(std::string_view method);

 private:
  struct Entry {
    std::string method;
    Fault fault;
    size_t left;  // 0: unlimited
  };
  std::mutex mu_;
  std::vector<Entry> entries_;  // guarded by mu_
};

}  // namespace testing_agent
