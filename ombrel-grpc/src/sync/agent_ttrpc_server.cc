#include "protocols/sync/agent_ttrpc_server.h"

namespace protocols::sync::agent_ttrpc {

ttrpc::RpcError pb_failure(const pb::Error& error) {
  return ttrpc::RpcError::other_failure(error.text());
}

}  // namespace protocols::sync::agent_ttrpc
