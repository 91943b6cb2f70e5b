// The reference agent's inference model: an affine map on float32 elements, with its scale and
// offset read from the model file. Every output k is computed from input k modulo the number of
// inputs, with that input's dimensions and element type; float32 data becomes
// scale * x + offset, data of any other type is copied unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocols/tensorflow.pb.h"
#include "protocols/torch.pb.h"
#include "testing_agent/genops.h"

namespace testing_agent::internal {

struct Affine {
  float scale = 1.0f;
  float offset = 0.0f;
};

// A model file that begins with "ombrel-affine SCALE OFFSET" gives those numbers; any other
// file is the identity.
Affine affine_from(std::span<const uint8_t> model_file);

// The float32 element-type codes as each framework's tensors carry them.
inline constexpr int32_t kTfFloat = 1;
inline constexpr int32_t kTfLiteFloat32 = 1;  // the host's code, which travels unchanged
inline constexpr int32_t kTorchFloat = 7;

// The largest number of outputs one run may ask for.
inline constexpr size_t kMaxOutputs = 1024;

AgentResult<std::vector<protocols::tensorflow::TFTensor>> run_model(
    const Affine& model, std::span<const protocols::tensorflow::TFTensor> inputs, size_t outputs);
AgentResult<std::vector<protocols::tensorflow::TFLiteTensor>> run_model(
    const Affine& model, std::span<const protocols::tensorflow::TFLiteTensor> inputs,
    size_t outputs);
AgentResult<std::vector<protocols::torch::TorchTensor>> run_model(
    const Affine& model, std::span<const protocols::torch::TorchTensor> inputs, size_t outputs);

}  // namespace testing_agent::internal
