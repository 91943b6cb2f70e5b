// Many threads on copies of one client over one connection.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "fake_agent.h"
#include "protocols/asynchronous/agent_ttrpc.h"

namespace protocols::asynchronous::agent_ttrpc {
namespace {

using ttrpc::CallContext;

OmbrelAgentClient connect_to(const fake_agent::FakeAgent& agent) {
  auto client = ttrpc::TtrpcClient::connect(agent.address());
  EXPECT_TRUE(client.ok()) << client.error().debug_text();
  return OmbrelAgentClient(std::move(client).value());
}

TEST(Concurrency, SixteenThreadsOfAThousandCallsEachGetTheirOwnReply) {
  constexpr uint32_t kThreads = 16;
  constexpr uint32_t kCalls = 1000;
  // The echo agent returns the request's payload: CreateSessionRequest.flags comes back as
  // CreateSessionResponse.session_id (both field 1), so each call can tell its own reply.
  fake_agent::FakeAgent agent(fake_agent::echo());
  OmbrelAgentClient client = connect_to(agent);
  std::atomic<uint32_t> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (uint32_t t = 0; t < kThreads; ++t) {
    // Each thread owns a clone, and t is captured by value because the loop goes on changing it.
    threads.emplace_back([&, t, mine = client.clone()] {
      for (uint32_t i = 0; i < kCalls; ++i) {
        session::CreateSessionRequest req;
        // Values are distinct across threads and never 0: they run from 1 for the first call of
        // thread 0 to 16000 for the last call of thread 15. A zero would look the same as a reply
        // whose session_id was missing.
        req.flags = t * kCalls + i + 1;
        auto res = mine.create_session(CallContext{}, req).run();
        // Failures are counted in an atomic and checked once after the joins.
        if (!res.ok() || res->session_id != req.flags) wrong.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0u);

  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), kThreads * kCalls);
  std::set<uint32_t> ids;
  for (const auto& f : frames) {
    EXPECT_EQ(f.stream_id % 2, 1u);
    ids.insert(f.stream_id);
  }
  // A set drops duplicates, so equal sizes mean that no two of the 16000 calls shared a stream id.
  EXPECT_EQ(ids.size(), frames.size());
}

TEST(Concurrency, StreamsAndUnaryCallsInterleaveOnOneConnection) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  // Streams are answered with the number of data frames they carried.
  fake_agent::FakeAgent agent([](fake_agent::Conn& conn) {
    std::map<uint32_t, uint32_t> counts;
    fake_agent::Frame f;
    while (conn.read_frame(f)) {
      // A request with no flags is a unary call and is answered at once; one with flags opens a
      // stream, whose count starts at zero.
      if (f.type == 1 && f.flags == 0) {
        auto req = fake_agent::parse_request(f.payload);
        conn.send_response(f.stream_id, fake_agent::ok_response(req->payload));
      } else if (f.type == 1) {
        counts[f.stream_id] = 0;
      } else if (f.type == 3 && (f.flags & 1) == 0) {
        // Bit 1 of the flags marks the closing frame, which falls to the next branch and is not
        // counted.
        ++counts[f.stream_id];
      } else if (f.type == 3) {
        // GenopResponse { result { write_args { size: N } } }
        uint8_t n = static_cast<uint8_t>(counts[f.stream_id]);
        // The size is written as a one-byte varint, which holds values up to 127; a stream here
        // sends at most 5 messages. The lengths 4 and 2 cover the bytes nested after them.
        conn.send_response(f.stream_id,
                           fake_agent::ok_response(fake_agent::Bytes{0x12, 4, 0x0A, 2, 0x10, n}));
        counts.erase(f.stream_id);
      }
    }
  });
  OmbrelAgentClient client = connect_to(agent);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t, mine = client.clone()] {
      for (int r = 0; r < kRounds; ++r) {
        // Neighbouring threads pick opposite kinds in the same round, and each thread alternates,
        // so streams and unary calls mix on the connection.
        if ((t + r) % 2 == 0) {
          auto sender = mine.genop_stream(CallContext{}).run();
          if (!sender.ok()) {
            wrong.fetch_add(1);
            continue;
          }
          // Between 1 and 5 messages, for example 4 when t is 3 and r is 5. Varying the number
          // exposes data frames credited to the wrong stream.
          const int sends = 1 + (t + r) % 5;
          genop::GenopRequest req;
          req.session_id = static_cast<uint32_t>(t);
          for (int s = 0; s < sends; ++s) {
            if (!sender->send(req).run().ok()) wrong.fetch_add(1);
          }
          // Closing sends the end marker that makes the agent reply with its count, which must
          // equal the number of sends.
          auto res = sender->close_and_recv().run();
          if (!res.ok() || res->result().write_args.size() != 1 ||
              res->result().write_args[0].size != static_cast<uint32_t>(sends)) {
            wrong.fetch_add(1);
          }
        } else {
          session::CreateSessionRequest req;
          // Unique for each thread and round, since a thread makes 50 rounds and the ranges are
          // 1000 apart.
          req.flags = static_cast<uint32_t>(t * 1000 + r + 1);
          auto res = mine.create_session(CallContext{}, req).run();
          if (!res.ok() || res->session_id != req.flags) wrong.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace protocols::asynchronous::agent_ttrpc
