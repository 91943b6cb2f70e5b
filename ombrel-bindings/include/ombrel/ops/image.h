// The host's image operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ombrel/lib.h"
#include "ombrel/session.h"

namespace ombrel::ops::image {

// Size of each classification output.
inline constexpr size_t kClassificationOutputLen = 1024;

struct Classification {
  std::vector<uint8_t> text;        // 1024 bytes, zero beyond what the host wrote
  std::vector<uint8_t> image_name;  // 1024 bytes, the same way
};

Result<Classification> image_classification(session::Session& sess, std::span<const uint8_t> image);
// One output as long as the image, zero beyond what the host wrote.
Result<std::vector<uint8_t>> image_detection(session::Session& sess,
                                             std::span<const uint8_t> image);
Result<std::vector<uint8_t>> image_segmentation(session::Session& sess,
                                                std::span<const uint8_t> image);

}  // namespace ombrel::ops::image
