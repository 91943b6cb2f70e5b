#include "ombrel/ops/tensorflow/status.h"

#include <gtest/gtest.h>

namespace ombrel::ops::tensorflow {
namespace {

TEST(TfStatusTest, NewIsZeroFilledAndOk) {
  Status s = Status::new_();
  EXPECT_EQ(s.error_code(), 0);
  EXPECT_EQ(s.inner().message, nullptr);
  EXPECT_TRUE(s.is_ok());
  EXPECT_EQ(s.message(), "");
  EXPECT_EQ(s.to_string(), " (id:0)");
}

TEST(TfStatusTest, ReadsWhatTheHostFilled) {
  struct Case {
    uint8_t code;
    const char* message;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {0, "loaded", true, "loaded (id:0)"},
      {5, "no such model", false, "no such model (id:5)"},
      {13, nullptr, false, " (id:13)"},
      {3, "bad \xFF bytes", false, " (id:3)"},  // not UTF-8: no message
      {255, "", false, " (id:255)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Status s;
    s.inner_mut()->error_code = c.code;
    s.inner_mut()->message = c.message;
    EXPECT_EQ(s.error_code(), c.code);
    EXPECT_EQ(s.is_ok(), c.ok);
    EXPECT_EQ(s.to_string(), c.text);
  }
}

}  // namespace
}  // namespace ombrel::ops::tensorflow
