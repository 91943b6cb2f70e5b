// The server on raw frames: dispatch, streams, limits, connections and its own failures.
#include "testing_agent/server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "agent_test_client.h"
#include "genop_test_support.h"
#include "pb/message.h"
#include "ttrpc/frame.h"

namespace testing_agent {
namespace {

using namespace std::chrono_literals;
using protocols::asynchronous::agent_ttrpc::OmbrelAgentClient;
using ttrpc::MessageHeader;

// A blocking client socket that speaks frames byte by byte, so tests can send what the real
// client never would.
class RawConn {
 public:
  explicit RawConn(const std::string& address) {
    const std::string name = address.substr(std::string("unix://@").size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sun{};
    sun.sun_family = AF_UNIX;
    std::memcpy(sun.sun_path + 1, name.data(), name.size());
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sun), len) == 0;
  }
  ~RawConn() { ::close(fd_); }

  bool connected() const { return connected_; }

  bool write_all(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  bool send_frame(uint32_t id, uint8_t type, uint8_t flags, const pb::Bytes& payload,
                  std::optional<uint32_t> length = std::nullopt) {
    MessageHeader h{length.value_or(static_cast<uint32_t>(payload.size())), id, type, flags};
    auto header = h.encode();
    return write_all(header.data(), header.size()) && write_all(payload.data(), payload.size());
  }
  bool send_request(uint32_t id, const std::string& method, const pb::Bytes& payload,
                    uint8_t flags = 0) {
    ttrpc::Request req;
    req.service = "ombrel.OmbrelAgent";
    req.method = method;
    req.payload = payload;
    return send_frame(id, ttrpc::kMessageTypeRequest, flags, pb::encode(req).value());
  }

  // The next frame, or nullopt after `timeout` or at the end of the connection.
  std::optional<ttrpc::Frame> read_frame(std::chrono::milliseconds timeout = 10s) {
    std::array<uint8_t, ttrpc::kMessageHeaderLength> header;
    if (!read_exact(header.data(), header.size(), timeout)) return std::nullopt;
    ttrpc::Frame f{MessageHeader::decode(header), {}};
    f.payload.resize(f.header.length);
    if (!read_exact(f.payload.data(), f.payload.size(), timeout)) return std::nullopt;
    return f;
  }
  // The next frame as a Response.
  std::optional<ttrpc::Response> read_response(uint32_t expected_id) {
    auto f = read_frame();
    if (!f || f->header.type_ != ttrpc::kMessageTypeResponse ||
        f->header.stream_id != expected_id) {
      return std::nullopt;
    }
    auto resp = pb::decode<ttrpc::Response>(f->payload);
    if (!resp) return std::nullopt;
    return std::move(resp).value();
  }

 private:
  bool read_exact(uint8_t* p, size_t n, std::chrono::milliseconds timeout) {
    while (n > 0) {
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(timeout.count())) != 1) return false;
      ssize_t r = ::recv(fd_, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void start(ServerOptions options) {
    agent_.reset();
    auto started = LocalAgent::start(unique_unix_address(), options);
    ASSERT_TRUE(started) << started.error();
    agent_ = std::move(started).value();
  }
  OmbrelAgentClient client() {
    auto conn = ttrpc::TtrpcClient::connect(agent_->address());
    EXPECT_TRUE(conn) << conn.error().debug_text();
    return OmbrelAgentClient(std::move(conn).value());
  }

  std::unique_ptr<LocalAgent> agent_;
};

pb::Bytes session_request() {
  protocols::session::CreateSessionRequest req;
  req.flags = 1;
  return pb::encode(req).value();
}

int32_t code_of(const ttrpc::Response& r) { return r.status ? r.status->code : 0; }

TEST(ServerStartTest, BadAddressesAreRefused) {
  const std::string too_long(120, 'x');
  for (const std::string& address : std::vector<std::string>{
           "vsock://2:1024", "unix://", "unix://@", "unix:///tmp/" + too_long, "tcp://localhost:1",
           "tcp://127.0.0.1", "tcp://127.0.0.1:70000", "tcp://127.0.0.1:", "TCP://127.0.0.1:0"}) {
    TtrpcServer server({});
    auto st = server.start(address);
    EXPECT_FALSE(st) << address;
    EXPECT_TRUE(server.address().empty()) << address;
  }
}

TEST(ServerStartTest, PortZeroReportsTheBoundPortAndUnixPathsAreCleanedUp) {
  TtrpcServer tcp({});
  ASSERT_TRUE(tcp.start("tcp://127.0.0.1:0"));
  EXPECT_TRUE(tcp.address().starts_with("tcp://127.0.0.1:"));
  EXPECT_NE(tcp.address(), "tcp://127.0.0.1:0");
  EXPECT_TRUE(ttrpc::TtrpcClient::connect(tcp.address()));
  EXPECT_FALSE(tcp.start("tcp://127.0.0.1:0"));  // once only

  char tmpl[] = "/tmp/ombrel-server-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string path = dir + "/agent.sock";
  {
    // A socket file left by a server that died.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sun{};
    sun.sun_family = AF_UNIX;
    std::memcpy(sun.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sun), sizeof sun), 0);
    ::close(fd);
  }
  TtrpcServer unix_server({});
  ASSERT_TRUE(unix_server.start("unix://" + path));
  EXPECT_TRUE(ttrpc::TtrpcClient::connect("unix://" + path));
  unix_server.stop();
  struct stat st {};
  EXPECT_NE(::lstat(path.c_str(), &st), 0);
  ::rmdir(dir.c_str());
}

TEST_F(ServerTest, UndecodableEnvelopeIsRefusedAndTheConnectionGoesOn) {
  RawConn raw(agent_->address());
  ASSERT_TRUE(raw.connected());
  ASSERT_TRUE(raw.send_frame(1, ttrpc::kMessageTypeRequest, 0, {0x0A, 0x09}));
  auto resp = raw.read_response(1);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), pb::enum_value(ttrpc::Code::INVALID_ARGUMENT));
  EXPECT_TRUE(resp->status->message.starts_with("Unpack request error "));

  ASSERT_TRUE(raw.send_request(3, "CreateSession", session_request()));
  resp = raw.read_response(3);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), 0);
}

TEST_F(ServerTest, FramesForNoCallAreDropped) {
  RawConn raw(agent_->address());
  ASSERT_TRUE(raw.send_frame(9, ttrpc::kMessageTypeData, 0, {1, 2, 3}));
  ASSERT_TRUE(raw.send_frame(9, ttrpc::kMessageTypeData, ttrpc::kFlagRemoteClosed, {}));
  ASSERT_TRUE(raw.send_frame(11, ttrpc::kMessageTypeResponse, 0, {}));
  ASSERT_TRUE(raw.send_frame(13, 7, 0, {4}));
  ASSERT_TRUE(raw.send_request(15, "CreateSession", session_request()));
  auto resp = raw.read_response(15);  // the first frame back answers the last request
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), 0);
}

TEST_F(ServerTest, OversizeFrameIsDiscardedAndRefused) {
  RawConn raw(agent_->address());
  const uint32_t length = ttrpc::kMessageLengthMax + 1;
  ASSERT_TRUE(raw.send_frame(1, ttrpc::kMessageTypeRequest, 0, {}, length));
  std::vector<uint8_t> zeros(1 << 20);
  for (uint64_t left = length; left > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    ASSERT_TRUE(raw.write_all(zeros.data(), n));
    left -= n;
  }
  auto resp = raw.read_response(1);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), pb::enum_value(ttrpc::Code::INVALID_ARGUMENT));
  EXPECT_EQ(resp->status->message,
            "message length 1073741825 exceed maximum message size of "
            "1073741824");
  ASSERT_TRUE(raw.send_request(3, "CreateSession", session_request()));
  resp = raw.read_response(3);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), 0);
}

// The memory this process, server included, has mapped, in bytes. Payload buffers are not
// zeroed, so an allocation shows here before any of its pages is touched.
uint64_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

TEST_F(ServerTest, AnnouncedLengthsAloneDoNotTakeMemory) {
  const uint64_t before = mapped_bytes();
  ASSERT_GT(before, 0u);
  // Headers that announce nearly the largest frame, and then only a few bytes of it.
  std::vector<std::unique_ptr<RawConn>> conns;
  for (int i = 0; i < 3; ++i) {
    conns.push_back(std::make_unique<RawConn>(agent_->address()));
    ASSERT_TRUE(conns.back()->send_frame(1, ttrpc::kMessageTypeRequest, 0, {0x0A, 0x01},
                                         ttrpc::kMessageLengthMax));
  }
  uint64_t grown = 0;
  for (int i = 0; i < 20 && grown < (uint64_t{512} << 20); ++i) {
    std::this_thread::sleep_for(25ms);
    const uint64_t now = mapped_bytes();
    grown = now > before ? now - before : 0;
  }
  EXPECT_LT(grown, uint64_t{512} << 20);

  // A frame read in several pieces arrives whole: a request with 12 MiB of an unknown field.
  pb::Bytes payload = session_request();
  const uint8_t prefix[] = {0x7A, 0x80, 0x80, 0x80, 0x06};  // field 15, length 12 MiB
  payload.insert(payload.end(), std::begin(prefix), std::end(prefix));
  payload.insert(payload.end(), size_t{12} << 20, uint8_t{0x5A});
  RawConn raw(agent_->address());
  ASSERT_TRUE(raw.send_request(3, "CreateSession", payload));
  auto resp = raw.read_response(3);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), 0);
  auto reply = pb::decode<protocols::session::CreateSessionResponse>(resp->payload);
  ASSERT_TRUE(reply);
  EXPECT_GT(reply->session_id, 0u);
}

pb::Bytes genop_frame(uint32_t session, std::vector<protocols::genop::GenopArg> reads,
                      std::vector<protocols::genop::GenopArg> writes = {}) {
  protocols::genop::GenopRequest req;
  req.session_id = session;
  req.read_args = std::move(reads);
  req.write_args = std::move(writes);
  return pb::encode(req).value();
}

TEST_F(ServerTest, StreamDataFramesReachTheOperationUntilTheClosingFrame) {
  RawConn raw(agent_->address());
  ASSERT_TRUE(raw.send_request(1, "CreateSession", {}));
  ASSERT_TRUE(raw.read_response(1));  // session 1

  const auto opening = ttrpc::kFlagRemoteOpen | ttrpc::kFlagNoData;
  ASSERT_TRUE(raw.send_request(3, "GenopStream", {}, opening));
  ASSERT_TRUE(raw.send_frame(3, ttrpc::kMessageTypeData, 0,
                             genop_frame(1, {test::scalar_arg(kOpArrayCopy)})));
  // A frame without data changes nothing; the last one brings data and closes.
  ASSERT_TRUE(raw.send_frame(3, ttrpc::kMessageTypeData, ttrpc::kFlagNoData, {}));
  ASSERT_TRUE(raw.send_frame(3, ttrpc::kMessageTypeData, ttrpc::kFlagRemoteClosed,
                             genop_frame(1, {test::bytes_arg({5, 6})}, {test::out_arg(2)})));
  auto resp = raw.read_response(3);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), 0);
  auto reply = pb::decode<protocols::genop::GenopResponse>(resp->payload);
  ASSERT_TRUE(reply && reply->has_result());
  EXPECT_EQ(reply->result().write_args.at(0).buf, test::bytes_arg({5, 6}).buf);

  // Opened without remote-open: there is no data to wait for, so it is answered at once.
  ASSERT_TRUE(raw.send_request(5, "GenopStream", {}));
  resp = raw.read_response(5);
  ASSERT_TRUE(resp);
  reply = pb::decode<protocols::genop::GenopResponse>(resp->payload);
  ASSERT_TRUE(reply && reply->has_error());
}

TEST_F(ServerTest, AStreamAnsweredEarlyDropsTheRestOfItsData) {
  RawConn raw(agent_->address());
  const auto opening = ttrpc::kFlagRemoteOpen | ttrpc::kFlagNoData;
  ASSERT_TRUE(raw.send_request(1, "GenopStream", {}, opening));
  auto bad_chunk = test::bytes_arg({1});
  bad_chunk.parts = 2;
  bad_chunk.part_no = 2;
  ASSERT_TRUE(raw.send_frame(1, ttrpc::kMessageTypeData, 0, genop_frame(1, {bad_chunk})));
  auto resp = raw.read_response(1);
  ASSERT_TRUE(resp);
  auto reply = pb::decode<protocols::genop::GenopResponse>(resp->payload);
  ASSERT_TRUE(reply && reply->has_error());
  EXPECT_EQ(reply->error().agent_error(), static_cast<int64_t>(AgentError::BadChunks));
  // Far more frames than the stream's queue holds: none of them may stall the reader.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(raw.send_frame(1, ttrpc::kMessageTypeData, 0, genop_frame(1, {})));
  }
  ASSERT_TRUE(raw.send_frame(1, ttrpc::kMessageTypeData,
                             ttrpc::kFlagRemoteClosed | ttrpc::kFlagNoData, {}));
  ASSERT_TRUE(raw.send_request(3, "CreateSession", {}));
  resp = raw.read_response(3);
  ASSERT_TRUE(resp);
  EXPECT_EQ(code_of(*resp), 0);
}

// A stream handler that sends every message back on the stream, then answers with their count.
class EchoStream final : public protocols::asynchronous::agent_ttrpc::StreamCallHandler {
 public:
  using StreamResult = protocols::asynchronous::agent_ttrpc::StreamResult;
  protocols::asynchronous::agent_ttrpc::Pending<StreamResult> handler(
      protocols::asynchronous::agent_ttrpc::ServerCallContext,
      protocols::asynchronous::agent_ttrpc::ServerStream stream) override {
    return protocols::asynchronous::agent_ttrpc::Pending<StreamResult>(
        [stream = std::move(stream)]() mutable -> StreamResult {
          uint8_t count = 0;
          for (;;) {
            auto msg = stream.receiver->recv();
            if (!msg) break;
            if (!stream.sender->send(std::move(msg).value())) break;
            ++count;
          }
          ttrpc::Response resp;
          resp.status.emplace();
          resp.payload = {count};
          return std::optional<ttrpc::Response>(std::move(resp));
        });
  }
};

TEST(ServerStreamTest, TheSendingHalfPutsDataFramesOnTheCallsStream) {
  protocols::asynchronous::agent_ttrpc::RegistrationMap map;
  map["ombrel.OmbrelAgent"].streams.emplace("Echo", std::make_shared<EchoStream>());
  TtrpcServer server(std::move(map));
  ASSERT_TRUE(server.start(unique_unix_address()));
  RawConn raw(server.address());
  ASSERT_TRUE(raw.send_request(7, "Echo", {}, ttrpc::kFlagRemoteOpen | ttrpc::kFlagNoData));
  for (uint8_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(raw.send_frame(7, ttrpc::kMessageTypeData, 0, {i, i}));
  }
  ASSERT_TRUE(raw.send_frame(7, ttrpc::kMessageTypeData,
                             ttrpc::kFlagRemoteClosed | ttrpc::kFlagNoData, {}));
  for (uint8_t i = 1; i <= 3; ++i) {
    auto f = raw.read_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.type_, ttrpc::kMessageTypeData);
    EXPECT_EQ(f->header.stream_id, 7u);
    EXPECT_EQ(f->header.flags, 0);
    EXPECT_EQ(f->payload, (pb::Bytes{i, i}));
  }
  auto resp = raw.read_response(7);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->payload, pb::Bytes{3});
}

// Handlers whose run throws, as an agent's code does when memory runs out.
class ThrowingUnary final : public protocols::asynchronous::agent_ttrpc::UnaryCallHandler {
 public:
  using UnaryResult = protocols::asynchronous::agent_ttrpc::UnaryResult;
  protocols::asynchronous::agent_ttrpc::Pending<UnaryResult> handler(
      protocols::asynchronous::agent_ttrpc::ServerCallContext, ttrpc::Request) override {
    return protocols::asynchronous::agent_ttrpc::Pending<UnaryResult>(
        []() -> UnaryResult { throw std::bad_alloc(); });
  }
};

class ThrowingStream final : public protocols::asynchronous::agent_ttrpc::StreamCallHandler {
 public:
  using StreamResult = protocols::asynchronous::agent_ttrpc::StreamResult;
  protocols::asynchronous::agent_ttrpc::Pending<StreamResult> handler(
      protocols::asynchronous::agent_ttrpc::ServerCallContext,
      protocols::asynchronous::agent_ttrpc::ServerStream stream) override {
    return protocols::asynchronous::agent_ttrpc::Pending<StreamResult>(
        [stream = std::move(stream)]() mutable -> StreamResult {
          (void)stream.receiver->recv();
          throw std::length_error("vector");
        });
  }
};

TEST(ServerFailureTest, AnExceptionInACallFailsThatCallAlone) {
  protocols::asynchronous::agent_ttrpc::RegistrationMap map;
  map["ombrel.OmbrelAgent"].methods.emplace("Throw", std::make_unique<ThrowingUnary>());
  map["ombrel.OmbrelAgent"].streams.emplace("ThrowStream", std::make_shared<ThrowingStream>());
  map["ombrel.OmbrelAgent"].streams.emplace("Echo", std::make_shared<EchoStream>());
  TtrpcServer server(std::move(map));
  ASSERT_TRUE(server.start(unique_unix_address()));
  RawConn raw(server.address());
  struct Case {
    std::string method;
    bool stream;
    std::string what;
  };
  const Case cases[] = {{"Throw", false, "std::bad_alloc"}, {"ThrowStream", true, "vector"}};
  uint32_t id = 1;
  for (const auto& c : cases) {
    const uint8_t flags = c.stream ? ttrpc::kFlagRemoteOpen | ttrpc::kFlagNoData : 0;
    ASSERT_TRUE(raw.send_request(id, c.method, {}, flags));
    if (c.stream) {
      // More data than the stream's queue holds: the reader must not be left waiting for room.
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(raw.send_frame(id, ttrpc::kMessageTypeData, 0, {1}));
    }
    auto resp = raw.read_response(id);
    ASSERT_TRUE(resp) << c.method;
    EXPECT_EQ(code_of(*resp), pb::enum_value(ttrpc::Code::UNKNOWN)) << c.method;
    EXPECT_EQ(resp->status->message, "the call failed: " + c.what) << c.method;
    id += 2;
  }
  // The connection goes on.
  ASSERT_TRUE(raw.send_request(id, "Echo", {}, ttrpc::kFlagRemoteOpen | ttrpc::kFlagNoData));
  ASSERT_TRUE(raw.send_frame(id, ttrpc::kMessageTypeData,
                             ttrpc::kFlagRemoteClosed | ttrpc::kFlagNoData, {}));
  auto resp = raw.read_response(id);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->payload, pb::Bytes{0});
}

TEST_F(ServerTest, ManyConnectionsAtOnceAndTheirEnd) {
  std::vector<OmbrelAgentClient> clients;
  std::set<uint32_t> ids;
  for (int i = 0; i < 12; ++i) {
    clients.push_back(client());
    auto resp = clients.back().create_session({}, {}).run();
    ASSERT_TRUE(resp);
    ids.insert(resp->session_id);
  }
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_EQ(agent_->server().open_connections(), 12u);
  clients.clear();
  for (int i = 0; i < 500 && agent_->server().open_connections() != 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(agent_->server().open_connections(), 0u);
}

TEST_F(ServerTest, CallsOnOneConnectionRunConcurrently) {
  agent_->faults().inject("CreateSession", Fault::delay_by(400ms));
  auto shared = client();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { ok += shared.create_session({}, {}).run() ? 1 : 0; });
  }
  for (auto& t : threads) t.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ok.load(), 4);
  EXPECT_GE(elapsed, 400ms);
  EXPECT_LT(elapsed, 1400ms);  // one after another would take 1600 ms
}

TEST_F(ServerTest, CallsBeyondTheBoundAreRefusedAtOnce) {
  ServerOptions options;
  options.max_calls = 1;
  start(options);
  agent_->faults().inject("CreateSession", Fault::delay_by(1s), 1);
  auto c = client();
  std::thread slow([&] { EXPECT_TRUE(c.create_session({}, {}).run()); });
  std::this_thread::sleep_for(200ms);
  auto refused = c.create_session({}, {}).run();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status().code, pb::enum_value(ttrpc::Code::RESOURCE_EXHAUSTED));
  slow.join();
  EXPECT_TRUE(c.create_session({}, {}).run());
}

TEST_F(ServerTest, StopEndsCallsThatWouldNeverBeAnswered) {
  agent_->faults().inject("", Fault::never_answer());
  auto c = client();
  std::optional<ttrpc::RpcError> error;
  std::thread waiting([&] {
    auto resp = c.create_session({}, {}).run();
    if (!resp) error = resp.error();
  });
  std::this_thread::sleep_for(100ms);
  agent_->stop();
  waiting.join();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), ttrpc::RpcError::Kind::SocketFailure);
}

}  // namespace
}  // namespace testing_agent
