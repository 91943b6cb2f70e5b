#include <gtest/gtest.h>

#include <future>
#include <string>

#include "fake_agent.h"
#include "test_support.h"
#include "ttrpc/client.h"

namespace ttrpc {
namespace {

using fake_agent::Conn;
using fake_agent::FakeAgent;
using Kind = RpcError::Kind;

Request make(std::string method) {
  Request req;
  req.service = "svc";
  req.method = std::move(method);
  return req;
}

TtrpcClient connect_to(const FakeAgent& agent) {
  auto client = TtrpcClient::connect(agent.address());
  EXPECT_TRUE(client.ok()) << client.error().debug_text();
  return std::move(client).value();
}

TEST(ClientStream, ClientStreamingFramesGoOutInOrder) {
  FakeAgent agent([](Conn& conn) {
    while (auto f = conn.read_frame()) {
      if (f->type == 3 && (f->flags & 1) != 0) {
        conn.send_response(f->stream_id, fake_agent::ok_response(fake_agent::Bytes{9}));
      }
    }
  });
  TtrpcClient client = connect_to(agent);
  auto stream = client.new_stream(make("S"), true, false);
  ASSERT_TRUE(stream.ok());
  ASSERT_TRUE(stream->send({1}).ok());
  ASSERT_TRUE(stream->send({}).ok());
  ASSERT_TRUE(stream->close_send().ok());
  auto reply = stream->recv();
  ASSERT_TRUE(reply.ok()) << reply.error().debug_text();
  EXPECT_EQ(*reply, pb::Bytes{9});

  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 4u);
  struct Expect {
    uint8_t type, flags;
    pb::Bytes payload;
  };
  const Expect expect[] = {{1, 6, {}}, {3, 0, {1}}, {3, 0, {}}, {3, 5, {}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].stream_id, 1u);
    EXPECT_EQ(frames[i].type, expect[i].type) << i;
    EXPECT_EQ(frames[i].flags, expect[i].flags) << i;
    if (i > 0) {
      EXPECT_EQ(pb::Bytes(frames[i].payload.begin(), frames[i].payload.end()), expect[i].payload)
          << i;
    }
  }
  // Sending after the close, or closing again, is refused without a frame.
  EXPECT_EQ(stream->send({1}).error(), RpcError::send_side_closed());
  EXPECT_EQ(stream->close_send().error(), RpcError::send_side_closed());
  EXPECT_EQ(stream->recv().error(), RpcError::receive_side_closed());
}

TEST(ClientStream, ClientStreamingRequestMayNotCarryAPayload) {
  FakeAgent agent(fake_agent::silent());
  TtrpcClient client = connect_to(agent);
  Request req = make("S");
  req.payload = {1};
  auto stream = client.new_stream(std::move(req), true, false);
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error().kind(), Kind::OtherFailure);
}

TEST(ClientStream, OversizeSendIsAStatusAndQueuesNothing) {
  FakeAgent agent(fake_agent::silent());
  TtrpcClient client = connect_to(agent);
  auto stream = client.new_stream(make("S"), true, false);
  ASSERT_TRUE(stream.ok());
  pb::Bytes big;
  big.resize(kMessageLengthMax + 1);  // never touched
  auto st = stream->send(std::move(big));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(),
            RpcError::status_reply(Code::INVALID_ARGUMENT, oversize_text(kMessageLengthMax + 1)));
  ASSERT_TRUE(stream->close_send().ok());
  ASSERT_TRUE(agent.wait_for_frames(2));
  EXPECT_EQ(agent.frames()[1].flags, 5);  // the closing frame came straight after the opening
}

TEST(ClientStream, ServerStreamingEndsWithEndOfStream) {
  FakeAgent agent([](Conn& conn) {
    auto open = conn.read_frame();
    if (!open) return;
    conn.send_frame(open->stream_id, 3, 0, fake_agent::Bytes{1});
    conn.send_frame(open->stream_id, 3, 0, fake_agent::Bytes{2});
    conn.send_frame(open->stream_id, 3, 5, {});
    fake_agent::silent()(conn);
  });
  TtrpcClient client = connect_to(agent);
  auto stream = client.new_stream(make("S"), false, true);
  ASSERT_TRUE(stream.ok());
  EXPECT_EQ(*stream->recv(), pb::Bytes{1});
  EXPECT_EQ(*stream->recv(), pb::Bytes{2});
  EXPECT_EQ(stream->recv().error(), RpcError::end_of_stream());
  EXPECT_EQ(stream->recv().error(), RpcError::receive_side_closed());
}

TEST(ClientStream, FloodOfDataFramesIsBoundedAndStallsNoOtherCall) {
  testing_support::LogCapture logs;
  constexpr int kFlood = 150;
  FakeAgent agent([](Conn& conn) {
    auto open = conn.read_frame();
    if (!open) return;
    for (int i = 0; i < kFlood; ++i) {
      conn.send_frame(open->stream_id, 3, 0, fake_agent::Bytes{static_cast<uint8_t>(i)});
    }
    fake_agent::echo()(conn);
  });
  TtrpcClient client = connect_to(agent);
  auto stream = client.new_stream(make("S"), false, true);
  ASSERT_TRUE(stream.ok());
  // Frames are routed in arrival order: once this reply is back, the flood has been.
  Request ping = make("Ping");
  ping.payload = {42};
  auto res = client.request(std::move(ping));
  ASSERT_TRUE(res.ok()) << res.error().debug_text();
  EXPECT_EQ(res->payload, pb::Bytes{42});

  for (int i = 0; i < 100; ++i) {
    auto got = stream->recv();
    ASSERT_TRUE(got.ok()) << i << ": " << got.error().debug_text();
    EXPECT_EQ(*got, pb::Bytes{static_cast<uint8_t>(i)});
  }
  auto overflow = stream->recv();
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error(),
            RpcError::other_failure("Reply channel full, dropped packet MessageHeader { length: "
                                    "1, stream_id: 1, type_: 3, flags: 0 }"));
  EXPECT_TRUE(
      logs.contains("WARN ttrpc::connection Reply channel of stream 1 is full; the "
                    "stream is ended"));
}

TEST(ClientStream, ReleasedStreamLeavesTheTableAndALateReplyIsDropped) {
  testing_support::LogCapture logs;
  std::promise<void> released;
  auto after = released.get_future().share();
  FakeAgent agent([&](Conn& conn) {
    auto open = conn.read_frame();
    if (!open) return;
    after.wait();
    conn.send_response(open->stream_id, fake_agent::ok_response({}));
    fake_agent::echo()(conn);
  });
  TtrpcClient client = connect_to(agent);
  {
    auto stream = client.new_stream(make("S"), true, false);
    ASSERT_TRUE(stream.ok());
  }
  released.set_value();
  ASSERT_TRUE(client.request(make("M")).ok());
  EXPECT_TRUE(
      logs.contains("DEBUG ttrpc::connection Receiver got unknown response packet "
                    "MessageHeader { length: 2, stream_id: 1, type_: 2, flags: 0 }"));
}

TEST(ClientStream, OutlivesTheClientItCameFrom) {
  FakeAgent agent([](Conn& conn) {
    while (auto f = conn.read_frame()) {
      if (f->type == 3)
        conn.send_response(f->stream_id, fake_agent::ok_response(fake_agent::Bytes{5}));
    }
  });
  std::optional<ClientStream> stream;
  {
    TtrpcClient client = connect_to(agent);
    auto s = client.new_stream(make("S"), true, false);
    ASSERT_TRUE(s.ok());
    stream.emplace(std::move(s).value());
  }
  ASSERT_TRUE(stream->close_send().ok());
  auto reply = stream->recv();
  ASSERT_TRUE(reply.ok()) << reply.error().debug_text();
  EXPECT_EQ(*reply, pb::Bytes{5});
}

}  // namespace
}  // namespace ttrpc
