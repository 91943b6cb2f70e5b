// The GenopStream handler and its receiver, on scripted streams.
#include <gtest/gtest.h>

#include <deque>

#include "agent_ttrpc_server_test_support.h"
#include "protocols/asynchronous/agent_ttrpc_server.h"

namespace protocols::asynchronous::agent_ttrpc {
namespace {

using namespace testing_support;  // NOLINT: test helpers

// A stream whose receiving half plays back scripted frames.
struct ScriptedHalf final : StreamReceiveHalf {
  // Entries are payloads or errors, handed out from front to back.
  std::deque<util::Result<pb::Bytes, RpcError>> script;
  util::Result<pb::Bytes, RpcError> recv() override {
    // A used-up script reports end_of_stream on each further call, which the receiver under test
    // turns into a regular end.
    if (script.empty()) return util::Err{RpcError::end_of_stream()};
    // Moved out before pop_front(), which destroys the element.
    auto next = std::move(script.front());
    script.pop_front();
    return next;
  }
};

// Sets the flag when it is destroyed, which shows when the handler lets go of the sending half.
// The flag is held by reference and must outlive the sender.
struct WatchedSender final : StreamSendHalf {
  explicit WatchedSender(bool& released) : released_(released) {}
  ~WatchedSender() override { released_ = true; }
  util::Result<void, RpcError> send(pb::Bytes) override { return {}; }
  bool& released_;
};

class GenopStreamHandlerTest : public ServerHandlerTest {
 protected:
  // Plays the frames through the GenopStream handler and returns its finished result, checking on
  // the way that building the pending result neither drops the sender nor calls the agent.
  StreamResult run_stream(std::deque<util::Result<pb::Bytes, RpcError>> frames) {
    auto half = std::make_unique<ScriptedHalf>();
    half->script = std::move(frames);
    sender_released_ = false;
    // A test may run several streams on one agent, so the count is compared with its earlier value
    // and not with zero.
    const size_t calls_before = agent_->calls().size();
    ServerStream stream{std::move(half), std::make_unique<WatchedSender>(sender_released_)};
    auto& handler = *map_.at("ombrel.OmbrelAgent").streams.at("GenopStream");
    auto pending = handler.handler(ServerCallContext{}, std::move(stream));
    EXPECT_FALSE(sender_released_);  // not before the pending result runs
    EXPECT_EQ(agent_->calls().size(), calls_before);
    return std::move(pending).run();
  }

  // The session number tells requests apart; the read argument is the same in all of them.
  static pb::Bytes request_bytes(uint32_t session) {
    genop::GenopRequest req;
    req.session_id = session;
    req.read_args.emplace_back().buf = {1, 2, 3};
    return pb::encode(req).value();
  }

  bool sender_released_ = false;
};

TEST_F(GenopStreamHandlerTest, NoDataFrameEndsTheStreamAtOnceAndStillAnswers) {
  auto resp = run_stream({});
  ASSERT_TRUE(resp);
  // Two layers: the outer result says whether the handler failed, the optional inside it whether
  // there is a response.
  ASSERT_TRUE(resp->has_value());
  EXPECT_EQ((*resp)->status->code, 0);
  EXPECT_TRUE(agent_->streamed.empty());
  EXPECT_FALSE(agent_->stream_error.has_value());
  // The scripted half would report end_of_stream again, so this different error shows that the
  // receiver remembers the end by itself.
  EXPECT_EQ(agent_->after_end, RpcError::receive_side_closed());
  EXPECT_TRUE(sender_released_);
  auto reply = pb::decode<genop::GenopResponse>((*resp)->payload);
  ASSERT_TRUE(reply && reply->has_result());
  EXPECT_TRUE(reply->result().write_args.empty());
}

// Three frames must give sessions 1, 2, 3 in that order and a reply with three write arguments.
TEST_F(GenopStreamHandlerTest, RequestsArriveInOrderThenTheEnd) {
  auto resp = run_stream({request_bytes(1), request_bytes(2), request_bytes(3)});
  ASSERT_TRUE(resp && resp->has_value());
  ASSERT_EQ(agent_->streamed.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(agent_->streamed[i].session_id, i + 1);
  EXPECT_EQ(agent_->after_end, RpcError::receive_side_closed());
  auto reply = pb::decode<genop::GenopResponse>((*resp)->payload);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result().write_args.size(), 3u);
}

TEST_F(GenopStreamHandlerTest, ReceiveFailuresReachTheOperation) {
  // 0x0A announces field 1 with a length, and 5 promises five bytes that do not follow.
  const pb::Bytes bad = {0x0A, 0x05};
  auto decoder = pb::decode<genop::GenopRequest>(bad);
  ASSERT_FALSE(decoder);
  auto resp = run_stream({request_bytes(1), bad});
  ASSERT_TRUE(resp && resp->has_value());
  EXPECT_EQ(agent_->streamed.size(), 1u);
  // A frame that cannot be decoded gets a fixed prefix before the decoder's text. An error from
  // the half itself, tested below, arrives unchanged.
  EXPECT_EQ(agent_->stream_error,
            RpcError::other_failure("Decode message failed." + decoder.error().text()));

  agent_->streamed.clear();
  auto status = RpcError::status_reply(ttrpc::Code::INVALID_ARGUMENT, "too big");
  std::deque<util::Result<pb::Bytes, RpcError>> failing;
  failing.emplace_back(util::Err{status});
  ASSERT_TRUE(run_stream(std::move(failing)));
  EXPECT_EQ(agent_->stream_error, status);
}

// An empty script is enough here, as the agent's set error decides the outcome once reading has
// ended.
TEST_F(GenopStreamHandlerTest, OutcomeIsMappedAsForUnaryCalls) {
  agent_->fail_with(RpcError::status_reply(status_with_details()));
  auto resp = run_stream({});
  ASSERT_TRUE(resp && resp->has_value());
  EXPECT_EQ(*(*resp)->status, status_with_details());
  EXPECT_TRUE((*resp)->payload.empty());

  agent_->fail_with(RpcError::other_failure("x"));
  resp = run_stream({});
  ASSERT_TRUE(resp && resp->has_value());
  EXPECT_EQ((*resp)->status->code, pb::enum_value(ttrpc::Code::UNKNOWN));
  EXPECT_EQ((*resp)->status->message, "OtherFailure(\"x\")");
}

// A default stream has no receiving half; the receiver must report that as closed and not try to
// read from it.
TEST(GenopStreamReceiverTest, ReceiverWithoutHalfIsClosed) {
  GenopStreamReceiver receiver(ServerStream{});
  auto next = receiver.recv();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), RpcError::receive_side_closed());
}

}  // namespace
}  // namespace protocols::asynchronous::agent_ttrpc
