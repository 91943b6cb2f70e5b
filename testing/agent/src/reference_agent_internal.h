// What the reference agent's two source files share.
#pragma once

#include <string>
#include <string_view>

#include "protocols/error.pb.h"
#include "testing_agent/genops.h"
#include "ttrpc/error.h"

namespace testing_agent::internal {

inline constexpr std::string_view kTarget = "testing_agent::reference_agent";

inline std::string session_text(uint32_t id) { return "session " + std::to_string(id); }
inline std::string resource_text(int64_t id) { return "resource " + std::to_string(id); }

// StatusReply NOT_FOUND, for the methods whose replies carry no OmbrelError.
ttrpc::RpcError not_found(std::string what);
// The failure as the reply's OmbrelError (case agent_error); its reason goes to the debug log.
protocols::error::OmbrelError agent_error(const Failure& failure);

}  // namespace testing_agent::internal
