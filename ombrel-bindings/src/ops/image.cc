#include "ombrel/ops/image.h"

#include "ombrel/host_calls.h"

namespace ombrel::ops::image {

namespace {

using HostImageOp = int (*)(ffi::ombrel_session*, const void*, uint8_t*, size_t, size_t);

Result<std::vector<uint8_t>> same_size_output(session::Session& sess,
                                              std::span<const uint8_t> image, HostImageOp op) {
  std::vector<uint8_t> out(image.size());
  if (auto st =
          from_status(op(sess.inner_mut(), image.data(), out.data(), image.size(), out.size()));
      !st) {
    return util::Err{std::move(st).error()};
  }
  return out;
}

}  // namespace

Result<Classification> image_classification(session::Session& sess,
                                            std::span<const uint8_t> image) {
  Classification c{std::vector<uint8_t>(kClassificationOutputLen),
                   std::vector<uint8_t>(kClassificationOutputLen)};
  if (auto st = from_status(ffi::ombrel_image_classification(
          sess.inner_mut(), image.data(), c.text.data(), c.image_name.data(), image.size(),
          c.text.size(), c.image_name.size()));
      !st) {
    return util::Err{std::move(st).error()};
  }
  return c;
}

Result<std::vector<uint8_t>> image_detection(session::Session& sess,
                                             std::span<const uint8_t> image) {
  return same_size_output(sess, image, ffi::ombrel_image_detection);
}

Result<std::vector<uint8_t>> image_segmentation(session::Session& sess,
                                                std::span<const uint8_t> image) {
  return same_size_output(sess, image, ffi::ombrel_image_segmentation);
}

}  // namespace ombrel::ops::image
