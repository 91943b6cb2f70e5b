#include "ombrel/lib.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

namespace ombrel {
namespace {

namespace tf = ops::tensorflow;
namespace lite = ops::tensorflow::lite;
namespace torch = ops::torch;

TEST(ErrorTest, DisplayTexts) {
  struct Case {
    Error error;
    Error::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {Error::runtime(5), Error::Kind::Runtime, "Ombrel runtime error 5"},
      {Error::invalid_argument(), Error::Kind::InvalidArgument,
       "An invalid argument was given to us"},
      {Error::uninitialized(), Error::Kind::Uninitialized, "Uninitialized Ombrel object"},
      {Error::tensorflow(tf::Code::OutOfRange), Error::Kind::TensorFlow,
       "TensorFlow error: OutOfRange"},
      {Error::tensorflow(tf::Code::Unkown), Error::Kind::TensorFlow, "TensorFlow error: Unkown"},
      {Error::tensorflow_lite(lite::Code::DelegateDataReadError), Error::Kind::TensorFlowLite,
       "TensorFlow Lite error: DelegateDataReadError"},
      {Error::torch(torch::Code::Unavailable), Error::Kind::Torch, "Torch error: Unavailable"},
      {Error::others("disk on fire"), Error::Kind::Others, "Error: disk on fire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.to_string(), c.text);
    std::ostringstream os;
    os << c.error;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(ErrorTest, EqualityLooksAtKindAndPayload) {
  EXPECT_EQ(Error::runtime(3), Error::runtime(3));
  EXPECT_NE(Error::runtime(3), Error::runtime(4));
  EXPECT_NE(Error::tensorflow(tf::Code::Internal), Error::torch(torch::Code::Internal));
  EXPECT_NE(Error::invalid_argument(), Error::uninitialized());
}

TEST(HostStatusTest, ZeroIsSuccessAnythingElseKeepsItsBits) {
  EXPECT_TRUE(from_status(0).ok());
  struct Case {
    int status;
    uint32_t carried;
    std::string text;
  };
  const Case cases[] = {
      {-1, 4294967295u, "Ombrel runtime error 4294967295"},
      {1, 1, "Ombrel runtime error 1"},
      {22, 22, "Ombrel runtime error 22"},
      {INT_MIN, 2147483648u, "Ombrel runtime error 2147483648"},
      {INT_MAX, 2147483647u, "Ombrel runtime error 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto r = from_status(c.status);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), Error::Kind::Runtime);
    EXPECT_EQ(r.error().runtime_status(), c.carried);
    EXPECT_EQ(r.error().to_string(), c.text);
  }
}

TEST(OmbrelIdTest, Conversions) {
  struct Case {
    const char* what;
    OmbrelId id;
    bool has_id;
    int64_t as_i64;
    uint32_t as_u32;
    std::string text;
  };
  const Case cases[] = {
      {"i64 0", OmbrelId::from_i64(0), false, 0, 0, "'Uninitialized object'"},
      {"i64 -5", OmbrelId::from_i64(-5), false, 0, 0, "'Uninitialized object'"},
      {"i64 min", OmbrelId::from_i64(INT64_MIN), false, 0, 0, "'Uninitialized object'"},
      {"i64 1", OmbrelId::from_i64(1), true, 1, 1, "1"},
      {"i64 2^32+7", OmbrelId::from_i64((int64_t{1} << 32) + 7), true, (int64_t{1} << 32) + 7, 7,
       "4294967303"},
      {"i64 max", OmbrelId::from_i64(INT64_MAX), true, INT64_MAX, 0xFFFFFFFF,
       "9223372036854775807"},
      {"u32 0", OmbrelId::from_u32(0), true, 0, 0, "0"},
      {"u32 max", OmbrelId::from_u32(0xFFFFFFFF), true, 4294967295, 0xFFFFFFFF, "4294967295"},
      {"default", OmbrelId(), false, 0, 0, "'Uninitialized object'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.id.has_id(), c.has_id);
    EXPECT_EQ(c.id.to_i64(), c.as_i64);
    EXPECT_EQ(c.id.to_u32(), c.as_u32);
    EXPECT_EQ(c.id.to_string(), c.text);
    std::ostringstream os;
    os << c.id;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(StatusCodeTest, TensorFlowAndTorchNamesFollowTheGrpcCodes) {
  const char* const names[] = {
      "Ok",       "Cancelled",      "Unkown",           "InvalidArgument",   "DeadlineExceeded",
      "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
      "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
      "DataLoss", "Unauthenticated"};
  for (uint8_t v = 0; v < std::size(names); ++v) {
    SCOPED_TRACE(names[v]);
    auto tf_code = static_cast<tf::Code>(v);
    EXPECT_EQ(tf::to_u8(tf_code), v);
    EXPECT_EQ(tf::name(tf_code), names[v]);
    EXPECT_EQ(torch::name(static_cast<torch::Code>(v)), names[v]);
    std::ostringstream os;
    os << tf_code;
    EXPECT_EQ(os.str(), names[v]);
  }
  EXPECT_EQ(tf::name(static_cast<tf::Code>(17)), "");
}

TEST(StatusCodeTest, TensorFlowLiteNames) {
  const char* const names[] = {"Ok",
                               "Error",
                               "DelegateError",
                               "ApplicationError",
                               "DelegateDataNotFound",
                               "DelegateDataWriteError",
                               "DelegateDataReadError",
                               "UnresolvedOps",
                               "Cancelled"};
  for (uint8_t v = 0; v < std::size(names); ++v) {
    EXPECT_EQ(lite::name(static_cast<lite::Code>(v)), names[v]);
  }
  EXPECT_EQ(lite::name(static_cast<lite::Code>(9)), "");
}

}  // namespace
}  // namespace ombrel
