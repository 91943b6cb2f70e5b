// The ttrpc connection against the fake agent, each case beside a raw socket doing the same
// byte traffic with the same peer: a unary round trip against a blocking write and read of the
// same frames, and a 64 MiB GenopStream in 4 MiB requests against a plain write of the same
// frames. The ratios come out at the end of the run.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_agent.h"
#include "pb/message.h"
#include "protocols/asynchronous/agent_ttrpc.h"
#include "ratio_reporter.h"
#include "ttrpc/client.h"

namespace {

using fake_agent::Bytes;
using fake_agent::FakeAgent;
namespace agent_ttrpc = protocols::asynchronous::agent_ttrpc;

constexpr size_t kStreamTotal = 64u << 20;
constexpr size_t kRequestSize = 4u << 20;

// A blocking Unix socket to the agent, for the raw baselines.
int raw_connect(const FakeAgent& agent) {
  std::string path = agent.address().substr(std::strlen("unix://"));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0) std::abort();
  return fd;
}

void write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put <= 0) std::abort();
    p += put;
    n -= static_cast<size_t>(put);
  }
}

void read_all(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got <= 0) std::abort();
    p += got;
    n -= static_cast<size_t>(got);
  }
}

ttrpc::Request small_request(size_t payload) {
  ttrpc::Request req;
  req.service = "ombrel.OmbrelAgent";
  req.method = "CreateSession";
  req.payload.assign(payload, 0x5A);
  return req;
}

FakeAgent::Options quiet() { return {FakeAgent::Transport::UnixPath, false}; }

void unary_round_trip(benchmark::State& state) {
  FakeAgent agent(fake_agent::echo(), quiet());
  auto client = ttrpc::TtrpcClient::connect(agent.address());
  if (!client) std::abort();
  const auto payload = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    auto res = client->request(small_request(payload));
    if (!res) state.SkipWithError(res.error().debug_text().c_str());
    benchmark::DoNotOptimize(res);
  }
}

void raw_ping_pong(benchmark::State& state) {
  FakeAgent agent(fake_agent::echo(), quiet());
  const auto payload = static_cast<size_t>(state.range(0));
  // The very bytes the client puts on the wire, and the size of the agent's answer.
  auto envelope = *pb::encode(small_request(payload));
  Bytes frame = fake_agent::encode_frame(1, 1, 0, envelope);
  const size_t answer = 10 + fake_agent::ok_response(small_request(payload).payload).size();
  std::vector<uint8_t> in(answer);
  int fd = raw_connect(agent);
  for (auto _ : state) {
    write_all(fd, frame.data(), frame.size());
    read_all(fd, in.data(), in.size());
  }
  ::close(fd);
}

// Reads a stream's frames into one reused buffer and answers at its close.
FakeAgent::Handler stream_sink() {
  return [](fake_agent::Conn& conn) {
    fake_agent::Frame f;
    while (conn.read_frame(f)) {
      if (f.type == 3 && (f.flags & 1) != 0) {
        conn.send_response(f.stream_id, fake_agent::ok_response({}));
      }
    }
  };
}

std::vector<protocols::genop::GenopRequest> stream_requests() {
  std::vector<protocols::genop::GenopRequest> reqs(kStreamTotal / kRequestSize);
  for (auto& req : reqs) {
    protocols::genop::GenopArg arg;
    arg.argtype = 1;
    arg.buf.assign(kRequestSize - 64, 0xA5);  // the request stays just below 4 MiB
    arg.size = static_cast<uint32_t>(arg.buf.size());
    req.read_args.push_back(std::move(arg));
  }
  return reqs;
}

void genop_stream(benchmark::State& state) {
  FakeAgent agent(stream_sink(), quiet());
  auto conn = ttrpc::TtrpcClient::connect(agent.address());
  if (!conn) std::abort();
  agent_ttrpc::OmbrelAgentClient client(std::move(conn).value());
  const auto reqs = stream_requests();
  for (auto _ : state) {
    auto sender = client.genop_stream(ttrpc::CallContext{}).run();
    if (!sender) state.SkipWithError(sender.error().debug_text().c_str());
    for (const auto& req : reqs) {
      if (auto st = sender->send(req).run(); !st) state.SkipWithError("send failed");
    }
    auto res = sender->close_and_recv().run();
    if (!res) state.SkipWithError(res.error().debug_text().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamTotal));
}

void raw_stream_write(benchmark::State& state) {
  FakeAgent agent(stream_sink(), quiet());
  // The same frames, encoded before the clock starts: only the writing is timed.
  const auto reqs = stream_requests();
  Bytes wire;
  auto open_env = *pb::encode(ttrpc::make_request("ombrel.OmbrelAgent", "GenopStream", {}));
  auto open = fake_agent::encode_frame(1, 1, 6, open_env);
  wire.insert(wire.end(), open.begin(), open.end());
  for (const auto& req : reqs) {
    auto body = *pb::encode(req);
    auto f = fake_agent::encode_frame(1, 3, 0, body);
    wire.insert(wire.end(), f.begin(), f.end());
  }
  auto close = fake_agent::encode_frame(1, 3, 5, {});
  wire.insert(wire.end(), close.begin(), close.end());
  std::vector<uint8_t> answer(10 + fake_agent::ok_response({}).size());
  int fd = raw_connect(agent);
  for (auto _ : state) {
    write_all(fd, wire.data(), wire.size());
    read_all(fd, answer.data(), answer.size());
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamTotal));
}

BENCHMARK(unary_round_trip)->Arg(0)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(raw_ping_pong)->Arg(0)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(genop_stream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(raw_stream_write)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter(
      {{"unary_round_trip", "raw_ping_pong"}, {"genop_stream", "raw_stream_write"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
