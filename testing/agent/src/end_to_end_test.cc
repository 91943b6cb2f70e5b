// The client stub of the library against this server and the reference agent, over real Unix and
// TCP sockets: every method of the service, and each generic operation checked against a result
// computed here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "agent_test_client.h"
#include "genop_test_support.h"

namespace testing_agent {
namespace {

using namespace protocols;  // NOLINT: message namespaces
using asynchronous::agent_ttrpc::OmbrelAgentClient;
using test::arg_of;
using test::out_arg;
using test::scalar_arg;
using test::Transport;
using ttrpc::CallContext;
using ttrpc::RpcError;

// Each test gets an agent and a client of its own, so session and resource numbers start at 1
// again and a test may name them outright. The parameter picks the transport, and every TEST_P
// below runs once for each.
class EndToEndTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    // listen_address takes dir_ so that it can hand back a directory; nothing else here sets it,
    // and an empty dir_ tells TearDown that there is nothing to remove.
    auto started = LocalAgent::start(test::listen_address(GetParam(), dir_));
    ASSERT_TRUE(started) << started.error();
    agent_ = std::move(started).value();
    auto conn = ttrpc::TtrpcClient::connect(agent_->address());
    ASSERT_TRUE(conn) << conn.error().debug_text();
    client_ = std::make_unique<OmbrelAgentClient>(std::move(conn).value());
  }
  // The order matters: the client goes before the agent it is connected to, and the directory
  // last, because rmdir only removes an empty one and the agent's socket may live in it.
  void TearDown() override {
    client_.reset();
    agent_.reset();
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }

  // Returns 0 when the call fails, after recording the failure. It uses EXPECT because the ASSERT
  // macros return without a value and so cannot stand in a function that returns one.
  uint32_t open_session() {
    session::CreateSessionRequest req;
    auto resp = client_->create_session({}, req).run();
    EXPECT_TRUE(resp) << resp.error().debug_text();
    return resp ? resp->session_id : 0;
  }
  int64_t create(resources::CreateResourceRequest req) {
    auto resp = client_->create_resource({}, req).run();
    EXPECT_TRUE(resp) << resp.error().debug_text();
    return resp ? resp->resource_id : 0;
  }
  // The write arguments of a successful generic operation.
  std::vector<genop::GenopArg> run_genop(uint32_t session, std::vector<genop::GenopArg> read,
                                         std::vector<genop::GenopArg> write) {
    auto resp = test::genop_stream(*client_, session, std::move(read), std::move(write));
    EXPECT_TRUE(resp) << resp.error().debug_text();
    // An empty list stands for a failed call, so a caller must check the size before it indexes
    // the result.
    if (!resp) return {};
    EXPECT_TRUE(resp->has_result());
    return resp->take_result().write_args;
  }

  std::string dir_;
  std::unique_ptr<LocalAgent> agent_;
  std::unique_ptr<OmbrelAgentClient> client_;
};

std::string text_of(const pb::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST_P(EndToEndTest, SessionAndResourceMethods) {
  // Sessions are numbered from 1 in the order they are opened. The first one stays open to the
  // end, which the last count of this test relies on.
  EXPECT_EQ(open_session(), 1u);
  const uint32_t s = open_session();
  EXPECT_EQ(s, 2u);

  session::UpdateSessionRequest update;
  update.session_id = s;
  update.flags = 3;
  EXPECT_TRUE(client_->update_session({}, update).run());

  resources::CreateResourceRequest obj;
  obj.mut_shared_obj().shared_obj = {1, 2, 3};
  resources::CreateResourceRequest model;
  model.mut_single_model().file = {4};
  // Resources have a count of their own, shared by both kinds used here: the object gets 1 and the
  // model 2, although two sessions exist already.
  EXPECT_EQ(create(obj), 1);
  EXPECT_EQ(create(model), 2);

  resources::RegisterResourceRequest reg;
  reg.resource_id = 2;
  reg.session_id = s;
  EXPECT_TRUE(client_->register_resource({}, reg).run());
  EXPECT_EQ(agent_->agent().registered(s), std::set<int64_t>{2});
  resources::UnregisterResourceRequest unreg;
  unreg.session_id = s;
  unreg.resource_id = 2;
  EXPECT_TRUE(client_->unregister_resource({}, unreg).run());
  resources::DestroyResourceRequest destroy;
  // Only resource 1 goes, so the model is the one left in the count. Unregistering it above did
  // not destroy it.
  destroy.resource_id = 1;
  EXPECT_TRUE(client_->destroy_resource({}, destroy).run());
  EXPECT_EQ(agent_->agent().resource_count(), 1u);

  // Failures arrive as the agent's status.
  auto again = client_->destroy_resource({}, destroy).run();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), RpcError::Kind::StatusReply);
  EXPECT_EQ(again.error().status().code, pb::enum_value(ttrpc::Code::NOT_FOUND));
  EXPECT_EQ(again.error().status().message, "resource 1");
  auto empty = client_->create_resource({}, resources::CreateResourceRequest{}).run();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().status().code, pb::enum_value(ttrpc::Code::INVALID_ARGUMENT));

  session::DestroySessionRequest end;
  end.session_id = s;
  EXPECT_TRUE(client_->destroy_session({}, end).run());
  EXPECT_FALSE(client_->destroy_session({}, end).run());
  EXPECT_EQ(agent_->agent().session_count(), 1u);
}

TEST_P(EndToEndTest, ImageClassificationAndTimers) {
  const uint32_t s = open_session();
  image::ImageClassificationRequest req;
  req.session_id = s;
  auto image = test::pattern(3000, 8);
  req.image.assign(image.begin(), image.end());
  auto resp = client_->image_classification({}, req).run();
  ASSERT_TRUE(resp) << resp.error().debug_text();
  ASSERT_EQ(resp->tags.size(), kTagsLength);
  // The agent's class is the byte sum modulo 1000, so a sum of 382500 would read "class 500, 3000
  // bytes". The uint64_t start value makes the whole accumulation 64-bit.
  const auto sum = std::accumulate(image.begin(), image.end(), uint64_t{0});
  // The tags field has a fixed length of kTagsLength; c_str() ends the comparison at the first NUL
  // and leaves out what follows the text.
  EXPECT_EQ(text_of(resp->tags).c_str(), "class " + std::to_string(sum % 1000) + ", 3000 bytes");

  run_genop(s, {scalar_arg(kOpArrayCopy), arg_of<float>({1})}, {out_arg(4)});
  profiling::ProfilingRequest timers;
  timers.session_id = s;
  auto regions = client_->get_timers({}, timers).run();
  ASSERT_TRUE(regions && regions->result.has_value());
  std::vector<std::string> names;
  for (const auto& r : regions->result->timer) {
    names.push_back(r.name);
    ASSERT_EQ(r.samples.size(), 1u) << r.name;
    EXPECT_GT(r.samples[0].start, 0u);
  }
  // The classification ran first but comes last, so the regions are expected in order of name, not
  // of time. The one generic operation accounts for two of them.
  EXPECT_EQ(names,
            (std::vector<std::string>{"[ombrel-agent] genop", "[ombrel-agent] genop > compute",
                                      "[ombrel-agent] image_classification"}));
  timers.session_id = 999;
  EXPECT_FALSE(client_->get_timers({}, timers).run());
}

TEST_P(EndToEndTest, InferenceMethods) {
  const uint32_t s = open_session();
  resources::CreateResourceRequest saved;
  // This model text makes the agent compute 2x + 1 on each element, which explains every expected
  // output below: 1, 2, 3 give 3, 5, 7, and 0, -1 give 1, -1.
  const std::string header = "ombrel-affine 2 1\n";
  saved.mut_tf_saved_model().model_pb.assign(header.begin(), header.end());
  const int64_t tf_model = create(saved);
  resources::CreateResourceRequest single;
  single.mut_single_model().file.assign(header.begin(), header.end());
  const int64_t file_model = create(single);

  tensorflow::TensorflowModelLoadRequest load;
  load.session_id = s;
  load.model_id = tf_model;
  auto loaded = client_->tensorflow_model_load({}, load).run();
  ASSERT_TRUE(loaded && loaded->has_graph_def());
  EXPECT_EQ(text_of(loaded->graph_def()), header);

  tensorflow::TensorflowModelRunRequest run;
  run.session_id = s;
  run.model_id = tf_model;
  run.in_nodes.emplace_back().name = "x";
  auto& in = run.in_tensors.emplace_back();
  in.type_ = 1;
  in.dims = {1, 3};
  in.data = arg_of<float>({1, 2, 3}).buf;
  run.out_nodes.resize(2);
  auto ran = client_->tensorflow_model_run({}, run).run();
  ASSERT_TRUE(ran && ran->has_result());
  ASSERT_EQ(ran->result().out_tensors.size(), 2u);
  for (const auto& t : ran->result().out_tensors) {
    EXPECT_EQ(t.data, arg_of<float>({3, 5, 7}).buf);
    EXPECT_EQ(t.dims, (std::vector<int64_t>{1, 3}));
  }
  tensorflow::TensorflowModelUnloadRequest unload;
  unload.session_id = s;
  unload.model_id = tf_model;
  auto unloaded = client_->tensorflow_model_unload({}, unload).run();
  ASSERT_TRUE(unloaded);
  EXPECT_TRUE(unloaded->success);

  tensorflow::TensorflowLiteModelLoadRequest lite_load;
  lite_load.session_id = s;
  lite_load.model_id = file_model;
  auto lite_loaded = client_->tensorflow_lite_model_load({}, lite_load).run();
  ASSERT_TRUE(lite_loaded);
  EXPECT_FALSE(lite_loaded->has_error());
  tensorflow::TensorflowLiteModelRunRequest lite_run;
  lite_run.session_id = s;
  lite_run.model_id = file_model;
  lite_run.nr_outputs = 1;
  auto& lite_in = lite_run.in_tensors.emplace_back();
  lite_in.type_ = 1;
  lite_in.dims = {2};
  lite_in.data = arg_of<float>({0, -1}).buf;
  auto lite_ran = client_->tensorflow_lite_model_run({}, lite_run).run();
  ASSERT_TRUE(lite_ran && lite_ran->has_result());
  EXPECT_EQ(lite_ran->result().out_tensors.at(0).data, arg_of<float>({1, -1}).buf);
  tensorflow::TensorflowLiteModelUnloadRequest lite_unload;
  lite_unload.session_id = s;
  lite_unload.model_id = file_model;
  auto lite_unloaded = client_->tensorflow_lite_model_unload({}, lite_unload).run();
  ASSERT_TRUE(lite_unloaded);
  EXPECT_FALSE(lite_unloaded->has_error());

  torch::TorchJitloadForwardRequest fwd;
  fwd.session_id = s;
  // No load call comes before this one; the resource identifier is enough, even though the Lite
  // model made from the same resource has been unloaded.
  fwd.model_id = file_model;
  fwd.nr_outputs = 1;
  auto& t_in = fwd.in_tensors.emplace_back();
  t_in.type_ = 7;
  t_in.dims = {2};
  t_in.data = arg_of<float>({10, 20}).buf;
  auto forward = client_->torch_jitload_forward({}, fwd).run();
  ASSERT_TRUE(forward && forward->has_result());
  EXPECT_EQ(forward->result().out_tensors.at(0).data, arg_of<float>({21, 41}).buf);

  // An error of the agent is in the reply, not in the status.
  fwd.model_id = tf_model;
  // The saved model still exists after its unload, but this call takes a single model file, hence
  // the wrong kind and not a missing resource.
  auto wrong = client_->torch_jitload_forward({}, fwd).run();
  ASSERT_TRUE(wrong && wrong->has_error());
  EXPECT_EQ(wrong->error().agent_error(), static_cast<int64_t>(AgentError::WrongResourceKind));
}

TEST_P(EndToEndTest, UnaryGenop) {
  const uint32_t s = open_session();
  genop::GenopRequest req;
  req.session_id = s;
  // The second vector is shorter: 4 is added to the first element and the others pass through,
  // giving 5, 2, 3. The output holds three floats, 12 bytes.
  req.read_args = {scalar_arg(kOpVectorAdd), arg_of<float>({1, 2, 3}), arg_of<float>({4})};
  req.write_args = {out_arg(12)};
  auto resp = client_->genop({}, req).run();
  ASSERT_TRUE(resp && resp->has_result());
  EXPECT_EQ(resp->result().write_args.at(0).buf, arg_of<float>({5, 2, 3}).buf);
}

TEST_P(EndToEndTest, EveryGenericOperationOverTheStream) {
  const uint32_t s = open_session();
  resources::CreateResourceRequest obj;
  obj.mut_shared_obj().shared_obj.assign(77, 1);
  const int64_t object = create(obj);

  const int n = 16;
  // The ramps step by 0.25 and 0.5, so every sum and product below fits a float exactly and
  // outputs can be compared byte for byte.
  auto a = test::ramp(n * n, 0.5f, 0.25f);
  auto b = test::ramp(n * n, -2.0f, 0.5f);
  std::vector<float> sum(a.size()), product(a.size()), mmul(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    sum[i] = a[i] + b[i];
    product[i] = a[i] * b[i];
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Sums in double and rounds once at the end. The terms are multiples of 1/8 and their sum
      // stays small, so the float result does not depend on the order in which the agent adds.
      double acc = 0;
      for (int p = 0; p < n; ++p) acc += double{a[i * n + p]} * double{b[p * n + j]};
      mmul[i * n + j] = static_cast<float>(acc);
    }
  }
  const uint32_t bytes = static_cast<uint32_t>(a.size() * 4);
  // For sgemm, with sizes 2, 3 and 4: the 2 by 3 matrix c travels in the write argument because
  // the operation needs its old values, scaled by 2, for the result that replaces them. The other
  // inputs are 2 by 4 (8 values) and 4 by 3 (12 values).
  auto c = test::ramp(6, 1, 1);
  auto sa = test::ramp(6, 1, 0.5f), sb = test::ramp(12, 2, 0.25f);
  auto image = test::pattern(50, 2);
  std::vector<uint8_t> depth(64);
  // Depth is the inverted image byte, and the image repeats when the output is longer: output 50
  // comes from image byte 0 again.
  for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<uint8_t>(255 - image[i % 50]);

  struct Case {
    std::string name;
    std::vector<genop::GenopArg> read;
    std::vector<genop::GenopArg> write;
    std::vector<pb::Bytes> expected;
  };
  // In the MinMax case 1 and 5 are the extremes and map to -10 and 10; 3 lies halfway, so (3 - 1)
  // / (5 - 1) * 20 - 10 = 0. The smallest and largest input follow as outputs of their own. The
  // exec case adds two ramps: 1 + 2 = 3, then 1.5 + 2.25 = 3.75.
  const std::vector<Case> cases = {
      {"vector add",
       {scalar_arg(kOpVectorAdd), arg_of(a), arg_of(b)},
       {out_arg(bytes)},
       {arg_of(sum).buf}},
      {"array copy", {scalar_arg(kOpArrayCopy), arg_of(a)}, {out_arg(bytes)}, {arg_of(a).buf}},
      {"matrix multiplication",
       {scalar_arg(kOpMatrixMult), arg_of(a), arg_of(b)},
       {out_arg(bytes)},
       {arg_of(mmul).buf}},
      {"parallel",
       {scalar_arg(kOpParallel), arg_of(a), arg_of(b)},
       {out_arg(bytes), out_arg(bytes)},
       {arg_of(sum).buf, arg_of(product).buf}},
      {"sgemm",
       {scalar_arg(kOpSgemm), scalar_arg<int32_t>(2), scalar_arg<int32_t>(3),
        scalar_arg<int32_t>(4), scalar_arg(0.5f), arg_of(test::ramp(8, 1, 1)), arg_of(sb),
        scalar_arg(2.0f)},
       {arg_of(c)},
       {arg_of(test::expected_sgemm(2, 3, 4, 0.5f, test::ramp(8, 1, 1), sb, 2.0f, c)).buf}},
      {"MinMax",
       {scalar_arg(kOpMinMax), arg_of<double>({5, 1, 3}), scalar_arg<int32_t>(3),
        scalar_arg<int32_t>(-10), scalar_arg<int32_t>(10)},
       {out_arg(24), out_arg(8), out_arg(8)},
       {arg_of<double>({10, -10, 0}).buf, arg_of<double>({1}).buf, arg_of<double>({5}).buf}},
      {"image depth",
       {scalar_arg(kOpImageDepth), test::bytes_arg(image)},
       {out_arg(64)},
       {test::bytes_arg(depth).buf}},
      {"exec",
       {scalar_arg(kOpExec), test::text_arg("lib.so"), test::text_arg("add_f32"), arg_of(sa),
        arg_of(test::ramp(6, 2, 0.25f))},
       {out_arg(24)},
       {arg_of(std::vector<float>{3, 3.75f, 4.5f, 5.25f, 6, 6.75f}).buf}},
      {"exec with resource",
       {scalar_arg(kOpExecWithResource), scalar_arg(object), test::text_arg("object_size")},
       {out_arg(8)},
       {arg_of<uint64_t>({77}).buf}},
      {"OpenCV",
       {scalar_arg(kOpOpenCv), test::text_arg("invert"), test::bytes_arg({1, 2})},
       {out_arg(2)},
       {test::bytes_arg({254, 253}).buf}},
  };
  for (const auto& c : cases) {
    auto got = run_genop(s, c.read, c.write);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].buf, c.expected[i]) << c.name << " output " << i;
      EXPECT_EQ(got[i].size, c.expected[i].size()) << c.name << " output " << i;
    }
  }
}

TEST_P(EndToEndTest, GenericOperationFailuresComeInTheReply) {
  const uint32_t s = open_session();
  struct Case {
    std::string name;
    uint32_t session;
    std::vector<genop::GenopArg> read;
    AgentError code;
  };
  const Case cases[] = {
      {"no read argument", s, {}, AgentError::BadArguments},
      {"unknown operation", s, {scalar_arg(2u)}, AgentError::UnknownOperation},
      {"unknown session", s + 10, {scalar_arg(kOpArrayCopy)}, AgentError::UnknownSession},
      {"a function not in the table",
       s,
       {scalar_arg(kOpExec), test::text_arg("/tmp/evil.so"), test::text_arg("main")},
       AgentError::UnknownFunction},
  };
  for (const auto& c : cases) {
    auto resp = test::genop_stream(*client_, c.session, c.read, {out_arg(4)});
    // The RPC succeeds in each case; the agent's error code sits inside the reply.
    ASSERT_TRUE(resp) << c.name << ": " << resp.error().debug_text();
    ASSERT_TRUE(resp->has_error()) << c.name;
    EXPECT_EQ(resp->error().agent_error(), static_cast<int64_t>(c.code)) << c.name;
  }
  // A stream with no request at all is still answered.
  auto sender = client_->genop_stream({}).run();
  ASSERT_TRUE(sender);
  // Closes the stream without having sent anything. The agent must answer with an error and not
  // leave the caller waiting.
  auto resp = sender->close_and_recv().run();
  ASSERT_TRUE(resp) << resp.error().debug_text();
  EXPECT_TRUE(resp->has_error());
}

TEST_P(EndToEndTest, ChunkedArgumentsAreReassembledExactly) {
  const uint32_t s = open_session();
  ASSERT_EQ(s, 1u);  // the request sizes below count a one-byte session identifier
  // Requests as the client sends them. Read list: the operation code, then the data, which goes
  // alone in chunks once the pending request (12 bytes with the code) and its own L + 10 bytes
  // reach 4 MiB. Write list: the output, likewise, after an empty 2-byte pending request.
  struct Case {
    std::string name;
    size_t length;
    // Written as a sum: the pending request with the code, the data chunks, the empty pending
    // request, the output chunks. Ten million bytes make two chunks of 4,194,248 and one of
    // 1,611,504, hence 1 + 3 + 1 + 3. An argument that travels whole goes in the pending request
    // and adds none.
    size_t requests;
  };
  // At 4,194,291 bytes the read side reaches 12 + 10 + 4,194,291 = 4,194,313, past the limit of
  // 4,194,304, while the write side stops at 2 + 10 + 4,194,291 = 4,194,303, one short. One byte
  // more chunks both.
  const Case cases[] = {
      {"ten million bytes: three chunks each way", 10'000'000, 1 + 3 + 1 + 3},
      {"a chunk's length travels whole", test::kChunkLength, 1 + 1},
      {"reads chunked, the output still whole", 4'194'291, 1 + 2 + 1},
      {"both chunked, the last chunk of 44 bytes", 4'194'292, 1 + 2 + 1 + 2},
      {"exactly two chunks", 2 * test::kChunkLength, 1 + 2 + 1 + 2},
      {"a last chunk of one byte", 2 * test::kChunkLength + 1, 1 + 3 + 1 + 3},
  };
  for (const auto& c : cases) {
    auto data = test::pattern(c.length, static_cast<uint32_t>(c.length));
    size_t sent = 0;
    // Built by moving: large arguments are not copied more than the client would.
    std::vector<genop::GenopArg> read;
    read.push_back(scalar_arg(kOpArrayCopy));
    read.push_back(test::bytes_arg(data));
    std::vector<genop::GenopArg> write;
    write.push_back(out_arg(static_cast<uint32_t>(c.length)));
    auto resp = test::genop_stream(*client_, s, std::move(read), std::move(write), &sent);
    ASSERT_TRUE(resp) << c.name << ": " << resp.error().debug_text();
    ASSERT_TRUE(resp->has_result()) << c.name;
    const auto& out = resp->result().write_args.at(0);
    EXPECT_EQ(out.size, c.length) << c.name;
    EXPECT_TRUE(std::equal(out.buf.begin(), out.buf.end(), data.begin(), data.end())) << c.name;
    EXPECT_EQ(sent, c.requests) << c.name;
  }
}

TEST_P(EndToEndTest, TwoLargeVectorsInARowAreAddedExactly) {
  const uint32_t s = open_session();
  // 6,000,000 bytes make two chunks per vector. The second run starts at chunk 1 again, so the
  // agent must have closed the first run and kept the two arguments apart.
  const size_t n = 1'500'000;  // 6 MB each: both travel in chunks, an empty request between
  auto a = test::ramp(n, 1.0f, 1.0f);
  auto b = test::ramp(n, 0.5f, 2.0f);
  std::vector<float> expected(n);
  // The largest sum is 4,499,998.5; halves are exact in a float below 8,388,608, so the expected
  // values carry no rounding.
  for (size_t i = 0; i < n; ++i) expected[i] = a[i] + b[i];
  std::vector<genop::GenopArg> read;
  read.push_back(scalar_arg(kOpVectorAdd));
  read.push_back(arg_of(a));
  read.push_back(arg_of(b));
  std::vector<genop::GenopArg> write;
  write.push_back(out_arg(static_cast<uint32_t>(n * 4)));
  auto got = run_genop(s, std::move(read), std::move(write));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].buf.size(), n * 4);
  EXPECT_EQ(std::memcmp(got[0].buf.data(), expected.data(), n * 4), 0);
}

TEST_P(EndToEndTest, UnknownServiceAndMethodAreNotFound) {
  // The stub sends only the names it knows, so these go through the raw client: a foreign service,
  // a method in the wrong case, a method already written as a full path, and two empty names.
  const std::pair<std::string, std::string> names[] = {
      {"ombrel.Other", "CreateSession"},
      {"ombrel.OmbrelAgent", "createsession"},
      {"ombrel.OmbrelAgent", "/ombrel.OmbrelAgent/CreateSession"},
      {"", ""},
  };
  for (const auto& [service, method] : names) {
    auto resp = client_->client().request(ttrpc::make_request(service, method, CallContext{}));
    ASSERT_FALSE(resp) << method;
    ASSERT_EQ(resp.error().kind(), RpcError::Kind::StatusReply);
    EXPECT_EQ(resp.error().status().code, pb::enum_value(ttrpc::Code::NOT_FOUND));
    // The message joins the names as they came; two empty ones give "// is not supported".
    EXPECT_EQ(resp.error().status().message, "/" + service + "/" + method + " is not supported");
  }
  // The connection goes on.
  EXPECT_GT(open_session(), 0u);
}

// Three transports, so three runs of each test above. The last argument names them in the test
// output in place of an index.
INSTANTIATE_TEST_SUITE_P(Transports, EndToEndTest,
                         ::testing::Values(Transport::UnixPath, Transport::UnixAbstract,
                                           Transport::Tcp),
                         [](const auto& info) { return test::transport_name(info.param); });

}  // namespace
}  // namespace testing_agent
