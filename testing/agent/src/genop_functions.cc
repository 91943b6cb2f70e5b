// Argument helpers, the image operations, and the named functions of exec, exec with a resource
// and OpenCV. Names are looked up in fixed tables: nothing the guest sends is ever loaded.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "genop_args.h"

namespace testing_agent::internal {
namespace {

using protocols::genop::GenopArg;

// Keeps the argtype of the write argument but takes `size` from the bytes produced, so a reply may
// be shorter than the output offered. The size is read before `data` is moved away.
GenopArg reply(const GenopArg& w, pb::Bytes data) {
  GenopArg r;
  r.argtype = w.argtype;
  r.size = static_cast<uint32_t>(data.size());
  r.buf = std::move(data);
  return r;
}

uint64_t byte_sum(std::span<const uint8_t> bytes) {
  uint64_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return sum;
}

// A named function: caller read arguments, caller write arguments, and the shared object's
// bytes for exec with a resource (null otherwise).
using Function = Replies (*)(Args in, Args out, const pb::Bytes* object);

// Ignores its inputs and accepts any number of outputs, even none.
Replies fn_noop(Args, Args out, const pb::Bytes*) { return echo(out); }

// Pairs inputs and outputs by index up to the shorter list. With 1 input and 2 outputs, reply 0 is
// the copy and reply 1 returns the second output's own bytes; surplus inputs are ignored. One
// output that is too small fails the whole call.
Replies fn_copy(Args in, Args out, const pb::Bytes*) {
  auto replies = echo(out, std::min(in.size(), out.size()));
  for (size_t i = 0; i < std::min(in.size(), out.size()); ++i) {
    if (auto room = need_room(out[i], in[i].buf.size()); !room) {
      return util::Err{std::move(room).error()};
    }
    replies[i] = reply(out[i], in[i].buf);
  }
  return replies;
}

Replies fn_reverse(Args in, Args out, const pb::Bytes*) {
  if (in.size() != 1 || out.empty()) return bad("reverse takes 1 input and an output");
  if (auto room = need_room(out[0], in[0].buf.size()); !room) {
    return util::Err{std::move(room).error()};
  }
  auto replies = echo(out, 1);
  replies[0] = reply(out[0], pb::Bytes(in[0].buf.rbegin(), in[0].buf.rend()));
  return replies;
}

// Copies the value in the host's byte order: on a little-endian machine 555 (0x22B) becomes 2B 02
// followed by six zero bytes.
pb::Bytes u64_bytes(uint64_t v) {
  pb::Bytes out(8);
  std::memcpy(out.data(), &v, 8);
  return out;
}

// Adds raw bytes across all inputs, whatever they encode: {200, 100} and {255} give 555. With no
// input the result is 0.
Replies fn_sum(Args in, Args out, const pb::Bytes*) {
  if (out.empty()) return bad("sum takes an output");
  if (auto room = need_room(out[0], 8); !room) return util::Err{std::move(room).error()};
  uint64_t sum = 0;
  for (const auto& a : in) sum += byte_sum(a.buf);
  auto replies = echo(out, 1);
  replies[0] = reply(out[0], u64_bytes(sum));
  return replies;
}

Replies fn_add_f32(Args in, Args out, const pb::Bytes*) {
  if (in.size() != 2 || out.empty()) return bad("add_f32 takes 2 inputs and an output");
  auto a = floats(in[0]);
  auto b = floats(in[1]);
  // Unlike vector add, which pads the shorter input, this needs equal lengths; the loop below
  // indexes `b` by the length of `a`.
  if (!a || !b || a->size() != b->size()) return bad("add_f32 inputs differ");
  if (auto room = need_room(out[0], a->size() * 4); !room) {
    return util::Err{std::move(room).error()};
  }
  // floats() returned a copy, so the sum can be built in `a` without touching the request.
  for (size_t i = 0; i < a->size(); ++i) (*a)[i] += (*b)[i];
  auto replies = echo(out, 1);
  replies[0] = from_floats(out[0], *a);
  return replies;
}

// Dereferences `object` without a null check. That holds because its table entry sets
// `needs_object`, and find() then hides the entry when there is no object.
Replies fn_object_size(Args, Args out, const pb::Bytes* object) {
  if (out.empty()) return bad("object_size takes an output");
  if (auto room = need_room(out[0], 8); !room) return util::Err{std::move(room).error()};
  auto replies = echo(out, 1);
  replies[0] = reply(out[0], u64_bytes(object->size()));
  return replies;
}

// OpenCV functions: the image is the first argument after the name.
Replies cv_invert(Args in, Args out, const pb::Bytes*) {
  if (in.size() != 1 || out.empty()) return bad("invert takes an image and an output");
  if (auto room = need_room(out[0], in[0].buf.size()); !room) {
    return util::Err{std::move(room).error()};
  }
  pb::Bytes data(in[0].buf.size());
  std::transform(in[0].buf.begin(), in[0].buf.end(), data.begin(),
                 [](uint8_t b) { return static_cast<uint8_t>(255 - b); });
  auto replies = echo(out, 1);
  replies[0] = reply(out[0], std::move(data));
  return replies;
}

// A byte equal to the level counts as above it: at the default 128, 127 becomes 0 and 128 becomes
// 255.
Replies cv_threshold(Args in, Args out, const pb::Bytes*) {
  if (in.empty() || in.size() > 2 || out.empty()) return bad("threshold takes an image [, level]");
  uint8_t level = 128;
  if (in.size() == 2) {
    auto given = scalar<uint8_t>(in[1]);
    if (!given) return bad("threshold level is not one byte");
    level = *given;
  }
  if (auto room = need_room(out[0], in[0].buf.size()); !room) {
    return util::Err{std::move(room).error()};
  }
  pb::Bytes data(in[0].buf.size());
  std::transform(in[0].buf.begin(), in[0].buf.end(), data.begin(),
                 [level](uint8_t b) { return static_cast<uint8_t>(b >= level ? 255 : 0); });
  auto replies = echo(out, 1);
  replies[0] = reply(out[0], std::move(data));
  return replies;
}

struct Named {
  std::string_view name;
  Function fn;
  bool needs_object;
};

// An entry whose function reads `object` must set the last field to true, or plain exec would call
// it with a null pointer.
constexpr Named kExecFunctions[] = {
    {"noop", fn_noop, false}, {"copy", fn_copy, false},       {"reverse", fn_reverse, false},
    {"sum", fn_sum, false},   {"add_f32", fn_add_f32, false}, {"object_size", fn_object_size, true},
};

constexpr Named kOpenCvFunctions[] = {
    {"invert", cv_invert, false},
    {"threshold", cv_threshold, false},
};

// An entry that needs an object is passed over when there is none, so the caller reports it as an
// unknown function. Names must match exactly. The pointer returned refers to a static table and
// stays valid.
template <size_t N>
const Named* find(const Named (&table)[N], std::string_view name, bool have_object) {
  for (const auto& f : table) {
    if (f.name == name && (have_object || !f.needs_object)) return &f;
  }
  return nullptr;
}

}  // namespace

// Copies through memcpy because a byte buffer need not be aligned for float. An empty buffer gives
// an empty vector, not nullopt; 3 bytes give nullopt.
std::optional<std::vector<float>> floats(const GenopArg& arg) {
  if (arg.buf.size() % 4 != 0) return std::nullopt;
  std::vector<float> v(arg.buf.size() / 4);
  if (!v.empty()) std::memcpy(v.data(), arg.buf.data(), arg.buf.size());
  return v;
}

GenopArg from_floats(const GenopArg& w, const std::vector<float>& values) {
  pb::Bytes data(values.size() * 4);
  if (!values.empty()) std::memcpy(data.data(), values.data(), data.size());
  return reply(w, std::move(data));
}

// Compares with the announced `size`, not with the bytes in `buf`, so a write argument that
// carries a size alone still counts as room.
util::Result<void, Failure> need_room(const GenopArg& w, uint64_t bytes) {
  if (w.size < bytes) {
    return bad("an output of " + std::to_string(w.size) + " bytes cannot take " +
               std::to_string(bytes));
  }
  return {};
}

// The first `from` replies are placeholders with the right argtype and no bytes, which the caller
// must fill; this saves copying buffers about to be replaced. The others return the caller's
// bytes.
std::vector<GenopArg> echo(Args write_args, size_t from) {
  std::vector<GenopArg> replies;
  replies.reserve(write_args.size());
  for (size_t i = 0; i < write_args.size(); ++i) {
    replies.push_back(i < from ? reply(write_args[i], {})
                               : reply(write_args[i], write_args[i].buf));
  }
  return replies;
}

// Stops at the first NUL, or takes the whole buffer when there is none.
std::string text(const GenopArg& arg) {
  auto end = std::find(arg.buf.begin(), arg.buf.end(), uint8_t{0});
  return std::string(arg.buf.begin(), end);
}

// Here the reply is exactly as long as the output's announced size, padded, cut or repeated to
// fit, so there is no need_room() check.
Replies image_op(uint32_t code, Args in, Args out) {
  if (in.size() != 1 || out.size() != 1) return bad("an image operation takes 1 image, 1 output");
  const auto& img = in[0].buf;
  const size_t len = out[0].size;
  // The size is a bare number that need not come with any bytes, so it is bounded before the
  // buffer is allocated.
  if (len > kMaxGenopBytes) return util::Err{Failure{AgentError::TooLarge, "image output"}};
  pb::Bytes data(len, uint8_t{0});
  const size_t L = img.size();
  if (code == kOpImageDetection) {
    std::string report = "objects: 1, bytes: " + std::to_string(L) +
                         ", checksum: " + std::to_string(static_cast<uint32_t>(byte_sum(img)));
    // A longer report is cut without a terminator, and a shorter one leaves zeros after it.
    std::memcpy(data.data(), report.data(), std::min(len, report.size()));
  } else if (L != 0) {
    for (size_t i = 0; i < len; ++i) {
      // An output longer than the image wraps around: with 4 image bytes, output 4 reads byte 0
      // again. The enclosing test for L != 0 keeps this from dividing by zero; an empty image
      // leaves zeros.
      uint8_t b = img[i % L];
      if (code == kOpImageSegmentation) data[i] = b >= 128 ? 1 : 0;
      if (code == kOpImagePose) data[i] = img[L - 1 - i % L];
      if (code == kOpImageDepth) data[i] = static_cast<uint8_t>(255 - b);
    }
  }
  return std::vector<GenopArg>{reply(out[0], std::move(data))};
}

Replies function_op(uint32_t code, Args in, Args out, const SharedObjectLookup& objects) {
  // exec: library, function, arguments; exec with resource: identifier, function, arguments;
  // OpenCV: function, arguments.
  const size_t own = code == kOpOpenCv ? 1 : 2;
  if (in.size() < own) return bad("missing the function name");
  const std::string name = text(in[own - 1]);
  // Held until the function returns, so the raw pointer passed to it stays valid. The resource is
  // looked up before the name, so a bad resource is reported even when the function is unknown
  // too.
  std::shared_ptr<const pb::Bytes> object;
  if (code == kOpExecWithResource) {
    auto id = scalar<int64_t>(in[0]);
    if (!id) return bad("the resource identifier is not 8 bytes");
    auto found = objects(*id);
    if (!found) return util::Err{std::move(found).error()};
    object = std::move(found).value();
  }
  const Named* fn = code == kOpOpenCv ? find(kOpenCvFunctions, name, false)
                                      : find(kExecFunctions, name, object != nullptr);
  if (fn == nullptr) return util::Err{Failure{AgentError::UnknownFunction, "function " + name}};
  return fn->fn(in.subspan(own), out, object.get());
}

}  // namespace testing_agent::internal

namespace testing_agent {

// The class is the byte sum modulo 1000. The text is cut or zero-padded to kTagsLength, so the
// result has one fixed length; an empty image gives "class 0, 0 bytes".
pb::Bytes classify(std::span<const uint8_t> image) {
  std::string tag = "class " + std::to_string(internal::byte_sum(image) % 1000) + ", " +
                    std::to_string(image.size()) + " bytes";
  pb::Bytes tags(kTagsLength, uint8_t{0});
  std::memcpy(tags.data(), tag.data(), std::min(tag.size(), kTagsLength));
  return tags;
}

}  // namespace testing_agent
