// A GoogleTest fixture over the stand-in host: every test starts from a fresh host, and ends
// with no misuse seen and no node or buffer left alive.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing_host/host.h"

namespace testing_host {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    EXPECT_THAT(faults(), ::testing::IsEmpty());
    EXPECT_EQ(live_nodes(), 0u);
    EXPECT_EQ(live_buffers(), 0u);
    reset();
  }
};

}  // namespace testing_host
