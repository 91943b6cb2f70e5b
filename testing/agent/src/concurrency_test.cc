// Many clients at once against one agent: each on its own connection, and many threads on one.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "agent_test_client.h"
#include "genop_test_support.h"

namespace testing_agent {
namespace {

using namespace protocols;  // NOLINT: message namespaces
using asynchronous::agent_ttrpc::OmbrelAgentClient;

// Number of threads in run_all, and so also the number of distinct sessions and leftover resources
// it expects afterwards.
constexpr int kClients = 32;

// One client's work: a session, generic operations with their results checked, a resource,
// an image, the timers, and the end of the session. Returns the session id, or 0 on failure.
uint32_t client_round(const OmbrelAgentClient& client, uint32_t seed) {
  // Identifiers start from 1, which leaves 0 free as the failure value for every early return
  // below.
  auto session = client.create_session({}, {}).run();
  if (!session) return 0;
  const uint32_t s = session->session_id;
  for (uint32_t round = 0; round < 4; ++round) {
    // The length depends on the seed: run_all passes 0 to 31, so clients send 2000 to 2031 floats.
    // A reply delivered to the wrong client therefore differs in size, not only in content.
    auto a = test::ramp(2000 + seed, static_cast<float>(seed), 1.0f);
    auto b = test::ramp(2000 + seed, static_cast<float>(round), 0.5f);
    std::vector<float> expected(a.size());
    for (size_t i = 0; i < a.size(); ++i) expected[i] = a[i] + b[i];
    auto resp = test::genop_stream(
        client, s, {test::scalar_arg(kOpVectorAdd), test::arg_of(a), test::arg_of(b)},
        {test::out_arg(static_cast<uint32_t>(a.size() * 4))});
    if (!resp || !resp->has_result()) return 0;
    // Compares raw bytes, so the agent's sums must match the local single-precision sums bit for
    // bit.
    if (resp->result().write_args.at(0).buf != test::arg_of(expected).buf) return 0;
  }
  resources::CreateResourceRequest obj;
  // Between 1 and 32 bytes, never empty; seed 5 stores 6 bytes, and object_size must then report
  // 6.
  obj.mut_shared_obj().shared_obj.assign(seed + 1, 7);
  auto created = client.create_resource({}, obj).run();
  if (!created) return 0;
  genop::GenopRequest exec;
  exec.session_id = s;
  // The order matters: operation, resource identifier, then the text argument. The resource is
  // used here without being registered with the session.
  exec.read_args = {test::scalar_arg(kOpExecWithResource), test::scalar_arg(created->resource_id),
                    test::text_arg("object_size")};
  exec.write_args = {test::out_arg(8)};
  auto size = client.genop({}, exec).run();
  if (!size || !size->has_result() ||
      test::values_of<uint64_t>(size->result().write_args.at(0)) !=
          std::vector<uint64_t>{seed + 1}) {
    return 0;
  }
  image::ImageClassificationRequest img;
  img.session_id = s;
  img.image = {static_cast<uint8_t>(seed)};
  auto tags = client.image_classification({}, img).run();
  if (!tags || tags->tags.size() != kTagsLength) return 0;
  profiling::ProfilingRequest timers;
  timers.session_id = s;
  auto regions = client.get_timers({}, timers).run();
  // Six operations have run by now (four additions, one on the resource, one classification), yet
  // three regions are expected: repeats add samples to a region, not new regions.
  if (!regions || !regions->result || regions->result->timer.size() != 3) return 0;
  // Only the session is destroyed. The resource stays behind, which is why run_all expects no
  // sessions but one resource per client.
  session::DestroySessionRequest end;
  end.session_id = s;
  if (!client.destroy_session({}, end).run()) return 0;
  return s;
}

// Each test starts its own agent, so the session and resource counts begin at zero.
class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = LocalAgent::start(unique_unix_address());
    ASSERT_TRUE(started) << started.error();
    agent_ = std::move(started).value();
  }
  OmbrelAgentClient connect() {
    auto conn = ttrpc::TtrpcClient::connect(agent_->address());
    EXPECT_TRUE(conn) << conn.error().debug_text();
    return OmbrelAgentClient(std::move(conn).value());
  }
  // Runs client_round on kClients threads, each with the client `pick` gives it.
  void run_all(const std::function<const OmbrelAgentClient&(int)>& pick) {
    std::mutex mu;
    std::set<uint32_t> sessions;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] {
        // Runs outside the lock so that the rounds really overlap. `pick` is called from many
        // threads at once and must only read shared state.
        uint32_t s = client_round(pick(i), static_cast<uint32_t>(i));
        if (s == 0) ++failures;
        std::lock_guard lock(mu);
        sessions.insert(s);
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sessions.size(), static_cast<size_t>(kClients));  // every identifier distinct
    EXPECT_EQ(agent_->agent().session_count(), 0u);
    EXPECT_EQ(agent_->agent().resource_count(), static_cast<size_t>(kClients));
  }

  std::unique_ptr<LocalAgent> agent_;
};

TEST_F(ConcurrencyTest, ThirtyTwoClientsEachOnItsOwnConnection) {
  std::vector<OmbrelAgentClient> clients;
  // All clients exist before any thread starts, since growing the vector later would invalidate
  // the references handed out.
  for (int i = 0; i < kClients; ++i) clients.push_back(connect());
  run_all([&](int i) -> const OmbrelAgentClient& { return clients[i]; });
}

TEST_F(ConcurrencyTest, ThirtyTwoThreadsOnOneConnection) {
  auto shared = connect();
  run_all([&](int) -> const OmbrelAgentClient& { return shared; });
}

TEST_F(ConcurrencyTest, StoppingWhileClientsAreBusyEndsEveryCall) {
  std::vector<OmbrelAgentClient> clients;
  for (int i = 0; i < 8; ++i) clients.push_back(connect());
  std::atomic<bool> go{true};
  std::vector<std::thread> threads;
  for (auto& c : clients) {
    threads.emplace_back([&] {
      while (go.load() && c.create_session({}, {}).run()) {
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  agent_->stop();  // every thread's next call fails, and stop itself returns
  // Joined before `go` is cleared, so the loops can only end through a failed call; a call left
  // hanging by stop would hang the test here.
  for (auto& t : threads) t.join();
  go = false;
  EXPECT_EQ(agent_->server().open_connections(), 0u);
}

}  // namespace
}  // namespace testing_agent
