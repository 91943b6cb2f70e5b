/*
 * Runs TtrpcClient against a FakeAgent whose handler plays the peer on a real socket and decides
 * which bytes come back, and when. A test connects, issues blocking requests, then checks the
 * returned payload or RpcError, the frames the agent recorded, or the captured log lines. Stream
 * ids start at 1 on a new connection and grow by 2, so tests can predict the exact ids in headers
 * and messages. The order of steps matters in tests that use a promise: it holds the agent at a
 * known point until the client has reached the state under test. The Lifetime tests look at what
 * releasing client handles does to the socket and the threads behind it.
 */
#include "ttrpc/client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_agent.h"
#include "test_support.h"

namespace ttrpc {
namespace {

using fake_agent::Conn;
using fake_agent::FakeAgent;
using Kind = RpcError::Kind;

// Leaves timeout_nano as Request initialises it. With an empty payload as well, just the service
// and method fields are encoded, which the minimal-request test depends on.
Request make(std::string method, pb::Bytes payload = {}) {
  Request req;
  req.service = "ombrel.OmbrelAgent";
  req.method = std::move(method);
  req.payload = std::move(payload);
  return req;
}

// ASSERT macros need a function returning void, so a failed connect is recorded with EXPECT_TRUE
// here.
TtrpcClient connect_to(const FakeAgent& agent) {
  auto client = TtrpcClient::connect(agent.address());
  EXPECT_TRUE(client.ok()) << client.error().debug_text();
  return std::move(client).value();
}

TEST(Request, StreamIdsAreOddAndSharedByCopies) {
  FakeAgent agent(fake_agent::echo());
  TtrpcClient client = connect_to(agent);
  ASSERT_TRUE(client.request(make("A")).ok());
  ASSERT_TRUE(client.request(make("B")).ok());
  TtrpcClient copy = client.clone();
  ASSERT_TRUE(copy.request(make("C")).ok());
  ASSERT_TRUE(client.request(make("D")).ok());

  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 4u);
  // The counter belongs to the shared connection, not to a handle: the clone's call C takes 5, and
  // D on the first handle then takes 7. A counter for each copy would have repeated an id.
  const uint32_t ids[] = {1, 3, 5, 7};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].stream_id, ids[i]);
    EXPECT_EQ(frames[i].type, 1);
    EXPECT_EQ(frames[i].flags, 0);
    EXPECT_EQ(frames[i].length, frames[i].payload.size());
  }
}

TEST(Request, MinimalRequestHasOnlyServiceAndMethodOnTheWire) {
  FakeAgent agent(fake_agent::echo());
  TtrpcClient client = connect_to(agent);
  ASSERT_TRUE(client.request(make("CreateSession")).ok());
  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 1u);
  auto req = fake_agent::parse_request(frames[0].payload);
  ASSERT_TRUE(req);
  // These are the field numbers found in the envelope. An empty payload and a zero timeout are
  // left out of the encoding rather than sent as defaults.
  EXPECT_EQ(req->fields, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(req->service, "ombrel.OmbrelAgent");
  EXPECT_EQ(req->method, "CreateSession");
}

TEST(Request, ReplyStatusDecidesTheOutcome) {
  struct Case {
    const char* name;
    fake_agent::Bytes response;
    bool ok;
    // Compared just for cases that fail; a code that counts as success is not reported to the
    // caller.
    int32_t code;
    fake_agent::Bytes payload;
  };
  const fake_agent::Bytes payload = {0x08, 0x05};
  // A call fails only on a known non-zero code. Codes 17 and -1 therefore succeed and keep their
  // payload, while code 2 fails even though its reply carries the same payload.
  const Case cases[] = {
      {"explicit OK", fake_agent::ok_response(payload), true, 0, payload},
      {"no status", fake_agent::bare_response(payload), true, 0, payload},
      // A frame of length 0 is a valid, all-default Response.
      {"empty frame", {}, true, 0, {}},
      {"code 17 is no known code", fake_agent::status_response(17, "odd", payload), true, 0,
       payload},
      {"negative code", fake_agent::status_response(-1, "odd", payload), true, 0, payload},
      {"UNKNOWN", fake_agent::status_response(2, "boom", payload), false, 2, {}},
      {"RESOURCE_EXHAUSTED", fake_agent::status_response(8, "full"), false, 8, {}},
      {"UNAUTHENTICATED", fake_agent::status_response(16, "who"), false, 16, {}},
  };
  for (const auto& c : cases) {
    FakeAgent agent([&](Conn& conn) {
      while (auto f = conn.read_frame()) conn.send_response(f->stream_id, c.response);
    });
    TtrpcClient client = connect_to(agent);
    auto res = client.request(make("M"));
    // This must be an ASSERT: the branches below read either the value or the error, and only the
    // one matching ok() exists.
    ASSERT_EQ(res.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(res->payload, pb::Bytes(c.payload.begin(), c.payload.end())) << c.name;
    } else {
      EXPECT_EQ(res.error().kind(), Kind::StatusReply) << c.name;
      EXPECT_EQ(res.error().status().code, c.code) << c.name;
    }
  }
}

TEST(Request, ReplyThatIsNoResponseFailsToUnpack) {
  // The reply body is cut short: 0x0A opens field 1 as length-delimited and 0x05 announces five
  // bytes, but just one follows. The frame around it is well formed, so the failure comes from
  // decoding the Response and not from the socket.
  FakeAgent agent([](Conn& conn) {
    while (auto f = conn.read_frame())
      conn.send_response(f->stream_id, fake_agent::Bytes{0x0A, 0x05, 0x08});
  });
  TtrpcClient client = connect_to(agent);
  auto res = client.request(make("M"));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().kind(), Kind::OtherFailure);
  EXPECT_TRUE(res.error().text().starts_with("Unpack response error ")) << res.error().text();
}

TEST(Request, FramesForNoPendingCallAreDroppedAndLogged) {
  // Being declared first, the capture outlives the client, whose reader thread writes these log
  // lines.
  testing_support::LogCapture logs;
  FakeAgent agent([](Conn& conn) {
    // The stray frames go out ahead of the real reply. The reader handles frames in order, so
    // their log lines exist by the time the request returns.
    while (auto f = conn.read_frame()) {
      auto ok = fake_agent::ok_response({});
      conn.send_frame(f->stream_id + 100, 2, 0, ok);  // response for nobody
      conn.send_frame(f->stream_id + 100, 3, 0, {});  // data for nobody
      conn.send_frame(f->stream_id + 100, 9, 0, {});  // unknown type for nobody
      conn.send_response(f->stream_id, ok);
    }
  });
  TtrpcClient client = connect_to(agent);
  ASSERT_TRUE(client.request(make("M")).ok());
  ASSERT_TRUE(client.request(make("M")).ok());
  const std::string t = "DEBUG ttrpc::connection ";
  // The two calls have ids 1 and 3, so their strays carry 101 and 103. Length 2 is the encoded
  // size of the empty OK response.
  EXPECT_TRUE(logs.contains(t + "Receiver got unknown response packet MessageHeader { length: 2, "
                                "stream_id: 101, type_: 2, flags: 0 }"));
  EXPECT_TRUE(logs.contains(t + "Receiver got unknown data packet MessageHeader { length: 0, "
                                "stream_id: 101, type_: 3, flags: 0 }"));
  EXPECT_TRUE(logs.contains(t + "Receiver got unknown packet MessageHeader { length: 0, "
                                "stream_id: 103, type_: 9, flags: 0 }"));
}

// Dispatch takes the call out of the table for such a frame and replaces its payload with an
// error, so the caller fails at once instead of waiting for a proper response.
TEST(Request, FrameOfUnknownTypeForAPendingCallIsMalformed) {
  FakeAgent agent([](Conn& conn) {
    while (auto f = conn.read_frame()) conn.send_frame(f->stream_id, 7, 1, fake_agent::Bytes{1, 2});
  });
  TtrpcClient client = connect_to(agent);
  auto res = client.request(make("M"));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(),
            RpcError::other_failure("Receiver got malformed packet MessageHeader { length: 2, "
                                    "stream_id: 1, type_: 7, flags: 1 }"));
}

TEST(Request, OversizeReplyIsSkippedAndTheConnectionStaysInStep) {
  // One byte over the limit, the smallest length the reader refuses.
  constexpr uint32_t kLength = kMessageLengthMax + 1;
  FakeAgent agent([](Conn& conn) {
    auto first = conn.read_frame();
    if (!first) return;
    // The header is written by hand and the body streamed in 64 KiB pieces, so the agent never
    // holds a gigabyte. That makes 16384 full chunks and a last one of a single byte.
    conn.write(fake_agent::encode_header(kLength, first->stream_id, 2, 0));
    const fake_agent::Bytes chunk(1 << 16, 0x0A);  // would read as garbage if not skipped
    for (uint64_t left = kLength; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
      if (!conn.write({chunk.data(), n})) return;
      left -= n;
    }
    // Echo takes over on the same connection, so the next call can be answered only if the client
    // is still in step.
    fake_agent::echo()(conn);
  });
  TtrpcClient client = connect_to(agent);
  auto res = client.request(make("M"));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), RpcError::status_reply(Code::INVALID_ARGUMENT, oversize_text(kLength)));
  EXPECT_EQ(res.error().status().message,
            "message length 1073741825 exceed maximum message size of 1073741824");
  // Getting {4, 2} back shows that the skip ended exactly at the next header. Stopping early would
  // have left filler bytes to be parsed as a header.
  auto next = client.request(make("M", {4, 2}));
  ASSERT_TRUE(next.ok()) << next.error().debug_text();
  EXPECT_EQ(next->payload, (pb::Bytes{4, 2}));
}

TEST(Request, EnvelopeOverTheLimitFailsBeforeAnythingIsQueued) {
  FakeAgent agent(fake_agent::echo());
  TtrpcClient client = connect_to(agent);
  Request big = make("M");
  // Untouched: compute_size never reads the bytes, so the pages are never committed.
  big.payload.resize(kMessageLengthMax);
  const uint64_t size = big.compute_size();
  // The payload alone is exactly at the limit; the service and method fields and the payload's own
  // prefix push the envelope over it.
  ASSERT_GT(size, kMessageLengthMax);
  auto res = client.request(std::move(big));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), RpcError::other_failure(oversize_text(size)));
  ASSERT_TRUE(client.request(make("After")).ok());
  // "After" has been answered, so its frame is recorded. Being the only one, it shows that no part
  // of the refused envelope reached the wire.
  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].stream_id, 3u);  // the refused call still took id 1
}

TEST(Request, AgentClosingMidCallBreaksTheConnectionForGood) {
  struct Case {
    const char* name;
    fake_agent::Bytes before_close;
    const char* text;
  };
  // The text depends on where the stream ends: between frames it is a plain close, but after three
  // header bytes, or after a header announcing 8 bytes that never come, it is a close in the
  // middle of a frame.
  const Case cases[] = {
      {"clean close", {}, "connection closed by peer"},
      {"close inside a header", {0, 0, 0}, "connection closed by peer in the middle of a frame"},
      {"close inside a payload", fake_agent::encode_header(8, 1, 2, 0),
       "connection closed by peer in the middle of a frame"},
  };
  for (const auto& c : cases) {
    FakeAgent agent([&](Conn& conn) {
      // Reading the request first makes sure the call is pending when the connection goes down.
      if (!conn.read_frame()) return;
      conn.write(c.before_close);
      conn.close();
    });
    TtrpcClient client = connect_to(agent);
    auto res = client.request(make("M"));
    ASSERT_FALSE(res.ok()) << c.name;
    EXPECT_EQ(res.error(), RpcError::socket_failure(c.text)) << c.name;
    // The reader closes the request queue before it fails the pending calls. Once the first call
    // has returned, a later one is thus certain to be refused at the queue, with a different error
    // kind.
    auto later = client.request(make("M"));
    ASSERT_FALSE(later.ok()) << c.name;
    EXPECT_EQ(later.error().kind(), Kind::OtherFailure) << c.name;
    EXPECT_TRUE(later.error().text().starts_with("Send packet to sender error "))
        << later.error().text();
  }
}

TEST(Request, ConnectionResetBreaksTheConnectionLikeAClose) {
  FakeAgent agent(
      [](Conn& conn) {
        if (!conn.read_frame()) return;
        linger hard{1, 0};  // closing now sends a reset, not an orderly end
        ::setsockopt(conn.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      },
      {FakeAgent::Transport::Tcp});
  TtrpcClient client = connect_to(agent);
  auto res = client.request(make("M"));
  ASSERT_FALSE(res.ok());
  // The read fails with an errno here rather than reporting end of stream, so the text is the
  // system's error and not "connection closed by peer".
  EXPECT_EQ(res.error(), RpcError::socket_failure(os_error_text(ECONNRESET)));
  auto later = client.request(make("M"));
  ASSERT_FALSE(later.ok());
  EXPECT_TRUE(later.error().text().starts_with("Send packet to sender error "));
}

TEST(Request, BrokenConnectionFailsEveryPendingCall) {
  constexpr int kCalls = 8;
  FakeAgent agent([](Conn& conn) {
    // Closing only after eight requests have arrived means that each call is already in the
    // pending table. Closing earlier could make some fail at the queue with another error.
    for (int i = 0; i < kCalls; ++i) {
      if (!conn.read_frame()) return;
    }
    conn.close();
  });
  TtrpcClient client = connect_to(agent);
  std::vector<std::future<util::Result<Response, RpcError>>> calls;
  for (int i = 0; i < kCalls; ++i) {
    // Each call needs a thread of its own. Deferred calls would run one by one inside get(), and
    // the agent would wait for a second frame that never comes.
    calls.push_back(std::async(std::launch::async, [&] { return client.request(make("M")); }));
  }
  for (auto& call : calls) {
    auto res = call.get();
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(res.error(), RpcError::socket_failure("connection closed by peer"));
  }
}

TEST(Request, WriteFailureFailsThatCallAndIsLogged) {
  testing_support::LogCapture logs;
  std::promise<void> done;
  auto finished = done.get_future().share();
  FakeAgent agent([&](Conn& conn) {
    auto f = conn.read_frame();
    if (!f) return;
    ::shutdown(conn.fd(), SHUT_RD);  // later writes to us fail with EPIPE
    conn.send_response(f->stream_id, fake_agent::ok_response({}));
    // Keeps the agent's socket open until the second call has failed. Returning earlier could let
    // the reader see the close first and fail the call with that error instead.
    finished.wait();
  });
  TtrpcClient client = connect_to(agent);
  // The agent shuts down its reading side before it replies, so once this call returns, the next
  // write is sure to hit EPIPE.
  ASSERT_TRUE(client.request(make("M")).ok());
  auto res = client.request(make("M"));
  // Set before the assertions, since an ASSERT that returns early would otherwise leave the
  // agent's handler waiting.
  done.set_value();
  ASSERT_FALSE(res.ok());
  const std::string failure = os_error_debug_text(EPIPE);
  EXPECT_EQ(res.error(), RpcError::socket_failure(failure));
  EXPECT_TRUE(logs.contains("ERROR ttrpc::connection write_message got error: " + failure));
}

TEST(Request, DeadlineOnlyWithNonZeroTimeoutAndLeavesNothingBehind) {
  // A negative deadline is one that has already passed, not the absence of one.
  const int64_t timeouts[] = {20'000'000, -1, INT64_MIN};
  // The first value lets the call wait 20 ms; the negative ones expire at once.
  for (int64_t timeout : timeouts) {
    testing_support::LogCapture logs;
    std::promise<void> answer_late;
    auto late = answer_late.get_future().share();
    FakeAgent agent([&](Conn& conn) {
      auto first = conn.read_frame();
      if (!first) return;
      // Bounded, so that a call that waits for the answer fails instead of hanging.
      late.wait_for(std::chrono::seconds(5));
      conn.send_response(first->stream_id, fake_agent::ok_response({}));
      fake_agent::echo()(conn);
    });
    TtrpcClient client = connect_to(agent);
    Request req = make("Slow");
    req.timeout_nano = timeout;
    auto res = client.request(std::move(req));
    // The agent is released only after the call has given up, which makes its answer late.
    answer_late.set_value();
    ASSERT_FALSE(res.ok()) << timeout;
    EXPECT_EQ(res.error(),
              RpcError::other_failure("Receive packet timeout Elapsed { timeout_nano: " +
                                      std::to_string(timeout) + " }"));
    // With a deadline already past, the call can return before the agent has read the frame, so
    // wait for it before looking at index 0.
    ASSERT_TRUE(agent.wait_for_frames(1));
    auto sent = fake_agent::parse_request(agent.frames().at(0).payload);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->timeout_nano, timeout);
    // The late answer finds no call; the next call gets its own reply.
    auto next = client.request(make("Next", {1}));
    ASSERT_TRUE(next.ok()) << next.error().debug_text();
    EXPECT_EQ(next->payload, pb::Bytes{1});
    // The timed-out call must have removed its table entry, or the late reply on stream 1 would
    // have found a channel. That reply precedes the one to "Next", so it is logged by now.
    EXPECT_TRUE(
        logs.contains("DEBUG ttrpc::connection Receiver got unknown response packet "
                      "MessageHeader { length: 2, stream_id: 1, type_: 2, flags: 0 }"))
        << timeout;
  }
}

TEST(Lifetime, ReleasingTheLastCopyClosesTheSocket) {
  std::promise<void> eof;
  FakeAgent agent([&](Conn& conn) {
    // Echo returns when it can read no more frames, which here means that the client's socket has
    // closed.
    fake_agent::echo()(conn);
    eof.set_value();
  });
  auto seen = eof.get_future();
  {
    TtrpcClient client = connect_to(agent);
    TtrpcClient copy = client.clone();
    ASSERT_TRUE(client.request(make("M")).ok());
    { TtrpcClient gone = std::move(client); }
    // One copy left: still connected.
    ASSERT_TRUE(copy.request(make("M")).ok());
  }
  // The wait is bounded so that a connection kept alive by a leaked reference fails the test
  // instead of hanging it.
  EXPECT_EQ(seen.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(Lifetime, ReleasingWithFramesQueuedToASilentPeerDoesNotHang) {
  std::promise<void> released;
  auto after_release = released.get_future().share();
  FakeAgent agent([&](Conn& conn) {
    // Holding the agent here leaves the client's writer stuck on a full socket, so release has to
    // interrupt a write in progress.
    after_release.wait();  // read nothing while the client goes away
    fake_agent::silent()(conn);
  });
  std::chrono::steady_clock::duration took{};
  {
    auto client = connect_to(agent);
    auto stream = client.new_stream(make("S"), true, false);
    ASSERT_TRUE(stream.ok());
    // More than the socket buffers take while the peer is not reading; the rest waits in the
    // request queue (which takes up to 16 MiB).
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(stream->send(pb::Bytes(1 << 20, 0)).ok());
    // The 12 MiB sent stay below the queue's limit, so the sends did not need the peer to read.
    // Only the release is timed.
    auto start = std::chrono::steady_clock::now();
    { auto gone = std::move(stream); }
    { auto gone = std::move(client); }
    // Releasing the last handle joins both threads, so this time includes the writer noticing the
    // stop signal.
    took = std::chrono::steady_clock::now() - start;
  }
  released.set_value();
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ttrpc
