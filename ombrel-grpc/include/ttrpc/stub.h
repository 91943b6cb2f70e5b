// The uniform unary call of a generated service client: encode the request message into the
// envelope, make the call, decode the reply's payload.
#pragma once

#include <string_view>

#include "pb/message.h"
#include "ttrpc/client.h"
#include "ttrpc/context.h"
#include "ttrpc/error.h"
#include "util/result.h"

namespace ttrpc {

// "req" is read during the call only.
template <class Resp, class Req>
util::Result<Resp, RpcError> call_unary(const TtrpcClient& client, const CallContext& ctx,
                                        std::string_view service, std::string_view method,
                                        const Req& req) {
  Request envelope = make_request(service, method, ctx);
  if (auto st = pb::encode_append(req, envelope.payload); !st) {
    return util::Err{RpcError::other_failure(st.error().text())};
  }
  auto res = client.request(std::move(envelope));
  if (!res) return util::Err{std::move(res).error()};
  auto reply = pb::decode<Resp>(res->payload);
  if (!reply) return util::Err{RpcError::other_failure("Unpack get error " + reply.error().text())};
  return std::move(reply).value();
}

}  // namespace ttrpc
