#include "protocols/sync/agent_ttrpc_server.h"

#include <gtest/gtest.h>

#include <tuple>

#include "pb/message.h"

namespace protocols::sync::agent_ttrpc {
namespace {

template <class M>
class BlockingMethodTest : public ::testing::Test {};

using Records = ::testing::Types<
    CreateSessionMethod, UpdateSessionMethod, DestroySessionMethod, CreateResourceMethod,
    RegisterResourceMethod, UnregisterResourceMethod, DestroyResourceMethod,
    ImageClassificationMethod, TensorflowModelLoadMethod, TensorflowModelUnloadMethod,
    TensorflowModelRunMethod, TensorflowLiteModelLoadMethod, TensorflowLiteModelUnloadMethod,
    TensorflowLiteModelRunMethod, TorchJitloadForwardMethod, GenopMethod, GetTimersMethod>;
TYPED_TEST_SUITE(BlockingMethodTest, Records);

// Real failures of the record's own message types, so each conversion sees what it would see.
TYPED_TEST(BlockingMethodTest, ConversionsKeepTheProtobufTextAlone) {
  const pb::Bytes truncated = {0x0A, 0x7F};  // a length prefix longer than the input
  auto decoded = pb::decode<typename TypeParam::Request>(truncated);
  ASSERT_FALSE(decoded);
  const pb::Error decode_error = decoded.error();

  typename TypeParam::Reply reply;
  // An all-default reply encodes to nothing, so a one-byte buffer makes the encoder fail.
  pb::Bytes small(1);
  auto wrong = pb::encode_to(reply, std::span<uint8_t>(small));
  ASSERT_FALSE(wrong);
  const pb::Error encode_error = wrong.error();
  const pb::Error flush_error{pb::ErrorKind::Output, "flush failed"};

  const std::tuple<ttrpc::RpcError, const pb::Error&> cases[] = {
      {TypeParam::decode_failure(decode_error), decode_error},
      {TypeParam::encode_failure(encode_error), encode_error},
      {TypeParam::flush_failure(flush_error), flush_error},
  };
  for (const auto& [got, source] : cases) {
    EXPECT_EQ(got.kind(), ttrpc::RpcError::Kind::OtherFailure);
    EXPECT_EQ(got.text(), source.text());
    EXPECT_FALSE(got.text().empty());
  }
}

}  // namespace
}  // namespace protocols::sync::agent_ttrpc
