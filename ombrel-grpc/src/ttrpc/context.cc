/*
 * Turns a call's context into the request to send: metadata, where one key may hold several
 * values, is flattened into separate pairs.
 */
#include "ttrpc/context.h"

namespace ttrpc {

std::vector<KeyValue> to_key_values(const Metadata& metadata) {
  size_t count = 0;
  for (const auto& [key, values] : metadata) count += values.size();
  std::vector<KeyValue> out;
  out.reserve(count);
  for (const auto& [key, values] : metadata) {
    for (const auto& value : values) {
      KeyValue kv;
      kv.key = key;
      kv.value = value;
      out.push_back(std::move(kv));
    }
  }
  return out;
}

// Only the envelope is filled in; the payload is left for the caller to set.
Request make_request(std::string_view service, std::string_view method, const CallContext& ctx) {
  Request req;
  req.service = service;
  req.method = method;
  req.timeout_nano = ctx.timeout_nano;
  req.metadata = to_key_values(ctx.metadata);
  return req;
}

}  // namespace ttrpc
