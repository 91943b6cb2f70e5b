/*
 * Runs one generic operation: run_genop() reads a 4-byte code from the first read argument and
 * hands the remaining ones to the operation it selects. The numeric operations here check argument
 * counts, decode the buffers into vectors, check the room in the outputs and then compute. Image
 * operations and named functions are passed on to the internal namespace. Results come back as new
 * arguments in the order of the write arguments, which are themselves left unchanged, and no state
 * is kept between calls.
 */
#include "testing_agent/genops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "genop_args.h"

namespace testing_agent {
namespace {

using internal::Args;
using internal::bad;
using internal::echo;
using internal::floats;
using internal::from_floats;
using internal::need_room;
using internal::Replies;
using internal::scalar;
using protocols::genop::GenopArg;

// Treats the shorter input as padded with zeros: lengths 3 and 5 give 5 sums, so the output needs
// 20 bytes.
Replies vector_add(Args in, Args out) {
  if (in.size() != 2 || out.size() != 1) return bad("vector add takes 2 inputs and 1 output");
  auto a = floats(in[0]);
  auto b = floats(in[1]);
  if (!a || !b) return bad("vector add inputs are not float32 arrays");
  const size_t n = std::max(a->size(), b->size());
  if (auto room = need_room(out[0], n * 4); !room) return util::Err{std::move(room).error()};
  std::vector<float> c(n);
  for (size_t i = 0; i < n; ++i) {
    c[i] = (i < a->size() ? (*a)[i] : 0.0f) + (i < b->size() ? (*b)[i] : 0.0f);
  }
  std::vector<GenopArg> replies = echo(out, 1);
  replies[0] = from_floats(out[0], c);
  return replies;
}

Replies array_copy(Args in, Args out) {
  if (in.size() != 1 || out.size() != 1) return bad("array copy takes 1 input and 1 output");
  if (auto room = need_room(out[0], in[0].buf.size()); !room) {
    return util::Err{std::move(room).error()};
  }
  std::vector<GenopArg> replies = echo(out, 1);
  // echo() left this reply with its argtype, no bytes and size 0, so the buffer and the size must
  // be set together.
  replies[0].buf = in[0].buf;
  replies[0].size = static_cast<uint32_t>(in[0].buf.size());
  return replies;
}

Replies matrix_mult(Args in, Args out) {
  if (in.size() != 2 || out.size() != 1)
    return bad("matrix multiplication takes 2 inputs, 1 output");
  auto a = floats(in[0]);
  auto b = floats(in[1]);
  if (!a || !b || a->size() != b->size()) return bad("matrices are not float32 of one size");
  // The side is not sent, so it is derived from the element count. Rounding absorbs a root that
  // falls just under a whole number, and the product below catches the rest: 2 elements give a
  // side of 1, and 1 * 1 is not 2. Empty matrices pass with side 0.
  const auto n = static_cast<size_t>(std::llround(std::sqrt(static_cast<double>(a->size()))));
  if (n * n != a->size()) return bad("matrices are not square");
  if (auto room = need_room(out[0], a->size() * 4); !room) {
    return util::Err{std::move(room).error()};
  }
  std::vector<float> c(n * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // Sums in double and narrows once per element, which keeps rounding error low.
      double sum = 0;
      for (size_t p = 0; p < n; ++p) sum += double{(*a)[i * n + p]} * double{(*b)[p * n + j]};
      c[i * n + j] = static_cast<float>(sum);
    }
  }
  std::vector<GenopArg> replies = echo(out, 1);
  replies[0] = from_floats(out[0], c);
  return replies;
}

Replies parallel(Args in, Args out) {
  if (in.size() != 2 || out.size() != 2) return bad("parallel takes 2 inputs and 2 outputs");
  auto a = floats(in[0]);
  auto b = floats(in[1]);
  if (!a || !b || a->size() != b->size()) return bad("parallel inputs differ in size");
  // Both outputs are checked before anything is computed, so a small second output fails the whole
  // operation.
  for (const auto& o : out) {
    if (auto room = need_room(o, a->size() * 4); !room) return util::Err{std::move(room).error()};
  }
  std::vector<float> sum(a->size());
  std::vector<float> product(a->size());
  for (size_t i = 0; i < a->size(); ++i) {
    sum[i] = (*a)[i] + (*b)[i];
    product[i] = (*a)[i] * (*b)[i];
  }
  return std::vector<GenopArg>{from_floats(out[0], sum), from_floats(out[1], product)};
}

// Inputs are m, n, k, alpha, A, B and beta, in that order. C has no read argument: its old
// contents come in the write argument. Matrices are row-major, A being m x k and B k x n.
Replies sgemm(Args in, Args out) {
  if (in.size() != 7 || out.size() != 1) return bad("sgemm takes 7 inputs and 1 output");
  auto m = scalar<int32_t>(in[0]);
  auto n = scalar<int32_t>(in[1]);
  auto k = scalar<int32_t>(in[2]);
  auto alpha = scalar<float>(in[3]);
  auto beta = scalar<float>(in[6]);
  // Negative counts must be refused before the casts below, which would turn them into huge
  // unsigned values. Zero is allowed: with k = 0 the sums are 0 and the result is beta * C.
  if (!m || !n || !k || !alpha || !beta || *m < 0 || *n < 0 || *k < 0) {
    return bad("sgemm scalars are not 4 bytes each, or a count is negative");
  }
  const auto M = static_cast<uint64_t>(*m), N = static_cast<uint64_t>(*n),
             K = static_cast<uint64_t>(*k);
  constexpr uint64_t kMaxElements = kMaxGenopBytes / 4;
  // Counts below 2^31 multiplied in 64 bits stay under 2^62, so these products cannot wrap. M * N
  // needs its own bound because small inputs can ask for a large result: with K = 1, A and B hold
  // just M and N elements.
  if (M * K > kMaxElements || K * N > kMaxElements || M * N > kMaxElements) {
    return util::Err{Failure{AgentError::TooLarge, "sgemm matrices too large"}};
  }
  auto a = floats(in[4]);
  auto b = floats(in[5]);
  // The loops index A and B by the counts alone, so both lengths must match exactly.
  if (!a || !b || a->size() != M * K || b->size() != K * N) return bad("sgemm A or B size");
  if (auto room = need_room(out[0], M * N * 4); !room) return util::Err{std::move(room).error()};
  std::vector<float> c(M * N, 0.0f);
  // With beta 0 the old contents are not read, so an output that has a size but no bytes is fine.
  // Otherwise the bytes must be there, which need_room() does not show, as it looks at the size
  // alone.
  if (*beta != 0.0f) {
    auto given = floats(out[0]);
    if (!given || given->size() < M * N) return bad("sgemm C has no contents to scale");
    std::copy_n(given->begin(), M * N, c.begin());
  }
  for (uint64_t i = 0; i < M; ++i) {
    for (uint64_t j = 0; j < N; ++j) {
      double sum = 0;
      for (uint64_t p = 0; p < K; ++p) sum += double{(*a)[i * K + p]} * double{(*b)[p * N + j]};
      c[i * N + j] =
          static_cast<float>(double{*alpha} * sum + double{*beta} * double{c[i * N + j]});
    }
  }
  return std::vector<GenopArg>{from_floats(out[0], c)};
}

// Inputs are the doubles, their count, and the low and high ends of the range; outputs are the
// scaled values, the minimum and the maximum.
Replies minmax(Args in, Args out) {
  if (in.size() != 4 || out.size() != 3) return bad("MinMax takes 4 inputs and 3 outputs");
  auto n = scalar<int32_t>(in[1]);
  auto low = scalar<int32_t>(in[2]);
  auto high = scalar<int32_t>(in[3]);
  if (!n || !low || !high || *n < 0) return bad("MinMax scalars");
  const auto count = static_cast<size_t>(*n);
  // Ties the count to the bytes received before anything is allocated: a count of 2^31 - 1 sent
  // with one double stops here.
  if (in[0].buf.size() != count * 8) return bad("MinMax input is not n doubles");
  for (size_t i = 0; i < 3; ++i) {
    if (auto room = need_room(out[i], i == 0 ? count * 8 : 8); !room) {
      return util::Err{std::move(room).error()};
    }
  }
  std::vector<double> x(count);
  if (count != 0) std::memcpy(x.data(), in[0].buf.data(), count * 8);
  // With no items, both minimum and maximum are reported as 0.
  double mn = count != 0 ? x[0] : 0.0;
  double mx = mn;
  for (double v : x) {
    if (v < mn) mn = v;
    if (v > mx) mx = v;
  }
  // Starts with the low end everywhere, which is the answer when all items are equal; the scaling
  // below would then divide by zero.
  std::vector<double> scaled(count, static_cast<double>(*low));
  if (mx > mn) {
    // Converted before subtracting, because the difference of two int32 values can overflow int32.
    const double span = static_cast<double>(*high) - static_cast<double>(*low);
    // For {4, -2, 8, 3} scaled to 0..100, the item 4 gives 0 + 6 * 100 / 10 = 60.
    for (size_t i = 0; i < count; ++i) scaled[i] = *low + (x[i] - mn) * span / (mx - mn);
  }
  auto pack = [](const GenopArg& w, const double* v, size_t len) {
    GenopArg r;
    r.argtype = w.argtype;
    r.size = static_cast<uint32_t>(len * 8);
    r.buf.resize(len * 8);
    if (len != 0) std::memcpy(r.buf.data(), v, len * 8);
    return r;
  };
  return std::vector<GenopArg>{pack(out[0], scaled.data(), count), pack(out[1], &mn, 1),
                               pack(out[2], &mx, 1)};
}

}  // namespace

// Every failure comes back as an error value, including a missing code or one that is not 4 bytes
// wide.
AgentResult<std::vector<GenopArg>> run_genop(std::span<const GenopArg> read_args,
                                             std::span<const GenopArg> write_args,
                                             const SharedObjectLookup& objects) {
  if (read_args.empty()) return bad("no operation-type argument");
  auto code = scalar<uint32_t>(read_args[0]);
  if (!code) return bad("the operation-type argument is not 4 bytes");
  // Drops the code, so index 0 in the operations is their first operand.
  Args in = read_args.subspan(1);
  switch (*code) {
    case kOpSgemm:
      return sgemm(in, write_args);
    case kOpImageDetection:
    case kOpImageSegmentation:
    case kOpImagePose:
    case kOpImageDepth:
      return internal::image_op(*code, in, write_args);
    case kOpExec:
    case kOpExecWithResource:
    case kOpOpenCv:
      return internal::function_op(*code, in, write_args, objects);
    case kOpMinMax:
      return minmax(in, write_args);
    case kOpArrayCopy:
      return array_copy(in, write_args);
    case kOpMatrixMult:
      return matrix_mult(in, write_args);
    case kOpParallel:
      return parallel(in, write_args);
    case kOpVectorAdd:
      return vector_add(in, write_args);
    default:
      return util::Err{Failure{AgentError::UnknownOperation, "operation " + std::to_string(*code)}};
  }
}

}  // namespace testing_agent
