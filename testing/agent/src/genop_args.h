// Reading and writing generic-operation arguments, shared by the operations.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "testing_agent/genops.h"

namespace testing_agent::internal {

using Args = std::span<const protocols::genop::GenopArg>;
using Replies = AgentResult<std::vector<protocols::genop::GenopArg>>;

inline util::Err<Failure> bad(std::string why) {
  return util::Err{Failure{AgentError::BadArguments, std::move(why)}};
}

// A scalar of exactly sizeof(T) bytes, in the machine's byte order.
template <class T>
std::optional<T> scalar(const protocols::genop::GenopArg& arg) {
  if (arg.buf.size() != sizeof(T)) return std::nullopt;
  T v;
  std::memcpy(&v, arg.buf.data(), sizeof v);
  return v;
}

// The buffer as float32 elements; nullopt when its length is not a multiple of 4.
std::optional<std::vector<float>> floats(const protocols::genop::GenopArg& arg);

// The reply to write argument `w` carrying `values`.
protocols::genop::GenopArg from_floats(const protocols::genop::GenopArg& w,
                                       const std::vector<float>& values);

// The caller's buffer, as `size` tells, must take `bytes`.
util::Result<void, Failure> need_room(const protocols::genop::GenopArg& w, uint64_t bytes);

// The replies to `write_args`: from index `from` on, each sent back as it came (the outputs an
// operation does not produce); before it, empty places for the operation to fill.
std::vector<protocols::genop::GenopArg> echo(Args write_args, size_t from = 0);

// The bytes up to the first NUL.
std::string text(const protocols::genop::GenopArg& arg);

// Image detection, segmentation, pose and depth estimation.
Replies image_op(uint32_t code, Args in, Args out);
// Exec, exec with a resource and OpenCV: a function chosen by name from a built-in table.
Replies function_op(uint32_t code, Args in, Args out, const SharedObjectLookup& objects);

}  // namespace testing_agent::internal
