/*
 * Calls the server handlers straight from the registration map, with no socket in between, and
 * checks what reaches the agent and what comes back. The fixture builds the map around a recording
 * agent; a test picks a handler by service and method name, hands it a context and a request, and
 * runs the pending result it gets. The agent's list of recorded calls then shows whether an
 * operation ran and with which input. Building a call context from a request is tested apart from
 * the fixture.
 */
#include "protocols/asynchronous/agent_ttrpc_server.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cerrno>
#include <thread>

#include "agent_ttrpc_server_test_support.h"

namespace protocols::asynchronous::agent_ttrpc {
namespace {

using namespace testing_support;  // NOLINT: test helpers

// The names in kUnaryMethods are distinct, so equal sizes plus a hit for each name prove that the
// map holds exactly these methods.
TEST_F(ServerHandlerTest, RegistrationMapHasOneServiceWithSeventeenMethodsAndOneStream) {
  ASSERT_EQ(map_.size(), 1u);
  const auto& handlers = map_.at("ombrel.OmbrelAgent");
  EXPECT_EQ(handlers.methods.size(), std::size(kUnaryMethods));
  for (const char* name : kUnaryMethods) EXPECT_TRUE(handlers.methods.contains(name)) << name;
  ASSERT_EQ(handlers.streams.size(), 1u);
  EXPECT_TRUE(handlers.streams.contains("GenopStream"));

  // Keys match exactly: letter case counts, a unary name is not found among the streams or the
  // reverse, and neither a path nor a bare service name is accepted.
  EXPECT_FALSE(handlers.methods.contains("GenopStream"));
  EXPECT_FALSE(handlers.streams.contains("Genop"));
  EXPECT_FALSE(handlers.methods.contains("createsession"));
  EXPECT_FALSE(handlers.methods.contains("/ombrel.OmbrelAgent/CreateSession"));
  EXPECT_FALSE(map_.contains("ombrel.ombrelagent"));
  EXPECT_FALSE(map_.contains("OmbrelAgent"));
}

// RecordingAgent logs a fixed name per operation, so two registrations swapped by mistake would
// show up as a wrong last call.
TEST_F(ServerHandlerTest, EachMethodKeyReachesItsOwnOperation) {
  for (const char* name : kUnaryMethods) {
    auto resp = call(name);
    ASSERT_TRUE(resp) << name << ": " << resp.error().debug_text();
    auto calls = agent_->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, name);
  }
  EXPECT_EQ(agent_->calls().size(), std::size(kUnaryMethods));
}

TEST_F(ServerHandlerTest, HandlerDoesNothingUntilRunAndNothingWhenDropped) {
  auto& handler = *map_.at("ombrel.OmbrelAgent").methods.at("CreateSession");
  {
    // This pending result is destroyed at the closing brace without being run. The second one
    // below is run, and the single recorded call comes from it.
    auto pending = handler.handler(ServerCallContext{}, request_with({}));
    EXPECT_TRUE(agent_->calls().empty());
  }
  EXPECT_TRUE(agent_->calls().empty());
  auto pending = handler.handler(ServerCallContext{}, request_with({}));
  EXPECT_TRUE(agent_->calls().empty());
  EXPECT_TRUE(std::move(pending).run());
  EXPECT_EQ(agent_->calls().size(), 1u);
}

TEST_F(ServerHandlerTest, EmptyPayloadGivesAllDefaultRequest) {
  auto resp = call("CreateSession");
  ASSERT_TRUE(resp);
  ASSERT_EQ(agent_->calls().size(), 1u);
  EXPECT_TRUE(agent_->calls()[0].request.empty());  // flags 0: nothing on the wire
  auto reply = pb::decode<session::CreateSessionResponse>(resp->payload);
  ASSERT_TRUE(reply);
  // Flags were 0 and the agent answers flags + 1.
  EXPECT_EQ(reply->session_id, 1u);
}

TEST_F(ServerHandlerTest, UndecodablePayloadFailsWithDecoderTextAndSkipsOperation) {
  // In protobuf 0x08 announces field 1 as a varint. The value is missing, so decoding has to fail.
  const pb::Bytes bad = {0x08};
  auto expected = pb::decode<session::CreateSessionRequest>(bad);
  ASSERT_FALSE(expected);
  for (const char* name : {"CreateSession", "GetTimers", "Genop"}) {
    auto resp = call(name, bad);
    ASSERT_FALSE(resp) << name;
    // A bad request comes back as an error of the call itself, whereas a failed operation gives a
    // response with a status.
    EXPECT_EQ(resp.error(), RpcError::other_failure(expected.error().text())) << name;
  }
  EXPECT_TRUE(agent_->calls().empty());
}

TEST_F(ServerHandlerTest, ReplyIsEncodedUnderStatusOk) {
  session::CreateSessionRequest req;
  req.flags = 7;
  auto resp = call("CreateSession", pb::encode(req).value());
  ASSERT_TRUE(resp);
  ASSERT_TRUE(resp->status.has_value());
  EXPECT_EQ(*resp->status, ttrpc::Status{});
  session::CreateSessionResponse expected;
  // Flags 7 must have reached the agent for it to answer 7 + 1 = 8.
  expected.session_id = 8;
  EXPECT_EQ(resp->payload, pb::encode(expected).value());
  EXPECT_EQ(agent_->calls()[0].request, pb::encode(req).value());
}

// UpdateSession answers with OmbrelEmpty, which encodes to zero bytes; the status must be present
// all the same.
TEST_F(ServerHandlerTest, AllDefaultReplyGivesStatusOkAndEmptyPayload) {
  auto resp = call("UpdateSession");
  ASSERT_TRUE(resp);
  ASSERT_TRUE(resp->status.has_value());
  EXPECT_EQ(resp->status->code, 0);
  EXPECT_TRUE(resp->payload.empty());
}

// An operation's error still yields a successful handler result. A status reply passes through
// unchanged, with its details; the other kinds turn into code UNKNOWN with the error's debug text
// as the message.
TEST_F(ServerHandlerTest, OperationFailuresBecomeResponses) {
  // Code 0 inside an error is passed on as it is, so this case expects an OK status with an empty
  // payload.
  ttrpc::Status ok_status;
  ttrpc::Status with_unknown = status_with_details();
  with_unknown.mut_special_fields().mut_unknown_fields().add_varint(9, 42);
  struct Case {
    RpcError error;
    ttrpc::Status status;
  };
  auto unknown = [](std::string message) {
    ttrpc::Status s;
    s.code = pb::enum_value(ttrpc::Code::UNKNOWN);
    s.message = std::move(message);
    return s;
  };
  const Case cases[] = {
      {RpcError::status_reply(status_with_details()), status_with_details()},
      {RpcError::status_reply(with_unknown), with_unknown},
      {RpcError::status_reply(ok_status), ok_status},
      {RpcError::other_failure("boom"), unknown("OtherFailure(\"boom\")")},
      {RpcError::socket_failure("gone"), unknown("SocketFailure(\"gone\")")},
      {RpcError::os_error(ECONNREFUSED), unknown("OsError(ECONNREFUSED)")},
      {RpcError::end_of_stream(), unknown("EndOfStream")},
      {RpcError::receive_side_closed(), unknown("ReceiveSideClosed")},
  };
  for (const auto& c : cases) {
    agent_->fail_with(c.error);
    // Three methods with different reply types, so the mapping is not checked for one
    // instantiation alone.
    for (const char* name : {"CreateSession", "TensorflowModelRun", "GetTimers"}) {
      auto resp = call(name);
      ASSERT_TRUE(resp) << c.error.debug_text();
      ASSERT_TRUE(resp->status.has_value());
      EXPECT_EQ(*resp->status, c.status) << name << " " << c.error.debug_text();
      // Compared separately, so the check does not depend on Status equality covering unknown
      // fields.
      EXPECT_EQ(resp->status->special_fields().unknown_fields(),
                c.status.special_fields().unknown_fields());
      EXPECT_TRUE(resp->payload.empty());
    }
  }
}

TEST(ServerCallContextTest, MetadataKeepsArrivalOrderPerKey) {
  ttrpc::Request req;
  req.timeout_nano = 1500;
  for (auto [k, v] : {std::pair{"a", "1"}, {"b", "2"}, {"a", "3"}, {"a", "1"}}) {
    ttrpc::KeyValue kv;
    kv.key = k;
    kv.value = v;
    req.metadata.push_back(std::move(kv));
  }
  auto header = ttrpc::MessageHeader::make(5, ttrpc::kMessageTypeRequest, 40);
  auto ctx = ServerCallContext::from_request(17, header, req);
  EXPECT_EQ(ctx.fd, 17);
  EXPECT_EQ(ctx.header, header);
  EXPECT_EQ(ctx.timeout_nano, 1500);
  // Values gather under their key in order of arrival, repeats included: a=1, b=2, a=3, a=1 gives
  // a the list 1, 3, 1.
  ttrpc::Metadata expected = {{"a", {"1", "3", "1"}}, {"b", {"2"}}};
  EXPECT_EQ(ctx.metadata, expected);
  EXPECT_TRUE(ServerCallContext::from_request(0, header, ttrpc::Request{}).metadata.empty());
}

TEST_F(ServerHandlerTest, OperationSeesTheContextItWasGiven) {
  ServerCallContext ctx;
  ctx.fd = 9;
  ctx.timeout_nano = 77;
  ctx.metadata["k"] = {"v"};
  auto& handler = *map_.at("ombrel.OmbrelAgent").methods.at("GetTimers");
  ASSERT_TRUE(handler.handler(ctx, request_with({})).run());
  // Taken as a copy, because calls() returns a temporary vector.
  auto seen = agent_->calls().at(0).ctx;
  EXPECT_EQ(seen.fd, 9);
  EXPECT_EQ(seen.timeout_nano, 77);
  EXPECT_EQ(seen.metadata, ctx.metadata);
}

TEST_F(ServerHandlerTest, ImplementationLivesAsLongAsTheHandlers) {
  // The weak pointer watches the agent without keeping it alive, so it expires as soon as the last
  // handler lets go.
  std::weak_ptr<RecordingAgent> weak = agent_;
  agent_.reset();
  EXPECT_FALSE(weak.expired());
  auto stream = map_.at("ombrel.OmbrelAgent").streams.at("GenopStream");
  map_.clear();
  EXPECT_FALSE(weak.expired());  // the stream record still holds it
  stream.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(ServerHandlerTest, TwoCallsOfOneMethodRunAtOnce) {
  std::barrier<> both(2);
  // Has to be set before the threads start, as the agent reads the barrier pointer without a lock.
  // If the handlers ran one after the other, the first call would wait here forever and the test
  // would hang instead of failing.
  agent_->meet(&both);
  // Both slots start as errors, so a call that stored nothing would fail the check. Each thread
  // writes its own slot, and the joins come before the reads.
  UnaryResult results[2] = {util::Err{RpcError::end_of_stream()},
                            util::Err{RpcError::end_of_stream()}};
  std::thread threads[2];
  for (uint32_t i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      session::CreateSessionRequest req;
      // Flags 10 and 20 lead to session ids 11 and 21, which would expose replies that got mixed
      // up.
      req.flags = 10 * (i + 1);
      results[i] = call("CreateSession", pb::encode(req).value());
    });
  }
  for (auto& t : threads) t.join();
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(results[i]);
    EXPECT_EQ(pb::decode<session::CreateSessionResponse>(results[i]->payload)->session_id,
              10 * (i + 1) + 1);
  }
  EXPECT_EQ(agent_->calls().size(), 2u);
}

}  // namespace
}  // namespace protocols::asynchronous::agent_ttrpc
