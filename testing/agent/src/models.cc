#include "models.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace testing_agent::internal {
namespace {

constexpr std::string_view kAffineMagic = "ombrel-affine ";

util::Err<Failure> bad_tensor(std::string why) {
  return util::Err{Failure{AgentError::BadTensor, std::move(why)}};
}

// The element count of `dims`, or nullopt for a negative dimension or a count past the limit.
template <class Dim>
std::optional<uint64_t> element_count(const std::vector<Dim>& dims) {
  uint64_t count = 1;
  for (Dim d : dims) {
    int64_t v = d;
    // Torch dimensions are signed values carried in unsigned fields.
    if constexpr (std::is_same_v<Dim, uint32_t>) v = static_cast<int32_t>(d);
    if (v < 0) return std::nullopt;
    if (v != 0 && count > kMaxGenopBytes / 4 / static_cast<uint64_t>(v)) return std::nullopt;
    count *= static_cast<uint64_t>(v);
  }
  return count;
}

template <class Tensor>
AgentResult<std::vector<Tensor>> run(const Affine& model, std::span<const Tensor> inputs,
                                     size_t outputs, int32_t float_code) {
  if (outputs > kMaxOutputs) return bad_tensor(std::to_string(outputs) + " outputs");
  if (outputs != 0 && inputs.empty()) return bad_tensor("outputs asked of no input");
  for (const auto& t : inputs) {
    if (t.type_ != float_code) continue;
    auto count = element_count(t.dims);
    if (!count || t.data.size() != *count * 4) {
      return bad_tensor("float32 data does not match its dimensions");
    }
  }
  // Outputs repeat inputs, so a few inputs and many outputs would multiply the bytes: the whole
  // reply is bounded before anything is copied.
  uint64_t reply_bytes = 0;
  for (size_t k = 0; k < outputs; ++k) {
    const Tensor& src = inputs[k % inputs.size()];
    reply_bytes += src.data.size() + src.dims.size() * sizeof(src.dims[0]);
    if (reply_bytes > kMaxGenopBytes) {
      return util::Err{Failure{AgentError::TooLarge, std::to_string(outputs) + " outputs"}};
    }
  }
  std::vector<Tensor> out;
  out.reserve(outputs);
  for (size_t k = 0; k < outputs; ++k) {
    const Tensor& src = inputs[k % inputs.size()];
    Tensor& t = out.emplace_back();
    t.dims = src.dims;
    t.type_ = src.type_;
    t.data = src.data;
    if (src.type_ != float_code) continue;
    for (size_t i = 0; i + 4 <= t.data.size(); i += 4) {
      float x;
      std::memcpy(&x, t.data.data() + i, 4);
      x = model.scale * x + model.offset;
      std::memcpy(t.data.data() + i, &x, 4);
    }
  }
  return out;
}

}  // namespace

Affine affine_from(std::span<const uint8_t> model_file) {
  std::string_view text(reinterpret_cast<const char*>(model_file.data()), model_file.size());
  if (!text.starts_with(kAffineMagic)) return {};
  // One short line: copied so that strtof stops at its end.
  std::string line(text.substr(kAffineMagic.size(), 64));
  line = line.substr(0, line.find('\n'));
  char* end = nullptr;
  Affine model;
  model.scale = std::strtof(line.c_str(), &end);
  char* end2 = nullptr;
  model.offset = std::strtof(end, &end2);
  if (end == line.c_str() || end2 == end) return {};
  return model;
}

AgentResult<std::vector<protocols::tensorflow::TFTensor>> run_model(
    const Affine& model, std::span<const protocols::tensorflow::TFTensor> inputs, size_t outputs) {
  return run(model, inputs, outputs, kTfFloat);
}

AgentResult<std::vector<protocols::tensorflow::TFLiteTensor>> run_model(
    const Affine& model, std::span<const protocols::tensorflow::TFLiteTensor> inputs,
    size_t outputs) {
  return run(model, inputs, outputs, kTfLiteFloat32);
}

AgentResult<std::vector<protocols::torch::TorchTensor>> run_model(
    const Affine& model, std::span<const protocols::torch::TorchTensor> inputs, size_t outputs) {
  return run(model, inputs, outputs, kTorchFloat);
}

}  // namespace testing_agent::internal
