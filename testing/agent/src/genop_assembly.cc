/*
 * Rebuilds the two argument lists of one generic operation from the requests of a call. Each
 * argument passed to add goes through take, which appends a whole one at once or grows the current
 * run until its last chunk; the read and write lists each have a run of their own. A failure in
 * add is lasting: later calls of add and finish are refused. The lists are handed over by finish,
 * which ends the assembler's use.
 */
#include "genop_assembly.h"

#include <algorithm>
#include <string>

namespace testing_agent::internal {
namespace {

util::Err<Failure> bad_chunks(std::string why) {
  return util::Err{Failure{AgentError::BadChunks, std::move(why)}};
}

}  // namespace

util::Result<void, Failure> ArgAssembler::add(protocols::genop::GenopRequest req) {
  if (failed_) return bad_chunks("the operation has already failed");
  if (out_.session_id && *out_.session_id != req.session_id) {
    failed_ = true;
    return util::Err{Failure{AgentError::BadArguments, "the session changed within one call"}};
  }
  out_.session_id = req.session_id;
  for (auto* list : {&req.read_args, &req.write_args}) {
    const bool read = list == &req.read_args;
    for (auto& arg : *list) {
      auto st = take(std::move(arg), read ? read_run_ : write_run_,
                     read ? out_.read_args : out_.write_args);
      if (!st) {
        failed_ = true;
        return st;
      }
    }
  }
  return {};
}

util::Result<void, Failure> ArgAssembler::take(protocols::genop::GenopArg arg, Run& run,
                                               std::vector<protocols::genop::GenopArg>& list) {
  if (arg.parts == 0 && arg.part_no == 0) {
    if (run.next != 0) return bad_chunks("a whole argument inside a run of chunks");
    if (auto st = charge(arg.buf.size()); !st) return st;
    list.push_back(std::move(arg));
    return {};
  }
  if (arg.part_no == 0 || arg.part_no > arg.parts) {
    return bad_chunks("chunk " + std::to_string(arg.part_no) + " of " + std::to_string(arg.parts));
  }
  if (arg.part_no == 1) {
    if (run.next != 0) return bad_chunks("a new run of chunks before the last one ended");
    // The whole announced size is reserved below, so it is what counts, not the bytes so far.
    if (auto st = charge(arg.size); !st) return st;
    // The third value, next, is the chunk number expected; 0 means no run is open. With 3 parts it
    // goes 1, 2, 3, and the reset after the last chunk returns it to 0.
    run = Run{arg.parts, arg.size, 1, {}};
    run.arg.size = arg.size;
    run.arg.buf.reserve(arg.size);
  } else if (run.next != arg.part_no || run.parts != arg.parts || run.size != arg.size) {
    return bad_chunks("chunk " + std::to_string(arg.part_no) + " of " + std::to_string(arg.parts) +
                      " out of order");
  }
  // Checked before the insert, so the buffer never grows past the announced size.
  if (run.arg.buf.size() + arg.buf.size() > run.size) {
    return bad_chunks("chunks longer than the argument's size");
  }
  run.arg.buf.insert(run.arg.buf.end(), arg.buf.begin(), arg.buf.end());
  if (arg.part_no < arg.parts) {
    ++run.next;
    return {};
  }
  if (run.arg.buf.size() != run.size) return bad_chunks("chunks shorter than the argument's size");
  list.push_back(std::move(run.arg));
  run = Run{};
  return {};
}

util::Result<void, Failure> ArgAssembler::charge(uint64_t bytes) {
  // Counts read and write arguments together, over all requests of the call.
  bytes_ += bytes;
  if (bytes_ > max_bytes_) {
    return util::Err{Failure{AgentError::TooLarge,
                             "more than " + std::to_string(max_bytes_) + " argument bytes"}};
  }
  return {};
}

AgentResult<ArgAssembler::Assembled> ArgAssembler::finish() && {
  if (failed_) return bad_chunks("the operation has already failed");
  // A call that ends between chunks must not pass a partial argument on.
  if (read_run_.next != 0 || write_run_.next != 0) return bad_chunks("a run of chunks unfinished");
  return std::move(out_);
}

}  // namespace testing_agent::internal
