// What the tests that talk to the agent over a socket share: starting it on each transport,
// a connected service client, and the GenopStream call made the way the client library makes it
// (arguments batched below 4 MiB, a large one sent alone in chunks of 4,194,248 bytes).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocols/asynchronous/agent_ttrpc.h"
#include "testing_agent/local_agent.h"

namespace testing_agent::test {

enum class Transport { UnixPath, UnixAbstract, Tcp };

inline const char* transport_name(Transport t) {
  switch (t) {
    case Transport::UnixPath:
      return "UnixPath";
    case Transport::UnixAbstract:
      return "UnixAbstract";
    case Transport::Tcp:
      return "Tcp";
  }
  return "?";
}

// A listen address for `t`; a Unix path lives in a fresh directory that `dir` receives.
inline std::string listen_address(Transport t, std::string& dir) {
  switch (t) {
    case Transport::UnixPath: {
      char tmpl[] = "/tmp/ombrel-agent-XXXXXX";
      dir = ::mkdtemp(tmpl);
      return "unix://" + dir + "/agent.sock";
    }
    case Transport::UnixAbstract:
      return unique_unix_address();
    case Transport::Tcp:
      return "tcp://127.0.0.1:0";
  }
  return {};
}

inline constexpr uint64_t kRequestLimit = 4'194'304;
inline constexpr size_t kChunkLength = 4'194'248;

// The requests that carry one argument list, batched and chunked as the client does.
inline std::vector<protocols::genop::GenopRequest> batch(
    uint32_t session, std::vector<protocols::genop::GenopArg> args, bool is_read) {
  using protocols::genop::GenopRequest;
  std::vector<GenopRequest> out;
  GenopRequest pending;
  pending.session_id = session;
  auto list = [is_read](GenopRequest & r) -> auto& { return is_read ? r.read_args : r.write_args; };
  for (auto& arg : args) {
    if (pending.compute_size() + arg.compute_size() < kRequestLimit) {
      list(pending).push_back(std::move(arg));
      continue;
    }
    out.push_back(std::move(pending));  // even when empty
    const size_t total = arg.buf.size();
    const auto parts = static_cast<uint32_t>((total + kChunkLength - 1) / kChunkLength);
    for (uint32_t i = 0; i < parts; ++i) {
      GenopRequest chunk;
      chunk.session_id = session;
      auto& piece = list(chunk).emplace_back();
      piece.size = static_cast<uint32_t>(total);
      const size_t from = i * kChunkLength;
      const size_t len = std::min(kChunkLength, total - from);
      piece.buf.assign(arg.buf.begin() + from, arg.buf.begin() + from + len);
      piece.parts = parts;
      piece.part_no = i + 1;
      out.push_back(std::move(chunk));
    }
    pending = GenopRequest{};
    pending.session_id = session;
  }
  if (!list(pending).empty()) out.push_back(std::move(pending));
  return out;
}

// One GenopStream call: every request of the read list, then of the write list, then the reply.
inline util::Result<protocols::genop::GenopResponse, ttrpc::RpcError> genop_stream(
    const protocols::asynchronous::agent_ttrpc::OmbrelAgentClient& client, uint32_t session,
    std::vector<protocols::genop::GenopArg> read, std::vector<protocols::genop::GenopArg> write,
    size_t* requests_sent = nullptr) {
  auto sender = client.genop_stream(ttrpc::CallContext{}).run();
  if (!sender) return util::Err{std::move(sender).error()};
  auto requests = batch(session, std::move(read), true);
  auto writes = batch(session, std::move(write), false);
  requests.insert(requests.end(), std::make_move_iterator(writes.begin()),
                  std::make_move_iterator(writes.end()));
  if (requests_sent != nullptr) *requests_sent = requests.size();
  for (const auto& req : requests) {
    if (auto st = sender->send(req).run(); !st) return util::Err{std::move(st).error()};
  }
  return sender->close_and_recv().run();
}

}  // namespace testing_agent::test
