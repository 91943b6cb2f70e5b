// Seeded random values of every message type, for the tests that run over all of them. The
// values come from the generated fillers (`*.pb.random.h`).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

namespace msgtest {

using Rng = pb_random::Random;

template <class M>
M sample(Rng& r) {
  M m;
  pb_random::fill(m, r, 0);
  return m;
}

template <class... L>
struct Concat;
template <class... A>
struct Concat<pb_random::TypeList<A...>> {
  using type = ::testing::Types<A...>;
};
template <class... A, class... B, class... Rest>
struct Concat<pb_random::TypeList<A...>, pb_random::TypeList<B...>, Rest...> {
  using type = typename Concat<pb_random::TypeList<A..., B...>, Rest...>::type;
};

using AllMessages =
    Concat<pb_random::session_messages, pb_random::resources_messages, pb_random::image_messages,
           pb_random::error_messages, pb_random::genop_messages, pb_random::tensorflow_messages,
           pb_random::torch_messages, pb_random::profiling_messages,
           pb_random::async_agent_messages, pb_random::sync_agent_messages,
           pb_random::ttrpc_messages>::type;

// Test names from the type: "protocols::genop::GenopArg" -> "genop_GenopArg".
struct MessageName {
  template <class M>
  static std::string GetName(int) {
    return readable_name(typeid(M).name());
  }
  static std::string readable_name(const char* mangled);
};

}  // namespace msgtest
