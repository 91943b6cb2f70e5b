#include "ombrel/ops/tensorflow/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ombrel/host_calls.h"
#include "pb/message.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::tensorflow {
namespace {

using protocols::tensorflow::TFDataType;
using protocols::tensorflow::TFNode;
using protocols::tensorflow::TFTensor;

class TfWireTest : public testing_host::HostTest {};

TFTensor wire_tensor(std::vector<uint8_t> data, std::vector<int64_t> dims, int32_t type) {
  TFTensor t;
  t.data.assign(data.begin(), data.end());
  t.dims = std::move(dims);
  t.type_ = type;
  return t;
}

TEST_F(TfWireTest, HostTensorCopiesIntoATFTensor) {
  std::vector<uint8_t> data(24);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  int64_t dims[] = {2, 3};
  ffi::ombrel_tf_tensor host{data.data(), data.size(), false, 2, dims, 1};
  auto w = tensor::to_wire(host);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(*w, wire_tensor(data, {2, 3}, 1));
  EXPECT_EQ(w->type_, pb::enum_value(TFDataType::FLOAT));
  EXPECT_TRUE(w->special_fields().unknown_fields().empty());
  // The dimensions are 64-bit on the wire too.
  int64_t big[] = {int64_t{1} << 40};
  ffi::ombrel_tf_tensor wide{data.data(), 0, false, 1, big, 23};
  EXPECT_EQ(tensor::to_wire(wide)->dims, std::vector<int64_t>{int64_t{1} << 40});
}

TEST_F(TfWireTest, TensorsOutsideTheRequirementsAreRefused) {
  uint8_t byte = 0;
  int64_t dim = 1;
  struct Case {
    const char* what;
    ffi::ombrel_tf_tensor t;
  };
  const Case cases[] = {
      {"null data", {nullptr, 0, false, 1, &dim, 1}},
      {"null dims", {&byte, 1, false, 1, nullptr, 1}},
      {"null dims, no dimensions", {&byte, 1, false, 0, nullptr, 1}},
      {"negative nr_dims", {&byte, 1, false, -1, &dim, 1}},
      {"type beyond TFDataType", {&byte, 1, false, 1, &dim, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tensor::to_wire(c.t).error(), Error::invalid_argument());
  }
  ffi::ombrel_tf_tensor unused_type{&byte, 1, false, 0, &dim, 0};
  EXPECT_TRUE(tensor::to_wire(unused_type).ok());
}

TEST_F(TfWireTest, EachInnerCallMakesItsOwnHostTensor) {
  TFTensor msg = wire_tensor({1, 2, 3, 4}, {2, 2}, 99);
  tensor::WireTensor w(msg);
  EXPECT_EQ(w.data_type(), DataType::unknown(99));
  auto a = w.inner();
  auto b = w.inner_mut();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_NE((*a)->data, (*b)->data);
  EXPECT_EQ(testing_host::live_tensors(), 2u);
  for (const ffi::ombrel_tf_tensor* t : {*a, static_cast<const ffi::ombrel_tf_tensor*>(*b)}) {
    EXPECT_EQ(t->data_type, 99u);
    ASSERT_EQ(t->nr_dims, 2);
    EXPECT_EQ(t->dims[1], 2);
    ASSERT_EQ(t->size, 4u);
    EXPECT_EQ(std::memcmp(t->data, msg.data.data(), 4), 0);
    // An open number outside TFDataType reaches the host but cannot travel back.
    EXPECT_EQ(tensor::to_wire(*t).error(), Error::invalid_argument());
  }
}

TEST_F(TfWireTest, WireTensorRoundTripsThroughTheHost) {
  TFTensor msg = wire_tensor({1, 2, 3, 4, 5, 6, 7, 8}, {-1, int64_t{1} << 33}, 23);
  auto t = tensor::WireTensor(msg).inner();
  ASSERT_TRUE(t.ok());
  auto back = tensor::to_wire(**t);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, msg);
}

TEST_F(TfWireTest, EmptyWireTensorStillConvertsBack) {
  TFTensor msg;
  auto t = tensor::WireTensor(msg).inner();
  ASSERT_TRUE(t.ok());
  EXPECT_NE((*t)->data, nullptr);
  EXPECT_EQ(*tensor::to_wire(**t), msg);
}

TEST_F(TfWireTest, HostRefusalsOnTheWayIn) {
  TFTensor msg = wire_tensor({1}, {1}, 1);
  testing_host::fail("ombrel_tf_tensor_new", 0);
  EXPECT_EQ(tensor::WireTensor(msg).inner().error(), Error::invalid_argument());
  testing_host::clear_failure("ombrel_tf_tensor_new");
  testing_host::fail("ombrel_tf_tensor_set_data", 9);
  EXPECT_EQ(tensor::WireTensor(msg).inner().error(), Error::runtime(9));  // data freed by us
}

TEST_F(TfWireTest, NodeConversions) {
  char name[] = "input_1";
  EXPECT_EQ(node::to_wire(ffi::ombrel_tf_node{name, 4})->name, "input_1");
  EXPECT_EQ(node::to_wire(ffi::ombrel_tf_node{name, -4})->id, -4);
  char bad[] = "in\xFFput";
  EXPECT_EQ(node::to_wire(ffi::ombrel_tf_node{bad, 1})->name, "blah");
  EXPECT_EQ(node::to_wire(ffi::ombrel_tf_node{nullptr, 1}).error(), Error::invalid_argument());

  TFNode wire;
  wire.name = "out";
  wire.id = 2;
  auto n = node::from_wire(wire);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->to_string(), "out:2");
  EXPECT_EQ(node::to_wire(*n), wire);
}

TEST_F(TfWireTest, GrpcOutput) {
  int64_t dim = 1;
  uint8_t byte = 7;
  ffi::ombrel_tf_tensor out{&byte, 1, false, 1, &dim, 3};
  auto r = inference::InferenceResult::from_vec({&out, nullptr});
  EXPECT_EQ(*inference::get_grpc_output(r, 0), wire_tensor({7}, {1}, 3));
  EXPECT_EQ(inference::get_grpc_output(r, 1).error(), Error::tensorflow(Code::Unavailable));
  EXPECT_EQ(inference::get_grpc_output(r, 2).error(), Error::tensorflow(Code::OutOfRange));
}

TEST_F(TfWireTest, ArgumentsBecomeARunRequest) {
  auto in = node::Node::new_("x", 0);
  auto out = node::Node::new_("y", 1);
  ASSERT_TRUE(in.ok() && out.ok());
  TFTensor msg = wire_tensor({5, 6}, {2}, 4);
  std::vector<uint8_t> opts = {0xAA, 0xBB};
  auto buf = buffer::Buffer::new_(opts);
  ASSERT_TRUE(buf.ok());

  inference::InferenceArgs args;
  EXPECT_EQ(inference::to_run_request(args).error(), Error::invalid_argument());  // no options
  args.set_run_options(*buf);
  ASSERT_TRUE(args.add_input(*in, tensor::WireTensor(msg)).ok());  // makes a host tensor
  EXPECT_EQ(testing_host::live_tensors(), 1u);
  args.request_output(*out);

  auto req = inference::to_run_request(args);
  ASSERT_TRUE(req.ok());
  EXPECT_EQ(req->session_id, 0u);
  EXPECT_EQ(req->model_id, 0);
  EXPECT_EQ(std::vector<uint8_t>(req->run_options.begin(), req->run_options.end()), opts);
  ASSERT_EQ(req->in_nodes.size(), 1u);
  EXPECT_EQ(req->in_nodes[0], node::to_wire(*in));
  EXPECT_EQ(req->in_tensors, std::vector<TFTensor>{msg});
  ASSERT_EQ(req->out_nodes.size(), 1u);
  EXPECT_EQ(req->out_nodes[0].name, "y");

  args.in_tensors[0] = nullptr;
  EXPECT_EQ(inference::to_run_request(args).error(), Error::invalid_argument());
}

}  // namespace
}  // namespace ombrel::ops::tensorflow
