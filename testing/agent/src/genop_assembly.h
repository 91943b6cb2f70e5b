// Puts the arguments of one generic operation back together from the requests that carried it:
// whole arguments as they come, and runs of chunks (`parts`, `part_no` from 1) joined into one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocols/genop.pb.h"
#include "testing_agent/genops.h"

namespace testing_agent::internal {

class ArgAssembler {
 public:
  explicit ArgAssembler(uint64_t max_bytes = kMaxGenopBytes) : max_bytes_(max_bytes) {}

  // Takes one request. Fails on a chunk out of order, a session that changes, or more argument
  // bytes than the limit (a run of chunks counts its announced size from its first chunk on);
  // after a failure the assembler takes nothing more.
  util::Result<void, Failure> add(protocols::genop::GenopRequest req);

  struct Assembled {
    std::optional<uint32_t> session_id;  // none when no request came
    std::vector<protocols::genop::GenopArg> read_args;
    std::vector<protocols::genop::GenopArg> write_args;
  };
  // Fails when a run of chunks is unfinished.
  AgentResult<Assembled> finish() &&;

 private:
  struct Run {
    uint32_t parts = 0;
    uint32_t size = 0;
    uint32_t next = 0;  // 0: no run open
    protocols::genop::GenopArg arg;
  };
  util::Result<void, Failure> take(protocols::genop::GenopArg arg, Run& run,
                                   std::vector<protocols::genop::GenopArg>& list);
  // Counts bytes that are kept or reserved against the limit.
  util::Result<void, Failure> charge(uint64_t bytes);

  Assembled out_;
  Run read_run_;
  Run write_run_;
  uint64_t bytes_ = 0;
  const uint64_t max_bytes_;
  bool failed_ = false;
};

}  // namespace testing_agent::internal
