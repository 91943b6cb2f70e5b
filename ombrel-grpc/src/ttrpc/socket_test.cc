/*
 * Tests connecting by address, from refused texts to a working exchange. Malformed addresses and
 * failing connects go through the public client, so they pin the error that a caller sees,
 * including its exact text or number. The transports are then tried against a fake agent that
 * echoes the payload. The vsock and unix parsers are also called directly, to inspect the socket
 * address they build without needing a peer.
 */
#include "socket.h"

#include <gtest/gtest.h>
#include <linux/vm_sockets.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fake_agent.h"
#include "ttrpc/client.h"

namespace ttrpc {
namespace {

using Kind = RpcError::Kind;

TEST(Connect, RefusesMalformedAddressesWithTheirTexts) {
  // Five bytes of "/tmp/" plus 103 make 108, which fills sun_path and leaves no room for the
  // closing NUL.
  const std::string long_path = "/tmp/" + std::string(103, 'p');  // 108 bytes
  // An abstract name of 108 bytes is too long as well, because its leading NUL takes one byte.
  const std::string long_name = std::string(108, 'n');
  struct Case {
    std::string address;
    Kind kind;
    std::string text;
  };
  // The rows sit on the edges of the parsers: 4294967296 is one over the largest 32-bit port,
  // 65536 one over the largest TCP port, and 256 one over the largest octet. A plus sign is
  // refused for a tcp port, although vsock accepts one. In the row ending in a lone C2 byte, that
  // byte has no successor to pair with and must come out unchanged.
  const Case cases[] = {
      // Lower-case schemes only; the address is shown in double quotes, escaped.
      {"VSOCK://2:2048", Kind::OtherFailure, R"(Scheme "VSOCK://2:2048" is not supported)"},
      {"Unix:///tmp/a", Kind::OtherFailure, R"(Scheme "Unix:///tmp/a" is not supported)"},
      {"TCP://127.0.0.1:1", Kind::OtherFailure, R"(Scheme "TCP://127.0.0.1:1" is not supported)"},
      {"", Kind::OtherFailure, R"(Scheme "" is not supported)"},
      {"vsock:/2:2048", Kind::OtherFailure, R"(Scheme "vsock:/2:2048" is not supported)"},
      {"http://1.2.3.4:80", Kind::OtherFailure, R"(Scheme "http://1.2.3.4:80" is not supported)"},
      {"a\"b\\c\n", Kind::OtherFailure, R"(Scheme "a\"b\\c\n" is not supported)"},
      // C1 controls (U+0080 to U+009F) are escaped; other non-ASCII text is shown as it is.
      {"x\xC2\x85"
       "y\xC2\x9F",
       Kind::OtherFailure, R"(Scheme "x\u{85}y\u{9f}" is not supported)"},
      {"\xC2\xA0\xC3\xA9\xC2", Kind::OtherFailure,
       "Scheme \"\xC2\xA0\xC3\xA9\xC2\" is not supported"},
      // vsock: exactly one colon and an unsigned 32-bit decimal port.
      {"vsock://2", Kind::OtherFailure, "sockaddr vsock://2 is not right for vsock"},
      {"vsock://", Kind::OtherFailure, "sockaddr vsock:// is not right for vsock"},
      {"vsock://2:3:4", Kind::OtherFailure, "sockaddr vsock://2:3:4 is not right for vsock"},
      {"vsock://2:", Kind::OtherFailure, "sockaddr vsock://2: is not right for vsock"},
      {"vsock://2:abc", Kind::OtherFailure, "sockaddr vsock://2:abc is not right for vsock"},
      {"vsock://2:4294967296", Kind::OtherFailure,
       "sockaddr vsock://2:4294967296 is not right for vsock"},
      {"vsock://2:99999999999999999999", Kind::OtherFailure,
       "sockaddr vsock://2:99999999999999999999 is not right for vsock"},
      {"vsock://2:-1", Kind::OtherFailure, "sockaddr vsock://2:-1 is not right for vsock"},
      {"vsock://2:+", Kind::OtherFailure, "sockaddr vsock://2:+ is not right for vsock"},
      {"vsock://2:++1", Kind::OtherFailure, "sockaddr vsock://2:++1 is not right for vsock"},
      {"vsock://2: 1", Kind::OtherFailure, "sockaddr vsock://2: 1 is not right for vsock"},
      // unix: a path or an abstract name of 108 bytes or more.
      {"unix://" + long_path, Kind::OtherFailure, "File name too long"},
      {"unix://@" + long_name, Kind::OtherFailure, "File name too long"},
      // tcp: dotted IPv4 and a port, nothing else.
      {"tcp://localhost:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1.2.3:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1.2.3.4.5:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1.2.3.4", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1.2.3.4:", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1.2.3.4:65536", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1.2.3.4:+80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://256.1.1.1:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://01.2.3.4:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://1..3.4:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://[::1]:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
      {"tcp://:80", Kind::OtherFailure, "invalid IPv4 socket address syntax"},
  };
  for (const auto& c : cases) {
    auto client = TtrpcClient::connect(c.address);
    // Stops the test at the first address that is accepted, since there would be no error to
    // inspect; the address is printed to identify the row.
    ASSERT_FALSE(client.ok()) << c.address;
    EXPECT_EQ(client.error().kind(), c.kind) << c.address;
    EXPECT_EQ(client.error().text(), c.text) << c.address;
  }
}

// Covers addresses that parse well but can't be connected. The error must carry the OS number, not
// a text.
TEST(Connect, FailingConnectIsOsErrorWithTheErrorNumber) {
  // A port that was just free on loopback refuses.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which makes the kernel pick a free one.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
  socklen_t len = sizeof in;
  // Reads back the port the kernel chose. The probe never listens and is closed next, so a connect
  // to that port finds nobody.
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&in), &len), 0);
  ::close(probe);
  // The port is stored in network byte order and must be converted before it is printed into the
  // address.
  const std::string free_port = std::to_string(ntohs(in.sin_port));

  struct Case {
    std::string address;
    int error_number;
  };
  // The second path has 5 + 102 = 107 bytes, so it gets through the length check and fails in
  // connect with ENOENT. The process id makes the abstract name unlikely to be in use. A missing
  // path gives ENOENT, while an abstract name has no file behind it and gives ECONNREFUSED.
  const Case cases[] = {
      {"unix:///nonexistent-dir/agent.sock", ENOENT},
      // 107 bytes is the longest path that is not refused before connecting.
      {"unix:///tmp/" + std::string(102, 'q'), ENOENT},
      {"unix://@no-such-abstract-name-" + std::to_string(::getpid()), ECONNREFUSED},
      {"tcp://127.0.0.1:" + free_port, ECONNREFUSED},
  };
  for (const auto& c : cases) {
    auto client = TtrpcClient::connect(c.address);
    ASSERT_FALSE(client.ok()) << c.address;
    // Compares the whole error, so both the kind and the number must match.
    EXPECT_EQ(client.error(), RpcError::os_error(c.error_number))
        << c.address << ": " << client.error().debug_text();
  }
}

TEST(Connect, WellFormedVsockAddressGetsPastParsing) {
  // Whether this machine has vsock or a host listening decides the rest; never OtherFailure.
  auto client = TtrpcClient::connect("vsock://2:2048");
  // Success and an OS-level failure are both accepted. OtherFailure would mean that the address
  // was refused as malformed.
  if (!client.ok()) {
    EXPECT_NE(client.error().kind(), Kind::OtherFailure) << client.error().debug_text();
  }
}

TEST(Connect, ReachesAnAgentOnEveryTransport) {
  using T = fake_agent::FakeAgent::Transport;
  // Each round starts a new agent on one transport and connects to the address it reports, so the
  // same request runs over a path, an abstract name and TCP.
  for (T transport : {T::UnixPath, T::UnixAbstract, T::Tcp}) {
    fake_agent::FakeAgent agent(fake_agent::echo(), {transport});
    auto client = TtrpcClient::connect(agent.address());
    ASSERT_TRUE(client.ok()) << agent.address() << ": " << client.error().debug_text();
    Request req;
    req.service = "s";
    req.method = "m";
    req.payload = {7, 8, 9};
    auto res = client->request(req);
    ASSERT_TRUE(res.ok()) << agent.address() << ": " << res.error().debug_text();
    // The payload must return unchanged, which shows that frames travel in both directions and not
    // just that connect succeeded.
    EXPECT_EQ(res->payload, (pb::Bytes{7, 8, 9}));
  }
}

// Whatever stands before the colon, be it empty, "3" or no number at all, the resulting context
// identifier must be 2.
TEST(VsockAddress, ContextIdentifierIsNeverReadAndPortMayHavePlus) {
  struct Case {
    const char* rest;
    uint32_t port;
  };
  // Port edges: 0 and 4294967295 are both accepted, "+2048" drops its sign and "0002" reads as 2.
  const Case cases[] = {
      {"2:2048", 2048},   {":2048", 2048},   {"3:1", 1},
      {"not-a-cid:7", 7}, {"2:+2048", 2048}, {"2:4294967295", 4294967295u},
      {"2:0002", 2},      {"2:0", 0},
  };
  for (const auto& c : cases) {
    // The first argument only feeds the error text; the second is what gets parsed.
    auto ep = internal::parse_vsock(std::string("vsock://") + c.rest, c.rest);
    ASSERT_TRUE(ep.ok()) << c.rest;
    const auto* vm = reinterpret_cast<const sockaddr_vm*>(&ep->addr);
    EXPECT_EQ(vm->svm_family, AF_VSOCK);
    EXPECT_EQ(vm->svm_cid, 2u) << c.rest;
    EXPECT_EQ(vm->svm_port, c.port) << c.rest;
    EXPECT_EQ(ep->len, sizeof(sockaddr_vm));
  }
}

TEST(UnixAddress, AtSignNamesAnAbstractSocketOfExactLength) {
  auto ep = internal::parse_unix("@agent");
  ASSERT_TRUE(ep.ok());
  const auto* un = reinterpret_cast<const sockaddr_un*>(&ep->addr);
  EXPECT_EQ(un->sun_path[0], '\0');
  EXPECT_EQ(std::memcmp(un->sun_path + 1, "agent", 5), 0);
  // The 6 is the leading NUL plus the five letters of "agent", with no closing NUL counted.
  EXPECT_EQ(ep->len, offsetof(sockaddr_un, sun_path) + 6);

  // An "@" that isn't the first character is an ordinary part of a path.
  auto path = internal::parse_unix("relative@name");
  ASSERT_TRUE(path.ok());
  const auto* pun = reinterpret_cast<const sockaddr_un*>(&path->addr);
  // The string comparison also relies on the closing NUL that a path, unlike an abstract name, is
  // given.
  EXPECT_STREQ(pun->sun_path, "relative@name");
}

}  // namespace
}  // namespace ttrpc
