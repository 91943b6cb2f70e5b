/*
 * Runs the generated-style client methods against a fake agent over a connection and checks both
 * directions: the request frames the agent received and the result the client made of a canned
 * reply. A test starts the agent with a fixed response, connects a client to its address, and runs
 * the pending result that a client method returns. Afterwards it reads the recorded frames back
 * and parses their payloads. Nothing is sent before the run, so the order of runs decides the
 * order of frames.
 */
#include "protocols/asynchronous/agent_ttrpc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_agent.h"

namespace protocols::asynchronous::agent_ttrpc {
namespace {

using fake_agent::Conn;
using fake_agent::FakeAgent;
using ttrpc::CallContext;
using ttrpc::RpcError;
using Kind = RpcError::Kind;

// Answers every request with the same response envelope.
FakeAgent::Handler answer(fake_agent::Bytes response) {
  // The lambda keeps its own copy of the response, as it is used after this function has returned.
  // Replies go out under the stream id of the request they answer, and the loop ends when no
  // further frame can be read.
  return [response](Conn& conn) {
    while (auto f = conn.read_frame()) conn.send_response(f->stream_id, response);
  };
}

OmbrelAgentClient connect_to(const FakeAgent& agent) {
  auto client = ttrpc::TtrpcClient::connect(agent.address());
  // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
  EXPECT_TRUE(client.ok()) << client.error().debug_text();
  return OmbrelAgentClient(std::move(client).value());
}

TEST(AgentClient, CreateSessionSendsOnlyServiceAndMethod) {
  // The reply bytes 0x08 0x05 are field 1 as a varint with value 5, which is the session id
  // expected below.
  FakeAgent agent(answer(fake_agent::ok_response(fake_agent::Bytes{0x08, 0x05})));
  OmbrelAgentClient client = connect_to(agent);
  // All fields keep their defaults, so the message encodes to nothing and the payload is left out
  // of the envelope.
  session::CreateSessionRequest req;
  auto res = client.create_session(CallContext{}, req).run();
  ASSERT_TRUE(res.ok()) << res.error().debug_text();
  EXPECT_EQ(res->session_id, 5u);

  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, 1);
  EXPECT_EQ(frames[0].flags, 0);
  auto sent = fake_agent::parse_request(frames[0].payload);
  ASSERT_TRUE(sent);
  // The parsed envelope lists the fields that were on the wire. A default payload, timeout or
  // metadata sent by mistake would add a number here.
  EXPECT_EQ(sent->fields, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(sent->service, "ombrel.OmbrelAgent");
  EXPECT_EQ(sent->method, "CreateSession");
}

// Runs the unary methods in turn on one connection, then compares the recorded frames with the
// table by position.
TEST(AgentClient, EveryUnaryMethodSendsItsWireNameAndPayload) {
  FakeAgent agent(answer(fake_agent::ok_response({})));
  OmbrelAgentClient c = connect_to(agent);
  const CallContext ctx;
  // Non-default requests, so each payload is on the wire.
  session::CreateSessionRequest create_session;
  // The numbers set from here on differ from request to request, so a payload sent under another
  // method's name would not match its row.
  create_session.flags = 1;
  session::UpdateSessionRequest update_session;
  update_session.session_id = 2;
  session::DestroySessionRequest destroy_session;
  destroy_session.session_id = 3;
  resources::CreateResourceRequest create_resource;
  resources::RegisterResourceRequest register_resource;
  register_resource.session_id = 5;
  resources::UnregisterResourceRequest unregister_resource;
  unregister_resource.session_id = 6;
  resources::DestroyResourceRequest destroy_resource;
  destroy_resource.resource_id = 7;
  image::ImageClassificationRequest image_classification;
  image_classification.session_id = 8;
  tensorflow::TensorflowModelLoadRequest tf_load;
  tf_load.session_id = 9;
  tensorflow::TensorflowModelUnloadRequest tf_unload;
  tf_unload.session_id = 10;
  tensorflow::TensorflowModelRunRequest tf_run;
  tf_run.session_id = 11;
  tensorflow::TensorflowLiteModelLoadRequest tfl_load;
  tfl_load.session_id = 12;
  tensorflow::TensorflowLiteModelUnloadRequest tfl_unload;
  tfl_unload.session_id = 13;
  tensorflow::TensorflowLiteModelRunRequest tfl_run;
  tfl_run.session_id = 14;
  torch::TorchJitloadForwardRequest torch_forward;
  torch_forward.session_id = 15;
  genop::GenopRequest genop_req;
  genop_req.session_id = 16;
  profiling::ProfilingRequest timers;
  timers.session_id = 18;

  // The client methods return different result types, so a row hides its call behind a function
  // that reports success alone. The payload is encoded separately with pb::encode and serves as
  // the expected value.
  struct Case {
    const char* wire;
    std::function<bool()> call;
    pb::Bytes payload;
  };
  // Generic, because the reply type changes from row to row.
  auto ok = [](const auto& r) { return r.ok(); };
  // The lambdas capture the client and the requests by reference, which works because the table
  // lives in the same scope as they do.
  const std::vector<Case> cases = {
      {"CreateSession", [&] { return ok(c.create_session(ctx, create_session).run()); },
       *pb::encode(create_session)},
      {"UpdateSession", [&] { return ok(c.update_session(ctx, update_session).run()); },
       *pb::encode(update_session)},
      {"DestroySession", [&] { return ok(c.destroy_session(ctx, destroy_session).run()); },
       *pb::encode(destroy_session)},
      {"CreateResource", [&] { return ok(c.create_resource(ctx, create_resource).run()); },
       *pb::encode(create_resource)},
      {"RegisterResource", [&] { return ok(c.register_resource(ctx, register_resource).run()); },
       *pb::encode(register_resource)},
      {"UnregisterResource",
       [&] { return ok(c.unregister_resource(ctx, unregister_resource).run()); },
       *pb::encode(unregister_resource)},
      {"DestroyResource", [&] { return ok(c.destroy_resource(ctx, destroy_resource).run()); },
       *pb::encode(destroy_resource)},
      {"ImageClassification",
       [&] { return ok(c.image_classification(ctx, image_classification).run()); },
       *pb::encode(image_classification)},
      {"TensorflowModelLoad", [&] { return ok(c.tensorflow_model_load(ctx, tf_load).run()); },
       *pb::encode(tf_load)},
      {"TensorflowModelUnload", [&] { return ok(c.tensorflow_model_unload(ctx, tf_unload).run()); },
       *pb::encode(tf_unload)},
      {"TensorflowModelRun", [&] { return ok(c.tensorflow_model_run(ctx, tf_run).run()); },
       *pb::encode(tf_run)},
      {"TensorflowLiteModelLoad",
       [&] { return ok(c.tensorflow_lite_model_load(ctx, tfl_load).run()); },
       *pb::encode(tfl_load)},
      {"TensorflowLiteModelUnload",
       [&] { return ok(c.tensorflow_lite_model_unload(ctx, tfl_unload).run()); },
       *pb::encode(tfl_unload)},
      {"TensorflowLiteModelRun",
       [&] { return ok(c.tensorflow_lite_model_run(ctx, tfl_run).run()); }, *pb::encode(tfl_run)},
      {"TorchJitloadForward", [&] { return ok(c.torch_jitload_forward(ctx, torch_forward).run()); },
       *pb::encode(torch_forward)},
      {"Genop", [&] { return ok(c.genop(ctx, genop_req).run()); }, *pb::encode(genop_req)},
      {"GetTimers", [&] { return ok(c.get_timers(ctx, timers).run()); }, *pb::encode(timers)},
  };
  // A call has its reply before the next one starts, so frame i belongs to row i. Stopping at the
  // first failure keeps that pairing intact.
  for (const auto& cs : cases) ASSERT_TRUE(cs.call()) << cs.wire;

  auto frames = agent.frames();
  // Must hold before the loop below uses one index for both lists.
  ASSERT_EQ(frames.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    auto sent = fake_agent::parse_request(frames[i].payload);
    ASSERT_TRUE(sent) << cases[i].wire;
    EXPECT_EQ(sent->service, "ombrel.OmbrelAgent");
    EXPECT_EQ(sent->method, cases[i].wire);
    EXPECT_EQ(pb::Bytes(sent->payload.begin(), sent->payload.end()), cases[i].payload)
        << cases[i].wire;
  }
}

TEST(AgentClient, MethodDoesNothingUntilRun) {
  FakeAgent agent(answer(fake_agent::ok_response({})));
  OmbrelAgentClient client = connect_to(agent);
  session::CreateSessionRequest req;
  // Created first but run second. The frames must follow the order of the runs: GetTimers, then
  // CreateSession.
  auto pending = client.create_session(CallContext{}, req);
  profiling::ProfilingRequest timers;
  // A pending result can also be run by calling it, which is used here in place of run().
  ASSERT_TRUE(client.get_timers(CallContext{}, timers)().ok());
  ASSERT_TRUE(pending.run().ok());
  auto frames = agent.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(fake_agent::parse_request(frames[0].payload)->method, "GetTimers");
  EXPECT_EQ(frames[0].stream_id, 1u);  // nothing was taken before the run
  EXPECT_EQ(fake_agent::parse_request(frames[1].payload)->method, "CreateSession");
}

TEST(AgentClient, RepliesMapToResultsOrErrors) {
  // For a row that expects success, the fields after ok are not looked at.
  struct Case {
    const char* name;
    fake_agent::Bytes response;
    bool ok;
    Kind kind;
    std::string text_prefix;
    int32_t code;
  };
  // The byte 0xFF is no valid message, so the second row would give a decoding error if the
  // payload were touched; getting the status shows that it is checked first. In the last row 0x08
  // announces a varint whose value is missing.
  const Case cases[] = {
      {"OK, empty payload", fake_agent::ok_response({}), true, Kind::OtherFailure, "", 0},
      {"status 2 with a payload that is never decoded",
       fake_agent::status_response(2, "agent says no", fake_agent::Bytes{0xFF}), false,
       Kind::StatusReply, "", 2},
      {"payload cut inside a field", fake_agent::ok_response(fake_agent::Bytes{0x08}), false,
       Kind::OtherFailure, "Unpack get error ", 0},
  };
  for (const auto& c : cases) {
    // The response is fixed when the agent is built, so each row needs its own agent and client.
    FakeAgent agent(answer(c.response));
    OmbrelAgentClient client = connect_to(agent);
    session::CreateSessionRequest req;
    auto res = client.create_session(CallContext{}, req).run();
    // Has to stop the test on a mismatch, since the lines below read the error, which exists only
    // after a failure.
    ASSERT_EQ(res.ok(), c.ok) << c.name;
    if (c.ok) continue;
    EXPECT_EQ(res.error().kind(), c.kind) << c.name;
    // An empty prefix matches any text, so this check matters for the decoding row alone.
    EXPECT_TRUE(res.error().text().starts_with(c.text_prefix)) << c.name;
    if (c.kind == Kind::StatusReply) {
      EXPECT_EQ(res.error().status().code, c.code);
      EXPECT_EQ(res.error().status().message, "agent says no");
    } else {
      // There must be text after the prefix, so the decoder's own reason has to be included.
      EXPECT_GT(res.error().text().size(), c.text_prefix.size()) << c.name;
    }
  }
}

TEST(AgentClient, EmptyOkReplyIsTheDefaultMessageAndUnknownFieldsAreKept) {
  // 0x08 0x07 sets field 1 to 7. 0x78 is 15 * 8 + 0, that is field 15 as a varint, here with value
  // 1; the response type does not know it and must keep it among the unknown fields.
  FakeAgent agent(answer(fake_agent::ok_response(fake_agent::Bytes{0x08, 0x07, 0x78, 0x01})));
  OmbrelAgentClient client = connect_to(agent);
  session::CreateSessionRequest req;
  auto res = client.create_session(CallContext{}, req).run();
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->session_id, 7u);
  EXPECT_FALSE(res->special_fields().unknown_fields().empty());

  // A second agent, because the first one keeps answering with the bytes above.
  FakeAgent empty(answer(fake_agent::ok_response({})));
  OmbrelAgentClient c2 = connect_to(empty);
  session::UpdateSessionRequest update;
  auto done = c2.update_session(CallContext{}, update).run();
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(*done, agent::OmbrelEmpty{});
}

TEST(AgentClient, ContextTravelsInTheRequest) {
  FakeAgent agent(answer(fake_agent::ok_response({})));
  OmbrelAgentClient client = connect_to(agent);
  CallContext ctx;
  ctx.metadata = {{"a", {"1", "2"}}, {"b", {"3"}}};
  // Larger than 32 bits can hold, so a timeout narrowed on the way would not compare equal.
  ctx.timeout_nano = 5'000'000'000;
  session::CreateSessionRequest req;
  ASSERT_TRUE(client.create_session(std::move(ctx), req).run().ok());
  auto sent = fake_agent::parse_request(agent.frames().at(0).payload);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->timeout_nano, 5'000'000'000);
  using KV = std::pair<std::string, std::string>;
  // The map of lists is flattened into one pair per value: a with 1 and 2 becomes two entries,
  // followed by b with 3. Comparing vectors checks the order as well.
  EXPECT_EQ(sent->metadata, (std::vector<KV>{{"a", "1"}, {"a", "2"}, {"b", "3"}}));
}

}  // namespace
}  // namespace protocols::asynchronous::agent_ttrpc
