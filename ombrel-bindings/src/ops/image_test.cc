#include "ombrel/ops/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrel/ops/noop.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::image {
namespace {

class ImageTest : public testing_host::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    auto s = session::Session::new_(0);
    ASSERT_TRUE(s.ok());
    sess_ = std::make_unique<session::Session>(std::move(*s));
  }
  std::unique_ptr<session::Session> sess_;
};

// `text` followed by zeros, `len` bytes in all.
std::vector<uint8_t> padded(const std::string& text, size_t len) {
  std::vector<uint8_t> out(len);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

TEST_F(ImageTest, ClassificationGivesTwoWholeOutputs) {
  const std::vector<uint8_t> img(300, 0x42);
  auto r = image_classification(*sess_, img);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->text, padded("class of 300 bytes", 1024));
  EXPECT_EQ(r->image_name, padded("image-300", 1024));
  auto calls = testing_host::calls_to("ombrel_image_classification");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{300, 1024, 1024}));
}

TEST_F(ImageTest, DetectionAndSegmentationGiveAnOutputAsLongAsTheImage) {
  struct Case {
    const char* host_call;
    Result<std::vector<uint8_t>> (*op)(session::Session&, std::span<const uint8_t>);
    std::vector<uint8_t> image;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {"ombrel_image_detection", image_detection, {1, 2, 3}, {3, 2, 1}},
      {"ombrel_image_segmentation", image_segmentation, {1, 2, 0xFF}, {2, 3, 0}},
      {"ombrel_image_detection", image_detection, {}, {}},
      {"ombrel_image_segmentation", image_segmentation, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_call);
    testing_host::reset();
    auto s = session::Session::new_(0);
    ASSERT_TRUE(s.ok());
    auto r = c.op(*s, c.image);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.out);
    auto calls = testing_host::calls_to(c.host_call);
    ASSERT_EQ(calls.size(), 1u);
    int64_t len = static_cast<int64_t>(c.image.size());
    EXPECT_EQ(calls[0].args, (std::vector<int64_t>{len, len}));
  }
}

TEST_F(ImageTest, RefusedCallsAreRuntimeErrors) {
  const uint8_t img[] = {1};
  testing_host::fail("ombrel_image_classification", 3);
  testing_host::fail("ombrel_image_detection", 4);
  testing_host::fail("ombrel_image_segmentation", 5);
  testing_host::fail("ombrel_noop", -7);
  EXPECT_EQ(image_classification(*sess_, img).error(), Error::runtime(3));
  EXPECT_EQ(image_detection(*sess_, img).error(), Error::runtime(4));
  EXPECT_EQ(image_segmentation(*sess_, img).error(), Error::runtime(5));
  EXPECT_EQ(noop::noop(*sess_->inner_mut()).error(), Error::runtime(static_cast<uint32_t>(-7)));
}

TEST_F(ImageTest, NoopCallsTheHostWithTheSessionRecord) {
  EXPECT_TRUE(noop::noop(*sess_->inner_mut()).ok());
  EXPECT_EQ(testing_host::count("ombrel_noop"), 1u);
  ffi::ombrel_session unknown;  // never opened: the host refuses it
  EXPECT_EQ(noop::noop(unknown).error(), Error::runtime(22));
  EXPECT_EQ(testing_host::faults().size(), 1u);
  testing_host::reset();
}

}  // namespace
}  // namespace ombrel::ops::image
