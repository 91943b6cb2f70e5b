#include "ombrel/ops/element_types.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace ombrel::ops {
namespace {

namespace tf = tensorflow;
namespace lite = tensorflow::lite;

// Every code reads as its own kind (or UnknownValue) and converts back to itself.
template <class T>
void expect_round_trips(uint32_t first, uint32_t last) {
  for (uint32_t code : {0u, 1u, first, last, last + 1, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    T t = T::from_int(code);
    EXPECT_EQ(t.to_int(), code);
    bool known = code >= first && code <= last;
    EXPECT_EQ(t.is_unknown(), !known);
    if (known) {
      EXPECT_EQ(static_cast<uint32_t>(t.kind()), code);
      EXPECT_EQ(T::from_int(T(t.kind()).to_int()), t);  // kind -> code -> the same kind
    } else {
      EXPECT_EQ(t, T::unknown(code));
    }
  }
}

TEST(ElementTypeTest, EveryCodeRoundTrips) {
  expect_round_trips<tf::DataType>(1, 23);
  expect_round_trips<lite::Type>(0, 18);
  expect_round_trips<torch::DataType>(1, 7);
}

TEST(ElementTypeTest, TensorFlowKnowsOneToTwentyThree) {
  for (uint32_t code = 1; code <= 23; ++code) {
    EXPECT_FALSE(tf::DataType::from_int(code).is_unknown()) << code;
  }
  EXPECT_EQ(tf::DataType::from_int(1).kind(), tf::DataTypeKind::Float);
  EXPECT_EQ(tf::DataType::from_int(8).kind(), tf::DataTypeKind::Complex64);
  EXPECT_EQ(tf::DataType::from_int(23).kind(), tf::DataTypeKind::UInt64);
  EXPECT_EQ(tf::DataType::from_int(0), tf::DataType::unknown(0));
  EXPECT_EQ(tf::DataType::from_int(0).to_int(), 0u);
}

TEST(ElementTypeTest, TensorFlowLiteStartsAtNoType) {
  EXPECT_EQ(lite::Type::from_int(0).kind(), lite::TypeKind::NoType);
  EXPECT_EQ(lite::Type::from_int(1).kind(), lite::TypeKind::Float32);
  EXPECT_EQ(lite::Type::from_int(18).kind(), lite::TypeKind::Int4);
  EXPECT_EQ(lite::Type::from_int(19), lite::Type::unknown(19));
}

TEST(ElementTypeTest, TorchCodes) {
  EXPECT_EQ(torch::DataType::from_int(1).kind(), torch::DataTypeKind::UInt8);
  EXPECT_EQ(torch::DataType::from_int(7).kind(), torch::DataTypeKind::Float);
  EXPECT_EQ(torch::DataType::from_int(8), torch::DataType::unknown(8));
  EXPECT_EQ(torch::DataType::from_int(0), torch::DataType::unknown(0));
}

// A kind made from a number outside the known ones is UnknownValue with that number, so that
// it round-trips and prints like the code it came from.
template <class T>
void expect_cast_kinds_unknown(std::initializer_list<uint32_t> codes) {
  for (uint32_t code : codes) {
    SCOPED_TRACE(code);
    T t(static_cast<typename T::Kind>(code));
    EXPECT_TRUE(t.is_unknown());
    EXPECT_EQ(t.to_int(), code);
    EXPECT_EQ(t, T::from_int(code));
    std::ostringstream os;
    os << t;
    EXPECT_EQ(os.str(), "UnknownValue(" + std::to_string(code) + ")");
  }
}

TEST(ElementTypeTest, KindsOutsideTheKnownOnesAreUnknown) {
  expect_cast_kinds_unknown<tf::DataType>({0, 24, 0xFFFFFFFFu});
  expect_cast_kinds_unknown<lite::Type>({19, 0xFFFFFFFFu});
  expect_cast_kinds_unknown<torch::DataType>({0, 8, 0xFFFFFFFFu});
}

TEST(ElementTypeTest, UnknownValuesKeepTheirCode) {
  EXPECT_NE(tf::DataType::unknown(24), tf::DataType::unknown(25));
  std::ostringstream os;
  os << tf::DataType::from_int(3) << " " << torch::DataType::unknown(9) << " "
     << lite::Type::from_int(0);
  EXPECT_EQ(os.str(), "Int32 UnknownValue(9) NoType");
}

}  // namespace
}  // namespace ombrel::ops
