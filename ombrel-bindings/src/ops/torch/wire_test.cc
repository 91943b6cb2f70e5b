#include "ombrel/ops/torch/wire.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrel/host_calls.h"
#include "pb/message.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::torch {
namespace {

using protocols::torch::TorchTensor;

class TorchWireTest : public testing_host::HostTest {};

TorchTensor wire_tensor(std::vector<uint8_t> data, std::vector<uint32_t> dims, int32_t type) {
  TorchTensor t;
  t.data.assign(data.begin(), data.end());
  t.dims = std::move(dims);
  t.type_ = type;
  return t;
}

TEST_F(TorchWireTest, DimensionsKeepTheirBits) {
  uint8_t data[4] = {0, 0, 0x80, 0x3F};
  int32_t dims[] = {-1, 224, INT32_MIN};
  ffi::ombrel_torch_tensor host{data, 4, 1, 3, dims, 7};
  auto w = tensor::to_wire(host);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(*w, wire_tensor({0, 0, 0x80, 0x3F}, {4294967295u, 224, 2147483648u}, 7));
  // And the same bits come back into a host tensor.
  auto t = tensor::WireTensor(*w).inner();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->dims[0], -1);
  EXPECT_EQ((*t)->dims[2], INT32_MIN);
  EXPECT_EQ(*tensor::to_wire(**t), *w);
}

TEST_F(TorchWireTest, TypesBeyondTorchDataTypeAreRefused) {
  uint8_t byte = 0;
  int32_t dim = 1;
  ffi::ombrel_torch_tensor ok{&byte, 1, 0, 1, &dim, 7};
  ffi::ombrel_torch_tensor beyond{&byte, 1, 0, 1, &dim, 8};
  ffi::ombrel_torch_tensor negative{&byte, 1, 0, -3, &dim, 1};
  EXPECT_TRUE(tensor::to_wire(ok).ok());
  EXPECT_EQ(tensor::to_wire(beyond).error(), Error::invalid_argument());
  EXPECT_EQ(tensor::to_wire(negative).error(), Error::invalid_argument());
  TorchTensor nine = wire_tensor({}, {}, 9);
  EXPECT_EQ(tensor::WireTensor(nine).data_type(), DataType::unknown(9));
}

TEST_F(TorchWireTest, GrpcOutput) {
  uint8_t byte = 1;
  int32_t dim = 2;
  ffi::ombrel_torch_tensor out{&byte, 1, 0, 1, &dim, 4};
  auto r = inference::InferenceResult::from_vec({&out, nullptr});
  EXPECT_EQ(*inference::get_grpc_output(r, 0), wire_tensor({1}, {2}, 4));
  EXPECT_EQ(inference::get_grpc_output(r, 1).error(), Error::torch(Code::Unavailable));
  EXPECT_EQ(inference::get_grpc_output(r, 2).error(), Error::torch(Code::OutOfRange));
}

TEST_F(TorchWireTest, ArgumentsBecomeAForwardRequest) {
  TorchTensor msg = wire_tensor({1}, {1, 3}, 7);
  inference::InferenceArgs args;
  ASSERT_TRUE(args.add_input(tensor::WireTensor(msg)).ok());
  args.set_nr_outputs(1);
  auto bare = inference::to_run_request(args);  // no run options: empty ones
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->run_options.empty());
  EXPECT_EQ(bare->in_tensors, std::vector<TorchTensor>{msg});
  EXPECT_EQ(bare->nr_outputs, 1);

  std::vector<uint8_t> opts = {3, 1, 4};
  auto buf = buffer::Buffer::new_(opts);
  ASSERT_TRUE(buf.ok());
  args.set_run_options(*buf);
  auto req = inference::to_run_request(args);
  ASSERT_TRUE(req.ok());
  EXPECT_EQ(std::vector<uint8_t>(req->run_options.begin(), req->run_options.end()), opts);
  EXPECT_EQ(req->session_id, 0u);
  EXPECT_EQ(req->model_id, 0);

  // Matches the wire example: session 1, model 5, one tensor, one output.
  TorchTensor ex = wire_tensor({0, 0, 0x80, 0x3F}, {1, 3, 224, 224}, 7);
  inference::InferenceArgs one;
  ASSERT_TRUE(one.add_input(tensor::WireTensor(ex)).ok());
  one.set_nr_outputs(1);
  auto r = inference::to_run_request(one);
  ASSERT_TRUE(r.ok());
  r->session_id = 1;
  r->model_id = 5;
  auto bytes = pb::encode(*r);
  ASSERT_TRUE(bytes.ok());
  const std::vector<uint8_t> expected = {0x08, 0x01, 0x10, 0x05, 0x22, 0x10, 0x0A, 0x04,
                                         0x00, 0x00, 0x80, 0x3F, 0x12, 0x06, 0x01, 0x03,
                                         0xE0, 0x01, 0xE0, 0x01, 0x18, 0x07, 0x28, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), expected);
}

}  // namespace
}  // namespace ombrel::ops::torch
