/*
 * Pins the wire bytes of the TensorFlow and TensorFlow Lite messages, the inputs their decoders
 * accept or refuse, and the behaviour of their response oneofs and enums. Builders make the
 * expected messages, and the tables built from them run through run_cases. The accessor tests
 * depend on call order, since take, clear and mut change which member is held for the steps that
 * follow.
 */
#include "protocols/tensorflow.pb.h"

#include <gtest/gtest.h>

#include "message_test_support.h"

namespace {

using namespace msgtest;
using namespace protocols::tensorflow;
using protocols::error::OmbrelError;

// The ten-byte varint for -1. It serves int64 and int32 fields alike, because a negative int32 is
// sign-extended to 64 bits before it is written.
const pb::Bytes kMinusOne = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});

// Works for the load and unload requests of both kinds, since they share the two field names; the
// caller has to name the type, as it cannot be deduced from the arguments.
template <class Load>
Load load(uint32_t session_id, int64_t model_id) {
  Load m;
  m.session_id = session_id;
  m.model_id = model_id;
  return m;
}
// The type is a plain int32_t and not a TFDataType, so that rows can use numbers without an
// enumerator, such as 99.
TFTensor tensor(pb::Bytes data, std::vector<int64_t> dims, int32_t type) {
  TFTensor t;
  t.data = std::move(data);
  t.dims = std::move(dims);
  t.type_ = type;
  return t;
}
TFLiteTensor lite_tensor(std::vector<int32_t> dims, int32_t type) {
  TFLiteTensor t;
  t.dims = std::move(dims);
  t.type_ = type;
  return t;
}
TFNode node(std::string name, int32_t id) {
  TFNode n;
  n.name = std::move(name);
  n.id = id;
  return n;
}
// Inside an error, ombrel_error is field 1 and agent_error field 2, so code 3 here gives 08 03 and
// agent code 5 gives 10 05.
OmbrelError ombrel_error(int64_t code) {
  OmbrelError e;
  e.set_ombrel_error(code);
  return e;
}
OmbrelError agent_error(int64_t code) {
  OmbrelError e;
  e.set_agent_error(code);
  return e;
}
// Leaves error absent, which is not the same as an empty error: unloaded(false) encodes to
// nothing, but unloaded(false, OmbrelError{}) encodes to 12 00.
TensorflowModelUnloadResponse unloaded(bool success) {
  TensorflowModelUnloadResponse m;
  m.success = success;
  return m;
}
TensorflowModelUnloadResponse unloaded(bool success, OmbrelError error) {
  TensorflowModelUnloadResponse m = unloaded(success);
  m.error = std::move(error);
  return m;
}
constexpr int32_t kFloat = pb::enum_value(TFDataType::FLOAT);

// Covers the zero rules in one table: a zero scalar is left out, an empty member that is held is
// written with length 00, and a response with nothing held has no bytes.
TEST(TensorflowMessages, EncodeAndDecodeBothWays) {
  TensorflowModelLoadResponse graph;
  graph.set_graph_def(text("abc"));
  TensorflowModelLoadResponse empty_graph;
  empty_graph.set_graph_def({});
  TensorflowModelLoadResponse load_failed;
  load_failed.set_error(agent_error(5));
  // In this response the error is member 2 and gives 12 00. In the run response the error is
  // member 1, so the same empty error gives 0A 00.
  TensorflowModelLoadResponse empty_load_error;
  empty_load_error.set_error({});

  // The nested lengths follow from dropped zeros. Node a has id 0 and takes three bytes, 0A 01 61;
  // node b has id 1 and takes five, 0A 01 62 10 01. The tensor has no data, so its five bytes are
  // dims 12 01 01 and type 18 01.
  TensorflowModelRunRequest run;
  run.session_id = 1;
  run.model_id = 7;
  run.in_nodes = {node("a", 0)};
  run.in_tensors = {tensor({}, {1}, kFloat)};
  run.out_nodes = {node("b", 1)};
  TensorflowModelRunResponse ran;
  // The tensor takes 6 bytes for data, 3 for dims and 2 for type, so its length is 0B. Its own tag
  // and length add two, which makes the result's length 0D.
  ran.mut_result().out_tensors = {tensor(bytes({0, 0, 0x80, 0x3F}), {1}, kFloat)};
  TensorflowLiteModelRunRequest lite_run;
  lite_run.session_id = 1;
  lite_run.model_id = 7;
  // An empty dims list writes no packed run at all, so this tensor is just 18 01.
  lite_run.in_tensors = {lite_tensor({}, 1)};
  lite_run.nr_outputs = 1;
  TensorflowLiteModelLoadResponse lite_failed;
  // A code set to 0 is still written, as 08 00, because ombrel_error is a oneof member and being
  // held counts, not its value.
  lite_failed.set_error(ombrel_error(0));
  TensorflowModelRunResponse empty_run_error;
  empty_run_error.set_error({});
  TensorflowLiteModelRunRequest lite_minus_one;
  lite_minus_one.nr_outputs = -1;

  // Shared by four request types: session 0 is left out, so what remains is model_id under tag 10.
  const pb::Bytes model_minus_one = cat({bytes({0x10}), kMinusOne});
  // In the lite tensor row 224 takes two bytes, E0 01 (96 + 128), so two dims make a run of length
  // 03.
  run_cases({
      encodes("load request", load<TensorflowModelLoadRequest>(1, 2),
              bytes({0x08, 0x01, 0x10, 0x02})),
      encodes("load, model -1", load<TensorflowModelLoadRequest>(0, -1), model_minus_one),
      encodes("unload, model -1", load<TensorflowModelUnloadRequest>(0, -1), model_minus_one),
      encodes("lite load, model -1", load<TensorflowLiteModelLoadRequest>(0, -1), model_minus_one),
      encodes("lite unload, model -1", load<TensorflowLiteModelUnloadRequest>(0, -1),
              model_minus_one),
      encodes("graph_def abc", graph, bytes({0x0A, 0x03, 0x61, 0x62, 0x63})),
      encodes("empty graph_def", empty_graph, bytes({0x0A, 0x00})),
      encodes("load error is member 2", load_failed, bytes({0x12, 0x02, 0x10, 0x05})),
      encodes("empty load error", empty_load_error, bytes({0x12, 0x00})),
      encodes("empty run error", empty_run_error, bytes({0x0A, 0x00})),
      encodes("unload success", unloaded(true), bytes({0x08, 0x01})),
      encodes("unload, empty error", unloaded(false, OmbrelError{}), bytes({0x12, 0x00})),
      encodes("unload, both", unloaded(true, ombrel_error(3)),
              bytes({0x08, 0x01, 0x12, 0x02, 0x08, 0x03})),
      encodes("unload, nothing", unloaded(false), {}),
      encodes("tensor", tensor(bytes({1, 2}), {2, 3}, kFloat),
              bytes({0x0A, 0x02, 0x01, 0x02, 0x12, 0x02, 0x02, 0x03, 0x18, 0x01})),
      encodes("tensor dims -1", tensor({}, {-1}, 0), cat({bytes({0x12, 0x0A}), kMinusOne})),
      encodes("tensor type 99", tensor({}, {}, 99), bytes({0x18, 0x63})),
      encodes("tensor negative type", tensor({}, {}, -1), cat({bytes({0x18}), kMinusOne})),
      encodes("lite tensor", lite_tensor({1, 224}, 2),
              bytes({0x12, 0x03, 0x01, 0xE0, 0x01, 0x18, 0x02})),
      encodes("lite tensor dims -1", lite_tensor({-1}, 0), cat({bytes({0x12, 0x0A}), kMinusOne})),
      encodes("lite tensor of the host's Float32", lite_tensor({}, 1), bytes({0x18, 0x01})),
      encodes("lite tensor of the host's NoType", lite_tensor({}, 0), {}),
      encodes("node in", node("in", 0), bytes({0x0A, 0x02, 0x69, 0x6E})),
      encodes("node id -1", node("", -1), cat({bytes({0x10}), kMinusOne})),
      encodes("run request", run,
              bytes({0x08, 0x01, 0x10, 0x07, 0x22, 0x03, 0x0A, 0x01, 0x61, 0x2A, 0x05, 0x12,
                     0x01, 0x01, 0x18, 0x01, 0x32, 0x05, 0x0A, 0x01, 0x62, 0x10, 0x01})),
      encodes("run response", ran,
              bytes({0x12, 0x0D, 0x0A, 0x0B, 0x0A, 0x04, 0x00, 0x00, 0x80, 0x3F, 0x12, 0x01, 0x01,
                     0x18, 0x01})),
      encodes("lite run request", lite_run,
              bytes({0x08, 0x01, 0x10, 0x07, 0x1A, 0x02, 0x18, 0x01, 0x20, 0x01})),
      encodes("lite run, nr_outputs -1", lite_minus_one, cat({bytes({0x20}), kMinusOne})),
      encodes("lite load error ombrel_error 0", lite_failed, bytes({0x0A, 0x02, 0x08, 0x00})),
      encodes("lite load success", TensorflowLiteModelLoadResponse{}, {}),
      encodes("lite unload success", TensorflowLiteModelUnloadResponse{}, {}),
  });
}

// Rows with four arguments also check what the decoded message encodes to, which shows where input
// is normalized: success 2 is read as true and written back as 1, and single dims values are
// written as one packed run.
TEST(TensorflowMessages, DecodeRules) {
  // The error that comes first on the wire is dropped when graph_def follows, because both belong
  // to one oneof.
  TensorflowModelLoadResponse graph_41;
  graph_41.set_graph_def(bytes({0x41}));
  TensorflowModelLoadResponse empty_graph;
  empty_graph.set_graph_def({});
  // An empty entry still counts as a list element. The two lists arrive as 32 00 22 00 and are
  // written back in field order, in_nodes first.
  TensorflowModelRunRequest two_empty_entries;
  two_empty_entries.in_nodes.emplace_back();
  two_empty_entries.out_nodes.emplace_back();
  // Unknown fields are written after the known ones, so 38 01 moves from the front to the end.
  TensorflowModelRunRequest with_field_7;
  with_field_7.out_nodes.emplace_back();
  with_field_7 = with_unknown_varints(with_field_7, {{7, 1}});
  // Packing applies to repeated fields only. The type is a single value, so a length-delimited
  // field 3 does not set it and is kept as unknown bytes.
  TFTensor packed_type;
  packed_type.mut_special_fields().mut_unknown_fields().add_length_delimited(3, bytes({0x05}));
  TensorflowModelLoadRequest fixed32_session;
  fixed32_session.mut_special_fields().mut_unknown_fields().add_fixed32(1, 1);

  // In the five-byte dims row, FF FF FF FF 0F is 4294967295 and not -1, because int64 values are
  // not sign-extended from 32 bits; -1 has to come in its ten-byte form.
  run_cases({
      decodes("empty graph_def is held", bytes({0x0A, 0x00}), empty_graph, bytes({0x0A, 0x00})),
      decodes("graph_def after error wins", bytes({0x12, 0x00, 0x0A, 0x01, 0x41}), graph_41,
              bytes({0x0A, 0x01, 0x41})),
      decodes("unload, empty error present", bytes({0x12, 0x00}), unloaded(false, OmbrelError{}),
              bytes({0x12, 0x00})),
      decodes("unload, empty input", {}, unloaded(false)),
      decodes("unload, success 2 reads true", bytes({0x08, 0x02}), unloaded(true),
              bytes({0x08, 0x01})),
      // A merge would keep ombrel_error 3.
      decodes("unload error twice is replaced", bytes({0x12, 0x02, 0x08, 0x03, 0x12, 0x00}),
              unloaded(false, OmbrelError{}), bytes({0x12, 0x00})),
      decodes("dims one by one", bytes({0x10, 0x02, 0x10, 0x03}), tensor({}, {2, 3}, 0),
              bytes({0x12, 0x02, 0x02, 0x03})),
      decodes("dims packed and single mixed",
              bytes({0x12, 0x01, 0x02, 0x10, 0x03, 0x12, 0x01, 0x04}), tensor({}, {2, 3, 4}, 0),
              bytes({0x12, 0x03, 0x02, 0x03, 0x04})),
      decodes("type 99 stays", bytes({0x18, 0x63}), tensor({}, {}, 99), bytes({0x18, 0x63})),
      decodes("lite dims -1 sign-extended", cat({bytes({0x12, 0x0A}), kMinusOne}),
              lite_tensor({-1}, 0)),
      decodes("tensor dims five-byte entry", bytes({0x12, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
              tensor({}, {4294967295}, 0)),
      decodes("data takes any bytes", bytes({0x0A, 0x01, 0xFF}), tensor(bytes({0xFF}), {}, 0)),
      decodes("entries of two lists interleaved", bytes({0x32, 0x00, 0x22, 0x00}),
              two_empty_entries, bytes({0x22, 0x00, 0x32, 0x00})),
      decodes("field 7 goes after out_nodes", bytes({0x38, 0x01, 0x32, 0x00}), with_field_7,
              bytes({0x32, 0x00, 0x38, 0x01})),
      decodes("packed type is an unknown field", bytes({0x1A, 0x01, 0x05}), packed_type,
              bytes({0x1A, 0x01, 0x05})),
      decodes("session_id as fixed32 is an unknown field", bytes({0x0D, 0x01, 0x00, 0x00, 0x00}),
              fixed32_session, bytes({0x0D, 0x01, 0x00, 0x00, 0x00})),
      decodes("node id -1", cat({bytes({0x10}), kMinusOne}), node("", -1)),
  });
}

// int32 fields refuse values out of range rather than cutting them down to 32 bits. The five-byte
// form that TFTensor reads as 4294967295 fails for the lite dims, and 80 80 80 80 08 is 2^31, the
// first value too large.
TEST(TensorflowMessages, DecodeFailuresOfThisFile) {
  // Strings must be UTF-8 and FF never occurs in it, whereas the bytes field data accepts it. The
  // last row shows that a bad string in a nested node fails the whole request.
  run_cases({
      rejects<TFNode>("name not UTF-8", bytes({0x0A, 0x01, 0xFF})),
      rejects<TFLiteTensor>("lite dims five-byte -1",
                            bytes({0x12, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})),
      rejects<TFLiteTensor>("lite dims single entry above 2^31-1",
                            bytes({0x10, 0x80, 0x80, 0x80, 0x80, 0x08})),
      rejects<TFTensor>("type above 2^31-1", bytes({0x18, 0x80, 0x80, 0x80, 0x80, 0x08})),
      rejects<TensorflowLiteModelRunRequest>("nr_outputs above 2^31-1",
                                             bytes({0x20, 0x80, 0x80, 0x80, 0x80, 0x08})),
      rejects<TensorflowModelRunRequest>("an in_nodes name not UTF-8",
                                         bytes({0x22, 0x03, 0x0A, 0x01, 0xFF})),
  });
}

// Walks one response through its states: unset, error held, cleared, then graph_def held and
// taken. Getting or taking graph_def while it is not held gives empty bytes and does not make it
// the held member.
TEST(TensorflowOneofs, LoadResponseGraphDefAccessors) {
  auto r = decode_ok<TensorflowModelLoadResponse>({});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_error());
  EXPECT_FALSE(r->has_graph_def());
  EXPECT_TRUE(r->graph_def().empty());
  EXPECT_TRUE(r->take_graph_def().empty());
  EXPECT_FALSE(r->result_.has_value());

  r->set_error(agent_error(1));
  EXPECT_TRUE(r->graph_def().empty());
  EXPECT_TRUE(r->take_graph_def().empty());
  EXPECT_TRUE(r->has_error());  // taking another member leaves the error
  // Clearing graph_def unsets the oneof although the error is the member held.
  r->clear_graph_def();
  EXPECT_FALSE(r->result_.has_value());

  // mut makes graph_def the held member and returns a reference, so the assignment lands in the
  // message.
  r->mut_graph_def() = bytes({0x01, 0x02});
  EXPECT_EQ(hex(r->take_graph_def()), "01 02");
  EXPECT_FALSE(r->result_.has_value());
}

// An error with neither code set still means failure: 0A 00 holds one, and empty input holds none.
// Callers have to test has_error, since the codes alone would make both look alike.
TEST(TensorflowOneofs, LiteResponsesSignalFailureByPresence) {
  auto failed = decode_ok<TensorflowLiteModelUnloadResponse>(bytes({0x0A, 0x00}));
  ASSERT_TRUE(failed);
  ASSERT_TRUE(failed->has_error());
  EXPECT_FALSE(failed->error().has_ombrel_error());
  EXPECT_FALSE(failed->error().has_agent_error());

  auto ok = decode_ok<TensorflowLiteModelUnloadResponse>({});
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->has_error());
  EXPECT_FALSE(ok->result_.has_value());
}

TEST(TensorflowOneofs, RunResponseTakeResultMovesTheTensorsOut) {
  TensorflowLiteModelRunResponse r;
  r.mut_result().out_tensors = {lite_tensor({2}, 3), lite_tensor({}, 0)};
  // Taking the error while the result is held returns a default and leaves the result for the next
  // line.
  EXPECT_TRUE(same_message(r.take_error(), OmbrelError{}));
  InferenceLiteResult out = r.take_result();
  EXPECT_FALSE(r.has_result());
  // Both tensors count, the second one included, although it has only default values. The size is
  // asserted before the first is indexed.
  ASSERT_EQ(out.out_tensors.size(), 2u);
  EXPECT_EQ(out.out_tensors[0].type_, 3);
}

// 19 and 23 are accepted and the next numbers, 20 and 24, are not; numbers without an enumerator
// give nullopt instead of a cast value, and so do negative ones.
TEST(TensorflowEnums, FromI32AndFromStr) {
  EXPECT_EQ(pb::enum_from_i32<TFLiteType>(19), TFLiteType::INT4);
  EXPECT_EQ(pb::enum_from_i32<TFLiteType>(20), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<TFDataType>(23), TFDataType::UINT64);
  EXPECT_EQ(pb::enum_from_i32<TFDataType>(24), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<TFDataType>(-1), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<TFLiteType>(-1), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<TFDataType>(0), TFDataType::UNUSED);
  EXPECT_EQ(pb::enum_from_i32<TFDataType>(99), std::nullopt);
  // The wire number of the host's Float32 is the schema's NOTYPE.
  EXPECT_EQ(pb::enum_from_i32<TFLiteType>(1), TFLiteType::NOTYPE);

  // Names must match exactly: a different case, a trailing space or an empty string gives nullopt.
  EXPECT_EQ(pb::enum_from_str<TFDataType>("FLOAT"), TFDataType::FLOAT);
  EXPECT_EQ(pb::enum_from_str<TFDataType>("float"), std::nullopt);
  EXPECT_EQ(pb::enum_from_str<TFDataType>("FLOAT "), std::nullopt);
  EXPECT_EQ(pb::enum_from_str<TFDataType>(""), std::nullopt);
  EXPECT_EQ(pb::enum_from_str<TFLiteType>("FLOAT32"), TFLiteType::FLOAT32);
  EXPECT_EQ(pb::enum_from_str<TFLiteType>("INT4"), TFLiteType::INT4);
  // enum_value goes the other way and returns the numbers that enum_from_i32 accepted above.
  EXPECT_EQ(pb::enum_value(TFLiteType::INT4), 19);
  EXPECT_EQ(pb::enum_value(TFDataType::UINT64), 23);
}

}  // namespace
