// Each fault as the client stub sees it.
#include "testing_agent/faults.h"

#include <gtest/gtest.h>

#include <chrono>

#include "agent_test_client.h"
#include "genop_test_support.h"

namespace testing_agent {
namespace {

using namespace std::chrono_literals;
using protocols::asynchronous::agent_ttrpc::OmbrelAgentClient;
using ttrpc::RpcError;

// Each test has a fresh agent, so session counts start at 0 and a fault injected in one test
// cannot reach another.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = LocalAgent::start(unique_unix_address());
    ASSERT_TRUE(started) << started.error();
    agent_ = std::move(started).value();
    auto conn = ttrpc::TtrpcClient::connect(agent_->address());
    ASSERT_TRUE(conn);
    client_ = std::make_unique<OmbrelAgentClient>(std::move(conn).value());
  }
  auto create_session(ttrpc::CallContext ctx = {}) {
    return client_->create_session(std::move(ctx), {}).run();
  }

  std::unique_ptr<LocalAgent> agent_;
  std::unique_ptr<OmbrelAgentClient> client_;
};

TEST_F(FaultTest, FailuresReplacingTheAnswer) {
  struct Case {
    std::string name;
    Fault fault;
    RpcError::Kind kind;
    // Empty for the status case, where every text matches; the two others are told apart by it,
    // since both arrive as OtherFailure.
    std::string text_prefix;
  };
  const Case cases[] = {
      {"status", Fault::status_reply(ttrpc::Code::UNAVAILABLE, "busy"), RpcError::Kind::StatusReply,
       ""},
      {"malformed response", Fault::malformed_response(), RpcError::Kind::OtherFailure,
       "Unpack response error "},
      {"malformed payload", Fault::malformed_payload(), RpcError::Kind::OtherFailure,
       "Unpack get error "},
  };
  for (const auto& c : cases) {
    // With a count of 1 the fault serves the first call below and is then gone.
    agent_->faults().inject("CreateSession", c.fault, 1);
    auto resp = create_session();
    ASSERT_FALSE(resp) << c.name;
    EXPECT_EQ(resp.error().kind(), c.kind) << c.name << ": " << resp.error().debug_text();
    EXPECT_TRUE(resp.error().text().starts_with(c.text_prefix)) << resp.error().debug_text();
    // Injected once: the next call is answered normally, and no session was made.
    auto next = create_session();
    ASSERT_TRUE(next) << c.name;
  }
  // Three cases, each with a failed call that made no session and a good one that made one.
  EXPECT_EQ(agent_->agent().session_count(), 3u);
}

TEST_F(FaultTest, StatusCarriesCodeAndMessage) {
  // The empty name matches any method, and without a count the fault stays until clear().
  agent_->faults().inject("", Fault::status_reply(ttrpc::Code::PERMISSION_DENIED, "no"));
  auto resp = create_session();
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().status().code, pb::enum_value(ttrpc::Code::PERMISSION_DENIED));
  EXPECT_EQ(resp.error().status().message, "no");
  // Every method, the stream too, until cleared.
  auto streamed = test::genop_stream(*client_, 1, {test::scalar_arg(kOpArrayCopy)}, {});
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error().status().code, pb::enum_value(ttrpc::Code::PERMISSION_DENIED));
  agent_->faults().clear();
  EXPECT_TRUE(create_session());
}

TEST_F(FaultTest, FaultsApplyToTheirMethodOnly) {
  agent_->faults().inject("GetTimers", Fault::status_reply(ttrpc::Code::INTERNAL, "x"));
  EXPECT_TRUE(create_session());
  protocols::profiling::ProfilingRequest req;
  // Session 1 was just created, so the request is valid and the failure can only come from the
  // fault.
  req.session_id = 1;
  auto timers = client_->get_timers({}, req).run();
  ASSERT_FALSE(timers);
  EXPECT_EQ(timers.error().status().code, pb::enum_value(ttrpc::Code::INTERNAL));
}

TEST_F(FaultTest, DelayAnswersLate) {
  agent_->faults().inject("CreateSession", Fault::delay_by(300ms), 1);
  const auto start = std::chrono::steady_clock::now();
  auto resp = create_session();
  EXPECT_TRUE(resp);
  // Only the lower bound is checked; a slow machine may add any time on top without failing the
  // test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(FaultTest, NeverAnswerLeavesTheCallToItsDeadline) {
  agent_->faults().inject("CreateSession", Fault::never_answer(), 1);
  ttrpc::CallContext ctx;
  // This is 200 ms. Without a deadline nothing in this test would end the call, as the agent never
  // replies.
  ctx.timeout_nano = 200'000'000;
  auto resp = create_session(ctx);
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().text().starts_with("Receive packet timeout "))
      << resp.error().debug_text();
  // The fault takes the place of the call, so the handler never ran and no session exists.
  EXPECT_EQ(agent_->agent().session_count(), 0u);
  EXPECT_TRUE(create_session());  // the connection is fine
}

TEST_F(FaultTest, CloseConnectionBreaksIt) {
  agent_->faults().inject("CreateSession", Fault::close_connection(), 1);
  auto resp = create_session();
  ASSERT_FALSE(resp);
  // The call in flight sees the socket fail, while the one after it cannot be sent at all; hence
  // the two different checks.
  EXPECT_EQ(resp.error().kind(), RpcError::Kind::SocketFailure) << resp.error().debug_text();
  auto after = create_session();
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().text().starts_with("Send packet to sender error "))
      << after.error().debug_text();
  // Other connections are not affected.
  auto conn = ttrpc::TtrpcClient::connect(agent_->address());
  ASSERT_TRUE(conn);
  EXPECT_TRUE(OmbrelAgentClient(std::move(conn).value()).create_session({}, {}).run());
}

TEST(FaultPlanTest, EarliestMatchWinsAndCountsRunOut) {
  FaultPlan plan;
  // Entries are tried in the order they were added. A takes its own entry twice, B skips it and
  // gets the one for any method, and the third A falls through to that entry because the first has
  // run out.
  plan.inject("A", Fault::never_answer(), 2);
  plan.inject("", Fault::close_connection());
  EXPECT_EQ(plan.take("A")->kind, Fault::Kind::NeverAnswer);
  EXPECT_EQ(plan.take("B")->kind, Fault::Kind::CloseConnection);
  EXPECT_EQ(plan.take("A")->kind, Fault::Kind::NeverAnswer);
  EXPECT_EQ(plan.take("A")->kind, Fault::Kind::CloseConnection);
  plan.clear();
  EXPECT_FALSE(plan.take("A").has_value());
}

}  // namespace
}  // namespace testing_agent
