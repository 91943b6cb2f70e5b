/*
 * Runs the agent client's `genop_stream` call against a fake agent and checks both the frames that
 * reach the agent and the errors that come back to the caller. `genop_stream` only describes the
 * call; `run()` opens the stream and yields a sender, `send` adds requests, and `close_and_recv`
 * ends the sending side and waits for the single reply. The fake agent's handler decides the
 * answer, and its recorded frames are read afterwards. Several tests finish with a unary call,
 * whose reply shows that the agent has already read whatever the stream sent before it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_agent.h"
#include "protocols/asynchronous/agent_ttrpc.h"

namespace protocols::asynchronous::agent_ttrpc {
namespace {

using fake_agent::Conn;
using fake_agent::FakeAgent;
using ttrpc::CallContext;
using ttrpc::RpcError;
using Kind = RpcError::Kind;

// Answers a stream with `answer` once its closing frame is in, and unary calls with OK.
FakeAgent::Handler after_close(std::function<void(Conn&, uint32_t stream_id)> answer) {
  // `answer` is captured by value because the handler outlives the call to `after_close`. The loop
  // serves one connection until `read_frame` yields nothing, so a handler can answer a stream and
  // later unary calls on the same connection.
  return [answer](Conn& conn) {
    while (auto f = conn.read_frame()) {
      // Only the low flag bit of a type 3 frame triggers the answer. A closing frame has flags 5,
      // and 5 & 1 is 1; a data frame has flags 0 and is read without a reply.
      if (f->type == 3 && (f->flags & 1) != 0) answer(conn, f->stream_id);
      // The flags test keeps the opening frame out: it is also type 1 but has flags 6, and
      // answering it here would complete the stream before the client had closed its side.
      if (f->type == 1 && f->flags == 0) {
        conn.send_response(f->stream_id, fake_agent::ok_response({}));
      }
    }
  };
}

FakeAgent::Handler respond(fake_agent::Bytes response) {
  // The stream id from the closing frame is passed back unchanged, because that is how the client
  // matches the response to its stream.
  return after_close([response](Conn& conn, uint32_t id) { conn.send_response(id, response); });
}

OmbrelAgentClient connect_to(const FakeAgent& agent) {
  auto client = ttrpc::TtrpcClient::connect(agent.address());
  EXPECT_TRUE(client.ok()) << client.error().debug_text();
  return OmbrelAgentClient(std::move(client).value());
}

// Builds a request with one read argument whose `size` is taken from the buffer, so the two agree:
// `request_with(3, {1, 2, 3})` gives session 3 and size 3. The remaining fields keep their
// defaults.
genop::GenopRequest request_with(uint32_t session, std::vector<uint8_t> buf) {
  genop::GenopRequest req;
  req.session_id = session;
  genop::GenopArg arg;
  arg.argtype = 1;
  arg.size = static_cast<uint32_t>(buf.size());
  arg.buf.assign(buf.begin(), buf.end());
  req.read_args.push_back(std::move(arg));
  return req;
}

// The shortest possible stream: one opening frame and one closing frame. The empty OK payload
// decodes to a `GenopResponse` with neither `result` nor `error` set, which is a success and not a
// decoding failure.
TEST(GenopStream, CallWithoutSendPutsExactlyTwoFramesOnTheWire) {
  FakeAgent agent(respond(fake_agent::ok_response({})));
  OmbrelAgentClient client = connect_to(agent);
  auto sender = client.genop_stream(CallContext{}).run();
  ASSERT_TRUE(sender.ok()) << sender.error().debug_text();
  auto res = sender->close_and_recv().run();
  ASSERT_TRUE(res.ok()) << res.error().debug_text();
  EXPECT_FALSE(res->has_result());
  EXPECT_FALSE(res->has_error());

  auto frames = agent.frames();
  // This has to be an ASSERT, since the lines below index `frames[0]` and `frames[1]`.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, 1);
  EXPECT_EQ(frames[0].flags, 6);
  EXPECT_EQ(frames[0].stream_id, 1u);
  auto open = fake_agent::parse_request(frames[0].payload);
  ASSERT_TRUE(open);
  // Only field numbers 1 and 2 may appear in the opening envelope, so a default `CallContext` and
  // an opening that carries no message must not add others.
  EXPECT_EQ(open->fields, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(open->service, "ombrel.OmbrelAgent");
  EXPECT_EQ(open->method, "GenopStream");
  EXPECT_EQ(frames[1].type, 3);
  EXPECT_EQ(frames[1].flags, 5);
  // The close carries no payload of its own; the requests travel only in the data frames before
  // it.
  EXPECT_EQ(frames[1].length, 0u);
  EXPECT_EQ(frames[1].stream_id, 1u);
}

TEST(GenopStream, EachSendIsOneDataFrameOfTheEncodedRequest) {
  genop::GenopResult result;
  // Borrows `request_with` to build a `GenopArg` and keeps just that argument; the session number
  // 0 is thrown away with the temporary request.
  result.write_args.push_back(request_with(0, {5, 6}).read_args[0]);
  genop::GenopResponse reply;
  reply.set_result(result);
  FakeAgent agent(respond(fake_agent::ok_response(*pb::encode(reply))));
  OmbrelAgentClient client = connect_to(agent);
  auto sender = client.genop_stream(CallContext{}).run();
  ASSERT_TRUE(sender.ok());
  const genop::GenopRequest first = request_with(3, {1, 2, 3});
  // With every field at its default this request encodes to zero bytes. It must still travel as a
  // data frame of its own, because the agent would otherwise miss one message.
  const genop::GenopRequest empty;
  ASSERT_TRUE(sender->send(first).run().ok());
  // The call object can also be invoked with `()`, which has to behave like `run()`.
  ASSERT_TRUE(sender->send(empty)().ok());
  auto res = sender->close_and_recv().run();
  ASSERT_TRUE(res.ok()) << res.error().debug_text();
  EXPECT_EQ(*res, reply);

  auto frames = agent.frames();
  // Four frames are one opening, two sends and one close. The loop below therefore reads at `i +
  // 1` to step over the opening.
  ASSERT_EQ(frames.size(), 4u);
  const pb::Bytes want[] = {*pb::encode(first), {}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(frames[i + 1].type, 3);
    EXPECT_EQ(frames[i + 1].flags, 0);
    EXPECT_EQ(frames[i + 1].stream_id, 1u);
    EXPECT_EQ(pb::Bytes(frames[i + 1].payload.begin(), frames[i + 1].payload.end()), want[i]);
  }
  EXPECT_EQ(frames[3].flags, 5);
}

// The first `close_and_recv` uses up the sending side even though its reply is an error status.
// Later calls must report `send_side_closed` rather than repeat the status 13.
TEST(GenopStream, AfterCloseAndRecvEverythingIsSendSideClosedAndSendsNothing) {
  FakeAgent agent(respond(fake_agent::status_response(13, "internal")));
  OmbrelAgentClient client = connect_to(agent);
  auto sender = client.genop_stream(CallContext{}).run();
  ASSERT_TRUE(sender.ok());
  auto first = sender->close_and_recv().run();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().kind(), Kind::StatusReply);
  EXPECT_EQ(first.error().status().code, 13);
  EXPECT_EQ(sender->close_and_recv().run().error(), RpcError::send_side_closed());
  EXPECT_EQ(sender->send(genop::GenopRequest{}).run().error(), RpcError::send_side_closed());
  // A unary call afterwards is the next frame the agent sees.
  session::DestroySessionRequest d;
  ASSERT_TRUE(client.destroy_session(CallContext{}, d).run().ok());
  auto frames = agent.frames();
  // Opening, closing and the unary request make three. A further frame would mean that the refused
  // second close or the refused send had still reached the wire.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].type, 1);
  // The stream took id 1 and the next call takes 3, as client stream ids are odd and increase. The
  // refused calls used up no id.
  EXPECT_EQ(frames[2].stream_id, 3u);
}

TEST(GenopStream, RepliesAndTheirFailures) {
  struct Case {
    const char* name;
    FakeAgent::Handler handler;
    Kind kind;
    std::string text;  // a prefix when it ends in a blank or a full stop of a prefix
    bool prefix;
  };
  // The two undecodable payloads are cut after a tag: 0x0A opens field 1 and 0x12 opens field 2,
  // both length-delimited, and no length follows. The status 13 case carries 0xFF, also
  // undecodable, to show that the status is reported without looking at the payload.
  const std::vector<Case> cases = {
      {"data frame as the answer",
       after_close([](Conn& c, uint32_t id) { c.send_frame(id, 3, 0, fake_agent::Bytes{1}); }),
       Kind::OtherFailure, "received data from non-streaming server.", false},
      {"status 13, payload not decoded",
       respond(fake_agent::status_response(13, "boom", fake_agent::Bytes{0xFF})), Kind::StatusReply,
       "", false},
      {"response envelope that does not decode",
       after_close([](Conn& c, uint32_t id) { c.send_response(id, fake_agent::Bytes{0x0A}); }),
       Kind::OtherFailure, "Decode message failed.", true},
      {"GenopResponse that does not decode",
       respond(fake_agent::ok_response(fake_agent::Bytes{0x12})), Kind::OtherFailure,
       "Decode message failed.", true},
      {"agent closes before answering", after_close([](Conn& c, uint32_t) { c.close(); }),
       Kind::SocketFailure, "connection closed by peer", false},
      {"frame of another type",
       after_close([](Conn& c, uint32_t id) { c.send_frame(id, 1, 0, {}); }), Kind::OtherFailure,
       "Receiver got malformed packet MessageHeader { length: 0, stream_id: 1, type_: 1, flags: 0 "
       "}",
       false},
  };
  for (const auto& c : cases) {
    FakeAgent agent(c.handler);
    OmbrelAgentClient client = connect_to(agent);
    auto sender = client.genop_stream(CallContext{}).run();
    ASSERT_TRUE(sender.ok()) << c.name;
    // The agent stays silent after this data frame and acts only on the close, so the failure
    // surfaces in `close_and_recv` and `send` still succeeds.
    ASSERT_TRUE(sender->send(request_with(1, {1})).run().ok()) << c.name;
    auto res = sender->close_and_recv().run();
    ASSERT_FALSE(res.ok()) << c.name;
    EXPECT_EQ(res.error().kind(), c.kind) << c.name << ": " << res.error().debug_text();
    if (c.prefix) {
      EXPECT_TRUE(res.error().text().starts_with(c.text)) << c.name << ": " << res.error().text();
      // Being longer than the prefix proves that the decoder's own reason follows the fixed words.
      EXPECT_GT(res.error().text().size(), c.text.size()) << c.name;
    } else if (c.kind != Kind::StatusReply) {
      EXPECT_EQ(res.error().text(), c.text) << c.name;
    } else {
      EXPECT_EQ(res.error().status().code, 13);
    }
  }
}

TEST(GenopStream, OnABrokenConnectionNothingCanBeQueued) {
  FakeAgent agent([](Conn& conn) {
    // Reading the opening first lets `genop_stream` succeed, so the test holds a live sender when
    // the connection goes away.
    conn.read_frame();  // the opening
    conn.close();
  });
  OmbrelAgentClient client = connect_to(agent);
  auto sender = client.genop_stream(CallContext{}).run();
  ASSERT_TRUE(sender.ok());
  // Calls fail while the client notices the close (a write may fail first, or the break may
  // catch them pending); once the reader has broken the connection, queueing itself fails.
  session::CreateSessionRequest cs;
  bool broken = false;
  for (int i = 0; i < 1000 && !broken; ++i) {
    auto probe = client.create_session(CallContext{}, cs).run();
    ASSERT_FALSE(probe.ok());
    // The error text tells the two stages apart: this prefix means the request could not be queued
    // at all, while other failures come from a request that was queued and then lost. Only the
    // first kind ends the loop.
    broken = probe.error().text().starts_with("Send packet to sender error ");
    if (!broken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(broken);

  auto sent = sender->send(request_with(1, {1})).run();
  ASSERT_FALSE(sent.ok());
  // Stream frames report "Send data packet", whereas requests and openings report "Send packet".
  // The stream opened before the break and a newly opened one therefore fail with different texts.
  EXPECT_TRUE(sent.error().text().starts_with("Send data packet to sender error "));
  // A close that could not be queued leaves the sending side open: the same error again.
  for (int i = 0; i < 2; ++i) {
    auto closed = sender->close_and_recv().run();
    ASSERT_FALSE(closed.ok());
    EXPECT_TRUE(closed.error().text().starts_with("Send data packet to sender error "))
        << closed.error().debug_text();
  }
  auto reopen = client.genop_stream(CallContext{}).run();
  ASSERT_FALSE(reopen.ok());
  EXPECT_TRUE(reopen.error().text().starts_with("Send packet to sender error "));
}

TEST(GenopStream, OpeningHappensOnlyWhenRunAndReleaseSendsNoClose) {
  // This agent answers unary calls only and ignores streams, so it can neither end the stream nor
  // prompt the client to close it.
  FakeAgent agent([](Conn& conn) {
    while (auto f = conn.read_frame()) {
      if (f->type == 1 && f->flags == 0) {
        conn.send_response(f->stream_id, fake_agent::ok_response({}));
      }
    }
  });
  OmbrelAgentClient client = connect_to(agent);
  auto call = client.genop_stream(CallContext{});
  // Building the call object must not touch the connection; the opening frame goes out in
  // `call.run()` below.
  EXPECT_TRUE(agent.frames().empty());
  {
    // The inner scope destroys the sender without `close_and_recv`, which is the release under
    // test.
    auto sender = call.run();
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(sender->send(request_with(1, {9})).run().ok());
  }
  session::DestroySessionRequest d;
  // This round trip is a barrier. Frames arrive in order on one connection, so once the reply is
  // in, a closing frame sent by the sender's destruction would already be recorded ahead of the
  // unary request.
  ASSERT_TRUE(client.destroy_session(CallContext{}, d).run().ok());
  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].flags, 6);
  EXPECT_EQ(frames[1].type, 3);
  EXPECT_EQ(frames[1].flags, 0);
  EXPECT_EQ(frames[2].type, 1);  // no closing frame in between
}

}  // namespace
}  // namespace protocols::asynchronous::agent_ttrpc
