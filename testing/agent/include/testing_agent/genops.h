// The generic operations the reference agent computes, dispatched on the operation-type code in
// the first read argument. Arguments are whole here: chunks are put back together before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pb/bytes.h"
#include "protocols/genop.pb.h"
#include "util/result.h"

namespace testing_agent {

// The codes the reference agent answers in OmbrelError's `agent_error`.
enum class AgentError : int64_t {
  UnknownSession = 1,
  UnknownResource = 2,
  WrongResourceKind = 3,
  ModelNotLoaded = 4,
  BadArguments = 5,  // wrong argument count or sizes
  UnknownOperation = 6,
  UnknownFunction = 7,
  BadChunks = 8,  // chunks out of order, incomplete or inconsistent
  TooLarge = 9,
  BadTensor = 10,
};

struct Failure {
  AgentError code;
  std::string why;  // for the log
};

template <class T>
using AgentResult = util::Result<T, Failure>;

// Operation-type codes the agent computes.
inline constexpr uint32_t kOpSgemm = 1;
inline constexpr uint32_t kOpImageDetection = 3;
inline constexpr uint32_t kOpImageSegmentation = 4;
inline constexpr uint32_t kOpImagePose = 5;
inline constexpr uint32_t kOpImageDepth = 6;
inline constexpr uint32_t kOpExec = 7;
inline constexpr uint32_t kOpMinMax = 15;
inline constexpr uint32_t kOpArrayCopy = 16;
inline constexpr uint32_t kOpMatrixMult = 17;
inline constexpr uint32_t kOpParallel = 18;
inline constexpr uint32_t kOpVectorAdd = 19;
inline constexpr uint32_t kOpExecWithResource = 20;
inline constexpr uint32_t kOpOpenCv = 23;

// The largest total of argument bytes one generic operation may bring or produce.
inline constexpr uint64_t kMaxGenopBytes = uint64_t{1} << 30;

// The bytes of a shared-object resource, or null when the identifier names none.
using SharedObjectLookup =
    std::function<AgentResult<std::shared_ptr<const pb::Bytes>>(int64_t resource_id)>;

// One reply argument per write argument, in order: `argtype` kept, `size` the length produced.
AgentResult<std::vector<protocols::genop::GenopArg>> run_genop(
    std::span<const protocols::genop::GenopArg> read_args,
    std::span<const protocols::genop::GenopArg> write_args, const SharedObjectLookup& objects);

// The text of the image-classification reply for `image`, NUL-padded to kTagsLength bytes.
inline constexpr size_t kTagsLength = 1024;
pb::Bytes classify(std::span<const uint8_t> image);

}  // namespace testing_agent
