#include "protocols/sync/agent_ttrpc.h"

#include <gtest/gtest.h>

#include "fake_agent.h"

namespace protocols::sync::agent_ttrpc {
namespace {

using fake_agent::Conn;
using fake_agent::FakeAgent;
using ttrpc::CallContext;
using Kind = ttrpc::RpcError::Kind;

TEST(SyncAgentClient, MapsRepliesLikeTheAsynchronousClient) {
  struct Case {
    const char* name;
    fake_agent::Bytes response;
    bool ok;
    Kind kind;
  };
  const Case cases[] = {
      {"OK", fake_agent::ok_response(fake_agent::Bytes{0x08, 0x09}), true, Kind::OtherFailure},
      {"status", fake_agent::status_response(5, "missing"), false, Kind::StatusReply},
      {"undecodable", fake_agent::ok_response(fake_agent::Bytes{0x08}), false, Kind::OtherFailure},
  };
  for (const auto& c : cases) {
    FakeAgent agent([&](Conn& conn) {
      while (auto f = conn.read_frame()) conn.send_response(f->stream_id, c.response);
    });
    auto conn = ttrpc::TtrpcClient::connect(agent.address());
    ASSERT_TRUE(conn.ok());
    OmbrelAgentClient client(std::move(conn).value());
    session::CreateSessionRequest req;
    auto res = client.create_session(CallContext{}, req);
    ASSERT_EQ(res.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(res->session_id, 9u);
      continue;
    }
    EXPECT_EQ(res.error().kind(), c.kind) << c.name;
    if (c.kind == Kind::OtherFailure) {
      EXPECT_TRUE(res.error().text().starts_with("Unpack get error ")) << res.error().text();
    } else {
      EXPECT_EQ(res.error().status().code, 5);
    }
    auto sent = fake_agent::parse_request(agent.frames().at(0).payload);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "CreateSession");
  }
}

TEST(SyncAgentClient, EmptyReplyIsTheSyncSchemasEmptyMessage) {
  FakeAgent agent([](Conn& conn) {
    while (auto f = conn.read_frame())
      conn.send_response(f->stream_id, fake_agent::ok_response({}));
  });
  auto conn = ttrpc::TtrpcClient::connect(agent.address());
  ASSERT_TRUE(conn.ok());
  OmbrelAgentClient client(std::move(conn).value());
  session::UpdateSessionRequest req;
  util::Result<agent::OmbrelEmpty, ttrpc::RpcError> res = client.update_session(CallContext{}, req);
  ASSERT_TRUE(res.ok());
  genop::GenopRequest g;
  ASSERT_TRUE(client.genop(CallContext{}, g).ok());
  EXPECT_EQ(fake_agent::parse_request(agent.frames().at(1).payload)->method, "Genop");
}

}  // namespace
}  // namespace protocols::sync::agent_ttrpc
