#include "ombrel/ops/tensorflow/lite/wire.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrel/host_calls.h"
#include "pb/message.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::tensorflow::lite {
namespace {

using protocols::tensorflow::TFLiteTensor;
using protocols::tensorflow::TFLiteType;

class LiteWireTest : public testing_host::HostTest {};

TFLiteTensor wire_tensor(std::vector<uint8_t> data, std::vector<int32_t> dims, int32_t type) {
  TFLiteTensor t;
  t.data.assign(data.begin(), data.end());
  t.dims = std::move(dims);
  t.type_ = type;
  return t;
}

TEST_F(LiteWireTest, HostCodeTravelsUnchanged) {
  uint8_t data[12] = {};
  int32_t dims[] = {1, 3, -1};
  struct Case {
    uint32_t host_type;
    TFLiteType wire_name;  // what the schema calls the number that travels
  };
  const Case cases[] = {
      {0, TFLiteType::UNUSED},   // NoType
      {1, TFLiteType::NOTYPE},   // Float32 travels as 1
      {2, TFLiteType::FLOAT32},  // Int32
      {18, TFLiteType::UINT16},  // Int4
      {19, TFLiteType::INT4},    // no host type, but the wire knows it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_type);
    ffi::ombrel_tflite_tensor host{data, sizeof data, false, 3, dims, c.host_type};
    auto w = tensor::to_wire(host);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w->type_, static_cast<int32_t>(c.host_type));
    EXPECT_EQ(w->type_, pb::enum_value(c.wire_name));
    EXPECT_EQ(w->dims, (std::vector<int32_t>{1, 3, -1}));
    EXPECT_EQ(w->data.size(), 12u);
  }
  ffi::ombrel_tflite_tensor beyond{data, sizeof data, false, 3, dims, 20};
  EXPECT_EQ(tensor::to_wire(beyond).error(), Error::invalid_argument());
  ffi::ombrel_tflite_tensor no_data{nullptr, 0, false, 3, dims, 1};
  EXPECT_EQ(tensor::to_wire(no_data).error(), Error::invalid_argument());
}

TEST_F(LiteWireTest, WireTensorMakesAHostTensor) {
  TFLiteTensor msg = wire_tensor({9, 8}, {2, -1}, 1);
  tensor::WireTensor w(msg);
  EXPECT_EQ(w.data_type(), Type(TypeKind::Float32));
  auto t = w.inner();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->data_type, 1u);
  EXPECT_EQ((*t)->dims[1], -1);
  EXPECT_EQ(*tensor::to_wire(**t), msg);
}

TEST_F(LiteWireTest, GrpcOutputMissingIsError) {
  uint8_t byte = 1;
  int32_t dim = 1;
  ffi::ombrel_tflite_tensor out{&byte, 1, false, 1, &dim, 1};
  auto r = inference::InferenceResult::from_vec({&out, nullptr});
  EXPECT_EQ(*inference::get_grpc_output(r, 0), wire_tensor({1}, {1}, 1));
  EXPECT_EQ(inference::get_grpc_output(r, 1).error(), Error::tensorflow_lite(Code::Error));
  EXPECT_EQ(inference::get_grpc_output(r, 2).error(), Error::tensorflow_lite(Code::Error));
}

TEST_F(LiteWireTest, ArgumentsBecomeARunRequest) {
  TFLiteTensor msg = wire_tensor({1, 2, 3, 4}, {4}, 3);
  inference::InferenceArgs args;
  ASSERT_TRUE(args.add_input(tensor::WireTensor(msg)).ok());
  args.set_nr_outputs(2);
  auto req = inference::to_run_request(args);
  ASSERT_TRUE(req.ok());
  EXPECT_EQ(req->session_id, 0u);
  EXPECT_EQ(req->model_id, 0);
  EXPECT_EQ(req->in_tensors, std::vector<TFLiteTensor>{msg});
  EXPECT_EQ(req->nr_outputs, 2);
  args.in_tensors.push_back(nullptr);
  EXPECT_EQ(inference::to_run_request(args).error(), Error::invalid_argument());
}

}  // namespace
}  // namespace ombrel::ops::tensorflow::lite
