// What the caller gives every call besides its request: metadata and a deadline.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ttrpc/ttrpc.pb.h"

namespace ttrpc {

// Text key to an ordered list of text values.
using Metadata = std::map<std::string, std::vector<std::string>>;

struct CallContext {
  Metadata metadata;
  // Nanoseconds; 0 means no deadline.
  int64_t timeout_nano = 0;
};

// One KeyValue per (key, value) pair: the values of a key in list order, keys in map order.
std::vector<KeyValue> to_key_values(const Metadata& metadata);

// The envelope of a call: service, method, the context's deadline and metadata; no payload.
Request make_request(std::string_view service, std::string_view method, const CallContext& ctx);

}  // namespace ttrpc
