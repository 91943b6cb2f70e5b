#include "ttrpc/ttrpc.pb.h"

#include <gtest/gtest.h>

#include "message_test_support.h"

namespace {

using namespace msgtest;

ttrpc::Request request(std::string service, std::string method) {
  ttrpc::Request r;
  r.service = std::move(service);
  r.method = std::move(method);
  return r;
}
ttrpc::Status status(ttrpc::Code code, std::string message) {
  ttrpc::Status s;
  s.code = pb::enum_value(code);
  s.message = std::move(message);
  return s;
}
ttrpc::Response response(std::optional<ttrpc::Status> st, pb::Bytes payload) {
  ttrpc::Response r;
  r.status = std::move(st);
  r.payload = std::move(payload);
  return r;
}

TEST(Envelope, EncodeAndDecodeBothWays) {
  ttrpc::Request full = request("s", "m");
  full.payload = bytes({0x08, 0x05});
  full.timeout_nano = 1000000000;
  ttrpc::KeyValue kv;
  kv.key = "k";
  kv.value = "v";
  full.metadata = {kv, kv};
  ttrpc::Request no_deadline = request("", "");
  no_deadline.timeout_nano = -1;
  ttrpc::Status with_details = status(ttrpc::Code::OK, "");
  ttrpc::Any any;
  any.type_url = "t";
  any.value = bytes({0x01});
  with_details.details = {any};

  run_cases({
      encodes("service and method alone", request("ombrel.OmbrelAgent", "CreateSession"),
              cat({bytes({0x0A, 0x12}), text("ombrel.OmbrelAgent"), bytes({0x12, 0x0D}),
                   text("CreateSession")})),
      encodes("every request field", full,
              bytes({0x0A, 0x01, 0x73, 0x12, 0x01, 0x6D, 0x1A, 0x02, 0x08, 0x05, 0x20,
                     0x80, 0x94, 0xEB, 0xDC, 0x03, 0x2A, 0x06, 0x0A, 0x01, 0x6B, 0x12,
                     0x01, 0x76, 0x2A, 0x06, 0x0A, 0x01, 0x6B, 0x12, 0x01, 0x76})),
      encodes("negative timeout", no_deadline,
              bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})),
      encodes("response without status", response(std::nullopt, bytes({0x08, 0x07})),
              bytes({0x12, 0x02, 0x08, 0x07})),
      encodes("response with an empty status", response(ttrpc::Status{}, {}), bytes({0x0A, 0x00})),
      encodes("INVALID_ARGUMENT with a message",
              response(status(ttrpc::Code::INVALID_ARGUMENT, "bad"), {}),
              bytes({0x0A, 0x07, 0x08, 0x03, 0x12, 0x03, 0x62, 0x61, 0x64})),
      encodes("UNAUTHENTICATED is 16", status(ttrpc::Code::UNAUTHENTICATED, ""),
              bytes({0x08, 0x10})),
      encodes("status with details", with_details,
              bytes({0x1A, 0x06, 0x0A, 0x01, 0x74, 0x12, 0x01, 0x01})),
      encodes("multi-byte UTF-8 text", request("\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", ""),
              bytes({0x0A, 0x09, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9D, 0x84, 0x9E})),
  });
}

TEST(Envelope, DecodeRules) {
  ttrpc::Status code_17;
  code_17.code = 17;
  run_cases({
      decodes("empty reply payload", {}, response(std::nullopt, {})),
      decodes("code 17 is kept", bytes({0x08, 0x11}), code_17, bytes({0x08, 0x11})),
      // A merge would keep code 3 from the first status.
      decodes("second status replaces the first",
              bytes({0x0A, 0x02, 0x08, 0x03, 0x0A, 0x05, 0x12, 0x03, 0x62, 0x61, 0x64}),
              response(status(ttrpc::Code::OK, "bad"), {}),
              bytes({0x0A, 0x05, 0x12, 0x03, 0x62, 0x61, 0x64})),
      rejects<ttrpc::Request>("service not UTF-8", bytes({0x0A, 0x01, 0xC0})),
      rejects<ttrpc::Request>("method not UTF-8", bytes({0x12, 0x02, 0xC3, 0x28})),
      rejects<ttrpc::Request>("metadata key not UTF-8", bytes({0x2A, 0x03, 0x0A, 0x01, 0xFF})),
      rejects<ttrpc::Response>("status message not UTF-8", bytes({0x0A, 0x03, 0x12, 0x01, 0x80})),
      rejects<ttrpc::Status>("details type_url not UTF-8",
                             bytes({0x1A, 0x05, 0x0A, 0x03, 0xED, 0xA0, 0x80})),
      rejects<ttrpc::Status>("code outside int32", bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x08})),
  });
}

TEST(Envelope, AnyValueTakesAnyBytes) {
  auto any = decode_ok<ttrpc::Any>(bytes({0x12, 0x02, 0xFF, 0xC0}));
  ASSERT_TRUE(any);
  EXPECT_EQ(hex(any->value), "FF C0");
}

// Code is declared out of numeric order (UNAUTHENTICATED after PERMISSION_DENIED): names must
// still map to their numbers, not to their declaration positions.
TEST(EnvelopeCode, NamesAndNumbersAgree) {
  struct Case {
    const char* name;
    int32_t number;
  };
  const Case cases[] = {
      {"OK", 0},
      {"CANCELLED", 1},
      {"UNKNOWN", 2},
      {"INVALID_ARGUMENT", 3},
      {"DEADLINE_EXCEEDED", 4},
      {"NOT_FOUND", 5},
      {"ALREADY_EXISTS", 6},
      {"PERMISSION_DENIED", 7},
      {"RESOURCE_EXHAUSTED", 8},
      {"FAILED_PRECONDITION", 9},
      {"ABORTED", 10},
      {"OUT_OF_RANGE", 11},
      {"UNIMPLEMENTED", 12},
      {"INTERNAL", 13},
      {"UNAVAILABLE", 14},
      {"DATA_LOSS", 15},
      {"UNAUTHENTICATED", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto by_name = pb::enum_from_str<ttrpc::Code>(c.name);
    ASSERT_TRUE(by_name.has_value());
    EXPECT_EQ(pb::enum_value(*by_name), c.number);
    auto by_number = pb::enum_from_i32<ttrpc::Code>(c.number);
    ASSERT_TRUE(by_number.has_value());
    EXPECT_EQ(pb::enum_value(*by_number), c.number);
    EXPECT_EQ(pb::enum_name<ttrpc::Code>(c.number), std::string_view(c.name));
  }
  EXPECT_EQ(pb::enum_from_i32<ttrpc::Code>(17), std::nullopt);
  EXPECT_EQ(pb::enum_from_i32<ttrpc::Code>(-1), std::nullopt);
  EXPECT_EQ(pb::enum_from_str<ttrpc::Code>("ok"), std::nullopt);
}

}  // namespace
