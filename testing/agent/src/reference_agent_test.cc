/*
 * Runs the reference agent in-process, calling its methods directly with hand-built requests
 * instead of going through a server. The fixture gives each test a fresh agent and short helpers
 * that create sessions and resources and return their identifiers, which later requests then
 * carry. Failures show up in two forms, and the tests tell them apart: an RpcError in place of a
 * reply, checked by expect_status, or a reply that holds an OmbrelError, checked by agent_code.
 * Streamed calls read from a scripted queue of encoded frames, so the order of frames and the way
 * the stream ends are fixed by the test.
 */
#include "testing_agent/reference_agent.h"

#include <gtest/gtest.h>

#include <deque>

#include "genop_test_support.h"

namespace testing_agent {
namespace {

using namespace protocols;  // NOLINT: message namespaces
using asynchronous::agent_ttrpc::GenopStreamReceiver;
using asynchronous::agent_ttrpc::ServerCallContext;
using asynchronous::agent_ttrpc::ServerStream;
using test::arg_of;
using test::out_arg;
using test::scalar_arg;
using ttrpc::RpcError;

// The EXPECT does not stop the function, so a reply with another error case is reported here and
// the comparison in the caller still runs.
int64_t agent_code(const error::OmbrelError& e) {
  EXPECT_TRUE(e.has_agent_error());
  return e.agent_error();
}

// Widens the enum to the integer type that agent_code returns, so that the two can be compared
// directly.
constexpr int64_t code(AgentError e) { return static_cast<int64_t>(e); }

// GoogleTest builds a new fixture for each TEST_F, so session and resource identifiers start from
// 1 again and no test sees another's timers or loaded models.
class ReferenceAgentTest : public ::testing::Test {
 protected:
  // Calls value() without a check, because a session that cannot be created leaves the test
  // nothing to work with. The other creation helpers rely on new_resource in the same way.
  uint32_t new_session(uint32_t flags = 0) {
    session::CreateSessionRequest req;
    req.flags = flags;
    return agent_.create_session(ctx_, req).value().session_id;
  }
  int64_t new_resource(resources::CreateResourceRequest req) {
    return agent_.create_resource(ctx_, std::move(req)).value().resource_id;
  }
  int64_t shared_object(std::vector<uint8_t> bytes) {
    resources::CreateResourceRequest req;
    req.mut_shared_obj().shared_obj.assign(bytes.begin(), bytes.end());
    return new_resource(std::move(req));
  }
  int64_t single_model(const std::string& file) {
    resources::CreateResourceRequest req;
    req.mut_single_model().file.assign(file.begin(), file.end());
    return new_resource(std::move(req));
  }
  // The checkpoint and index bytes are fillers: the tests here look only at model_pb, which the
  // load call returns and the run call computes from.
  int64_t saved_model(const std::string& model_pb) {
    resources::CreateResourceRequest req;
    auto& m = req.mut_tf_saved_model();
    m.model_pb.assign(model_pb.begin(), model_pb.end());
    m.checkpoint = {1};
    m.var_index = {2};
    return new_resource(std::move(req));
  }
  // A complete request whose answer is easy to check: {1, 2} + {3, 4} gives {4, 6}. The operation
  // code is the first read argument and the operands follow. The output asks for 8 bytes, room for
  // two floats of 4 bytes.
  genop::GenopRequest vector_add(uint32_t session) {
    genop::GenopRequest req;
    req.session_id = session;
    req.read_args = {scalar_arg(kOpVectorAdd), arg_of<float>({1, 2}), arg_of<float>({3, 4})};
    req.write_args = {out_arg(8)};
    return req;
  }

  ServerCallContext ctx_;
  ReferenceAgent agent_;
};

// A failed ASSERT returns from this helper only, not from the test that called it. The kind has to
// match before status() is read, since the code is only of interest for a StatusReply.
void expect_status(const RpcError& e, ttrpc::Code code) {
  ASSERT_EQ(e.kind(), RpcError::Kind::StatusReply) << e.debug_text();
  EXPECT_EQ(e.status().code, pb::enum_value(code)) << e.debug_text();
}

// Identifiers 1 and 2 are handed out first, so 3 is still unknown when the update tries it and
// becomes valid only with the last line of the test.
TEST_F(ReferenceAgentTest, SessionsCountFromOneAndUnknownOnesAreNotFound) {
  EXPECT_EQ(new_session(), 1u);
  EXPECT_EQ(new_session(7), 2u);
  session::UpdateSessionRequest update;
  update.session_id = 2;
  update.flags = 9;
  EXPECT_TRUE(agent_.update_session(ctx_, update));
  update.session_id = 3;
  expect_status(agent_.update_session(ctx_, update).error(), ttrpc::Code::NOT_FOUND);

  session::DestroySessionRequest destroy;
  destroy.session_id = 1;
  EXPECT_TRUE(agent_.destroy_session(ctx_, destroy));
  // Destroying session 1 a second time fails, which shows that the first call removed it and that
  // the call does not quietly accept unknown identifiers.
  expect_status(agent_.destroy_session(ctx_, destroy).error(), ttrpc::Code::NOT_FOUND);
  EXPECT_EQ(agent_.session_count(), 1u);
  EXPECT_EQ(new_session(), 3u);  // identifiers are not reused
}

// Resource identifiers count from 1 across all kinds: the shared object gets 1, the single model 2
// and the saved model 3.
TEST_F(ReferenceAgentTest, ResourcesAreKeptRegisteredAndDestroyed) {
  const uint32_t s = new_session();
  EXPECT_EQ(shared_object({1, 2}), 1);
  EXPECT_EQ(single_model("m"), 2);
  EXPECT_EQ(saved_model("pb"), 3);
  // A request with none of its resource cases set is refused and leaves nothing behind, so the
  // count below stays at 3.
  expect_status(agent_.create_resource(ctx_, {}).error(), ttrpc::Code::INVALID_ARGUMENT);
  EXPECT_EQ(agent_.resource_count(), 3u);

  resources::RegisterResourceRequest reg;
  reg.session_id = s;
  reg.resource_id = 2;
  EXPECT_TRUE(agent_.register_resource(ctx_, reg));
  reg.resource_id = 3;
  EXPECT_TRUE(agent_.register_resource(ctx_, reg));
  EXPECT_EQ(agent_.registered(s), (std::set<int64_t>{2, 3}));
  // Each half of the pair is made unknown in turn, first the resource and then the session. Both
  // must give NOT_FOUND.
  reg.resource_id = 9;
  expect_status(agent_.register_resource(ctx_, reg).error(), ttrpc::Code::NOT_FOUND);
  reg.resource_id = 2;
  reg.session_id = 9;
  expect_status(agent_.register_resource(ctx_, reg).error(), ttrpc::Code::NOT_FOUND);

  resources::UnregisterResourceRequest unreg;
  unreg.session_id = s;
  unreg.resource_id = 2;
  EXPECT_TRUE(agent_.unregister_resource(ctx_, unreg));
  // The registration is already gone, so a repeat is an error even though the session and the
  // resource both still exist.
  expect_status(agent_.unregister_resource(ctx_, unreg).error(), ttrpc::Code::NOT_FOUND);

  // Resource 2 was unregistered above, so 3 is the only registration left and destroying it must
  // empty the session's set. Resources 1 and 2 remain, hence the count of 2.
  resources::DestroyResourceRequest destroy;
  destroy.resource_id = 3;
  EXPECT_TRUE(agent_.destroy_resource(ctx_, destroy));
  EXPECT_TRUE(agent_.registered(s).empty());  // its registration went with it
  expect_status(agent_.destroy_resource(ctx_, destroy).error(), ttrpc::Code::NOT_FOUND);
  EXPECT_EQ(agent_.resource_count(), 2u);
}

// Follows the bytes of a shared object from create_resource to an operation that names the
// resource by its identifier. The object is 321 bytes long and the operation writes that size as
// one 64-bit value, which fills the 8-byte output.
TEST_F(ReferenceAgentTest, SharedObjectContentsReachExecWithResource) {
  const uint32_t s = new_session();
  const int64_t obj = shared_object(test::pattern(321, 4));
  genop::GenopRequest req;
  req.session_id = s;
  req.read_args = {scalar_arg(kOpExecWithResource), scalar_arg(obj), test::text_arg("object_size")};
  req.write_args = {out_arg(8)};
  auto resp = agent_.genop(ctx_, req);
  ASSERT_TRUE(resp && resp->has_result());
  EXPECT_EQ(test::values_of<uint64_t>(resp->result().write_args.at(0)), std::vector<uint64_t>{321});
}

// For genop an unknown session is an error inside a successful reply, unlike the NOT_FOUND status
// that the session calls give.
TEST_F(ReferenceAgentTest, GenopOfAnUnknownSessionIsAnAgentError) {
  auto resp = agent_.genop(ctx_, vector_add(4));
  ASSERT_TRUE(resp && resp->has_error());
  EXPECT_EQ(agent_code(resp->error()), code(AgentError::UnknownSession));

  // The same request with a session that exists succeeds, so the failure above came from the
  // session and not from the arguments.
  auto ok = agent_.genop(ctx_, vector_add(new_session()));
  ASSERT_TRUE(ok && ok->has_result());
  EXPECT_EQ(test::values_of<float>(ok->result().write_args.at(0)), (std::vector<float>{4, 6}));
}

// Plays back scripted data frames as a GenopStream call's receiving half.
struct Script final : asynchronous::agent_ttrpc::StreamReceiveHalf {
  std::deque<util::Result<pb::Bytes, RpcError>> frames;
  util::Result<pb::Bytes, RpcError> recv() override {
    // A drained script reports the normal end of the stream, so a test only has to queue what
    // comes before it.
    if (frames.empty()) return util::Err{RpcError::end_of_stream()};
    auto f = std::move(frames.front());
    frames.pop_front();
    return f;
  }
};

// Encodes the requests in order, one frame each. If `then` is given it is queued last and takes
// effect after every request has been received, ahead of the normal end of stream.
GenopStreamReceiver receiver_of(std::vector<genop::GenopRequest> requests,
                                std::optional<RpcError> then = std::nullopt) {
  auto script = std::make_unique<Script>();
  for (const auto& r : requests) script->frames.emplace_back(pb::encode(r).value());
  if (then) script->frames.emplace_back(util::Err{*then});
  return GenopStreamReceiver(ServerStream{std::move(script), nullptr});
}

// Splits the vector_add request over five stream messages: the operation code, the first operand,
// two halves of the second operand, and the output. The result must equal that of the same request
// sent whole.
TEST_F(ReferenceAgentTest, GenopStreamJoinsItsRequestsAndChunks) {
  const uint32_t s = new_session();
  auto whole = vector_add(s);
  genop::GenopRequest first, second, third, out;
  first.session_id = second.session_id = third.session_id = out.session_id = s;
  first.read_args = {whole.read_args[0]};
  // The second vector arrives as two chunks.
  const auto& v = whole.read_args[2].buf;
  // The operand is 8 bytes long. Part 1 takes bytes 0 to 3 and goes into `third`, part 2 takes
  // bytes 4 to 7 and goes into `out`. In both pieces `size` is the length of the whole argument,
  // not of the piece.
  for (uint32_t part = 1; part <= 2; ++part) {
    genop::GenopArg piece;
    piece.size = static_cast<uint32_t>(v.size());
    piece.buf.assign(v.begin() + (part - 1) * 4, v.begin() + part * 4);
    piece.parts = 2;
    piece.part_no = part;
    (part == 1 ? third : out).read_args.push_back(piece);
  }
  second.read_args = {whole.read_args[1]};
  genop::GenopRequest writes;
  writes.session_id = s;
  writes.write_args = whole.write_args;
  // The order of this list matters, since read arguments are joined in order of arrival: operation
  // code, {1, 2}, then the two chunks of {3, 4}. `out` is the second chunk here; the output
  // argument travels in `writes`.
  auto resp = agent_.genop_stream(ctx_, receiver_of({first, second, third, out, writes}));
  ASSERT_TRUE(resp && resp->has_result());
  EXPECT_EQ(test::values_of<float>(resp->result().write_args.at(0)), (std::vector<float>{4, 6}));
}

// Covers the two ways a streamed call can fail: bad content gives a reply holding an agent error,
// while a broken stream gives an RpcError and no reply.
TEST_F(ReferenceAgentTest, GenopStreamFailures) {
  const uint32_t s = new_session();
  // No request at all: there is no session to run in.
  auto empty = agent_.genop_stream(ctx_, receiver_of({}));
  ASSERT_TRUE(empty && empty->has_error());
  EXPECT_EQ(agent_code(empty->error()), code(AgentError::UnknownSession));

  // A chunk run that never ends.
  genop::GenopRequest open;
  // Part 1 of 2 arrives with 4 of the 8 announced bytes, and then the stream ends normally. The
  // end of the stream must not pass for the end of the argument.
  open.session_id = s;
  auto& piece = open.read_args.emplace_back();
  piece.size = 8;
  piece.buf = {1, 2, 3, 4};
  piece.parts = 2;
  piece.part_no = 1;
  auto unfinished = agent_.genop_stream(ctx_, receiver_of({open}));
  ASSERT_TRUE(unfinished && unfinished->has_error());
  EXPECT_EQ(agent_code(unfinished->error()), code(AgentError::BadChunks));

  // The stream failing: the call fails with it, whatever came before.
  auto status = RpcError::status_reply(ttrpc::Code::INVALID_ARGUMENT, "too long");
  // The request before the failure is complete and valid on its own, so this shows that the agent
  // does not answer until the stream has ended properly.
  auto failed = agent_.genop_stream(ctx_, receiver_of({vector_add(s)}, status));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), status);
}

// Takes a saved model through load, run and unload, then checks each reason for refusing a load.
// The model text scales by 3 and adds -1.
TEST_F(ReferenceAgentTest, TensorflowModelLifecycleAndErrors) {
  const uint32_t s = new_session();
  const int64_t model = saved_model("ombrel-affine 3 -1\n");
  // The same text stored as the other resource kind. It is used at the end, where only the kind
  // can be the reason for the refusal.
  const int64_t lite = single_model("ombrel-affine 3 -1\n");

  tensorflow::TensorflowModelLoadRequest load;
  load.session_id = s;
  load.model_id = model;
  auto loaded = agent_.tensorflow_model_load(ctx_, load);
  ASSERT_TRUE(loaded && loaded->has_graph_def());
  EXPECT_EQ(std::string(loaded->graph_def().begin(), loaded->graph_def().end()),
            "ombrel-affine 3 -1\n");

  tensorflow::TensorflowModelRunRequest run;
  run.session_id = s;
  run.model_id = model;
  run.in_nodes.emplace_back().name = "in";
  auto& t = run.in_tensors.emplace_back();
  t.type_ = 1;
  t.dims = {2};
  t.data = arg_of<float>({1, 2}).buf;
  run.out_nodes.emplace_back().name = "out";
  auto ran = agent_.tensorflow_model_run(ctx_, run);
  ASSERT_TRUE(ran && ran->has_result());
  ASSERT_EQ(ran->result().out_tensors.size(), 1u);
  // Each input x becomes 3x - 1, so 1 gives 2 and 2 gives 5.
  EXPECT_EQ(ran->result().out_tensors[0].data, arg_of<float>({2, 5}).buf);

  // No input nodes against one input tensor: the two lists must have equal length.
  auto mismatched = run;
  mismatched.in_nodes.clear();
  EXPECT_EQ(agent_code(agent_.tensorflow_model_run(ctx_, mismatched)->error()),
            code(AgentError::BadTensor));

  tensorflow::TensorflowModelUnloadRequest unload;
  unload.session_id = s;
  unload.model_id = model;
  auto unloaded = agent_.tensorflow_model_unload(ctx_, unload);
  ASSERT_TRUE(unloaded);
  EXPECT_TRUE(unloaded->success);
  EXPECT_FALSE(unloaded->error.has_value());
  // The model is no longer loaded, though its resource still exists. Unloading it again and
  // running it must therefore both report ModelNotLoaded rather than an unknown resource.
  auto again = agent_.tensorflow_model_unload(ctx_, unload);
  EXPECT_FALSE(again->success);
  ASSERT_TRUE(again->error.has_value());
  EXPECT_EQ(agent_code(*again->error), code(AgentError::ModelNotLoaded));
  EXPECT_EQ(agent_code(agent_.tensorflow_model_run(ctx_, run)->error()),
            code(AgentError::ModelNotLoaded));

  struct Load {
    uint32_t session;
    int64_t model;
    AgentError code;
  };
  // The third name is `expected` because a binding called `code` would hide the code() function
  // that the loop body calls. Each row has a single thing wrong: the session, the resource
  // identifier, or the resource's kind.
  for (auto [session, id, expected] :
       {Load{99, model, AgentError::UnknownSession}, Load{s, 77, AgentError::UnknownResource},
        Load{s, lite, AgentError::WrongResourceKind}}) {
    load.session_id = session;
    load.model_id = id;
    auto r = agent_.tensorflow_model_load(ctx_, load);
    ASSERT_TRUE(r && r->has_error());
    EXPECT_EQ(agent_code(r->error()), code(expected));
  }
}

// Both runtimes take the single model kind, but only TensorFlow Lite has a load step. The model
// halves its input and adds 1.
TEST_F(ReferenceAgentTest, TensorflowLiteAndTorchRunOnSingleModels) {
  const uint32_t s = new_session();
  const int64_t model = single_model("ombrel-affine 0.5 1\n");

  tensorflow::TensorflowLiteModelRunRequest run;
  run.session_id = s;
  run.model_id = model;
  run.nr_outputs = 2;
  auto& t = run.in_tensors.emplace_back();
  t.type_ = 1;
  t.dims = {3};
  t.data = arg_of<float>({2, 4, 6}).buf;
  // The run request is complete, but the model has not been loaded into the session yet, so
  // creating the resource is not enough.
  EXPECT_EQ(agent_code(agent_.tensorflow_lite_model_run(ctx_, run)->error()),
            code(AgentError::ModelNotLoaded));

  tensorflow::TensorflowLiteModelLoadRequest load;
  load.session_id = s;
  load.model_id = model;
  auto loaded = agent_.tensorflow_lite_model_load(ctx_, load);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_error());
  auto ran = agent_.tensorflow_lite_model_run(ctx_, run);
  ASSERT_TRUE(ran && ran->has_result());
  ASSERT_EQ(ran->result().out_tensors.size(), 2u);
  // Inputs 2, 4 and 6 give 2, 3 and 4. Looking at the second of the two outputs checks that the
  // extra one is filled as well.
  EXPECT_EQ(ran->result().out_tensors[1].data, arg_of<float>({2, 3, 4}).buf);
  // The count is signed in the request, so a negative value can arrive and has to be refused.
  run.nr_outputs = -1;
  EXPECT_EQ(agent_code(agent_.tensorflow_lite_model_run(ctx_, run)->error()),
            code(AgentError::BadTensor));

  tensorflow::TensorflowLiteModelUnloadRequest unload;
  unload.session_id = s;
  unload.model_id = model;
  EXPECT_FALSE(agent_.tensorflow_lite_model_unload(ctx_, unload)->has_error());
  EXPECT_EQ(agent_code(agent_.tensorflow_lite_model_unload(ctx_, unload)->error()),
            code(AgentError::ModelNotLoaded));

  // The TensorFlow Lite unload just above does not matter here: the forward call needs only the
  // resource and a known session.
  torch::TorchJitloadForwardRequest fwd;
  fwd.session_id = s;
  fwd.model_id = model;
  fwd.nr_outputs = 1;
  auto& in = fwd.in_tensors.emplace_back();
  in.type_ = 7;
  in.dims = {1, 2};
  in.data = arg_of<float>({8, 10}).buf;
  auto forward = agent_.torch_jitload_forward(ctx_, fwd);
  ASSERT_TRUE(forward && forward->has_result());
  // Inputs 8 and 10 give 5 and 6, and the output keeps the {1, 2} shape of its input.
  EXPECT_EQ(forward->result().out_tensors.at(0).data, arg_of<float>({5, 6}).buf);
  EXPECT_EQ(forward->result().out_tensors.at(0).dims, (std::vector<uint32_t>{1, 2}));
  fwd.model_id = saved_model("x");
  EXPECT_EQ(agent_code(agent_.torch_jitload_forward(ctx_, fwd)->error()),
            code(AgentError::WrongResourceKind));
  // The request still names the saved model, which is the wrong kind. Getting UnknownSession shows
  // that the session is checked first.
  fwd.session_id = 55;
  EXPECT_EQ(agent_code(agent_.torch_jitload_forward(ctx_, fwd)->error()),
            code(AgentError::UnknownSession));
}

// Checks that timers are kept apart by session, that each region holds a limited number of
// samples, and which region names the agent reports.
TEST_F(ReferenceAgentTest, TimersAreTheAgentsOwnPerSessionAndBounded) {
  const uint32_t s = new_session();
  const uint32_t other = new_session();
  image::ImageClassificationRequest img;
  img.session_id = s;
  img.image = {1, 2, 3};
  // Three calls over the limit, so the sample count shows whether the limit holds. The expected
  // map has exactly kSamplesPerRegion for this region.
  const size_t calls = ReferenceAgent::kSamplesPerRegion + 3;
  for (size_t i = 0; i < calls; ++i) ASSERT_TRUE(agent_.image_classification(ctx_, img));
  ASSERT_TRUE(agent_.genop(ctx_, vector_add(s)));

  profiling::ProfilingRequest req;
  req.session_id = s;
  auto timers = agent_.get_timers(ctx_, req);
  ASSERT_TRUE(timers && timers->result.has_value());
  std::map<std::string, size_t> samples;
  for (const auto& r : timers->result->timer) samples[r.name] = r.samples.size();
  // One genop call yields two regions, the whole call and the compute step nested in it. Comparing
  // the whole map also catches regions that should not be there.
  const std::map<std::string, size_t> expected = {
      {"[ombrel-agent] genop", 1},
      {"[ombrel-agent] genop > compute", 1},
      {"[ombrel-agent] image_classification", ReferenceAgent::kSamplesPerRegion}};
  EXPECT_EQ(samples, expected);

  // This session made no calls, so it gets a result with no timers, which is different from the
  // error for an unknown session.
  req.session_id = other;
  auto none = agent_.get_timers(ctx_, req);
  ASSERT_TRUE(none && none->result.has_value());
  EXPECT_TRUE(none->result->timer.empty());
  req.session_id = 1234;
  expect_status(agent_.get_timers(ctx_, req).error(), ttrpc::Code::NOT_FOUND);
  img.session_id = 1234;
  expect_status(agent_.image_classification(ctx_, img).error(), ttrpc::Code::NOT_FOUND);
}

}  // namespace
}  // namespace testing_agent
