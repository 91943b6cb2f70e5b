// Every message type, filled at random from a fixed seed, survives encode and decode unchanged,
// and the encoding is exactly as long as compute_size said.
#include <gtest/gtest.h>

#include "protocols/async/agent.pb.random.h"
#include "protocols/error.pb.random.h"
#include "protocols/genop.pb.random.h"
#include "protocols/image.pb.random.h"
#include "protocols/profiling.pb.random.h"
#include "protocols/resources.pb.random.h"
#include "protocols/session.pb.random.h"
#include "protocols/sync/agent.pb.random.h"
#include "protocols/tensorflow.pb.random.h"
#include "protocols/torch.pb.random.h"
#include "ttrpc/ttrpc.pb.random.h"

namespace {

constexpr int kRounds = 300;

template <class M>
void round_trip(pb_random::Random& rnd) {
  for (int i = 0; i < kRounds; ++i) {
    M m;
    pb_random::fill(m, rnd, 0);
    uint64_t size = m.compute_size();
    auto bytes = pb::encode(m);
    ASSERT_TRUE(bytes.ok()) << bytes.error().text();
    ASSERT_EQ(bytes->size(), size);
    auto back = pb::decode<M>(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().text();
    ASSERT_TRUE(*back == m) << "round " << i;
    // Encoding the decoded message again gives the same bytes.
    auto again = pb::encode(*back);
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(*again, *bytes) << "round " << i;
  }
}

template <class... M>
void round_trip_all(pb_random::TypeList<M...>, pb_random::Random& rnd) {
  (round_trip<M>(rnd), ...);
}

TEST(RandomRoundTrip, EveryMessageType) {
  pb_random::Random rnd(20270101);
  round_trip_all(pb_random::session_messages{}, rnd);
  round_trip_all(pb_random::resources_messages{}, rnd);
  round_trip_all(pb_random::image_messages{}, rnd);
  round_trip_all(pb_random::error_messages{}, rnd);
  round_trip_all(pb_random::genop_messages{}, rnd);
  round_trip_all(pb_random::tensorflow_messages{}, rnd);
  round_trip_all(pb_random::torch_messages{}, rnd);
  round_trip_all(pb_random::profiling_messages{}, rnd);
  round_trip_all(pb_random::async_agent_messages{}, rnd);
  round_trip_all(pb_random::sync_agent_messages{}, rnd);
  round_trip_all(pb_random::ttrpc_messages{}, rnd);
}

}  // namespace
