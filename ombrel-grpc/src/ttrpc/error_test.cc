/*
 * Pins the exact debug text of errors and the rule that an error exposes just the value of its
 * kind. A table of errors and expected strings covers the formats, and direct checks cover the
 * accessors' fallbacks and equality. The texts are compared whole, so a change in spacing,
 * escaping or field order fails here.
 */
#include "ttrpc/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ttrpc {
namespace {

TEST(RpcError, DebugTextIsKindNameAndValueInParentheses) {
  Status detailed;
  detailed.code = pb::enum_value(Code::NOT_FOUND);
  detailed.message = "no \"such\" session";
  Any any;
  any.type_url = "t";
  any.value = {1, 2};
  detailed.details.push_back(any);
  Status unnamed;
  // One past the last named code, UNAUTHENTICATED (16), so the text must fall back to the digits.
  unnamed.code = 17;

  struct Case {
    RpcError error;
    const char* text;
  };
  const Case cases[] = {
      {RpcError::socket_failure("Connection reset by peer"),
       R"(SocketFailure("Connection reset by peer"))"},
      {RpcError::other_failure("a\\b\n\"c\"\x01"), R"(OtherFailure("a\\b\n\"c\"\u{1}"))"},
      {RpcError::status_reply(Code::INVALID_ARGUMENT, "too big"),
       R"(StatusReply(Status { code: INVALID_ARGUMENT, message: "too big", details: [] }))"},
      {RpcError::status_reply(detailed),
       R"(StatusReply(Status { code: NOT_FOUND, message: "no \"such\" session", )"
       R"(details: [Any { type_url: "t", value: [1, 2] }] }))"},
      // Numbered by value, not by the schema's declaration order.
      {RpcError::status_reply(Code::RESOURCE_EXHAUSTED, ""),
       R"(StatusReply(Status { code: RESOURCE_EXHAUSTED, message: "", details: [] }))"},
      {RpcError::status_reply(Code::UNAUTHENTICATED, ""),
       R"(StatusReply(Status { code: UNAUTHENTICATED, message: "", details: [] }))"},
      {RpcError::status_reply(unnamed),
       R"(StatusReply(Status { code: 17, message: "", details: [] }))"},
      {RpcError::os_error(ECONNREFUSED), "OsError(ECONNREFUSED)"},
      {RpcError::os_error(ENOENT), "OsError(ENOENT)"},
      {RpcError::os_error(EAGAIN), "OsError(EAGAIN)"},
      {RpcError::os_error(99999), "OsError(99999)"},
      {RpcError::send_side_closed(), "SendSideClosed"},
      {RpcError::receive_side_closed(), "ReceiveSideClosed"},
      {RpcError::end_of_stream(), "EndOfStream"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.debug_text(), c.text);
}

// Asking an error for a value it doesn't hold gives 0, an empty text or a default status, not an
// exception.
TEST(RpcError, CarriesExactlyItsKindsValue) {
  auto s = RpcError::socket_failure("x");
  EXPECT_EQ(s.kind(), RpcError::Kind::SocketFailure);
  EXPECT_EQ(s.text(), "x");
  EXPECT_EQ(s.os_error_number(), 0);
  EXPECT_EQ(s.status(), Status{});

  auto o = RpcError::os_error(ECONNREFUSED);
  EXPECT_EQ(o.kind(), RpcError::Kind::OsError);
  EXPECT_EQ(o.os_error_number(), ECONNREFUSED);
  EXPECT_EQ(o.text(), "");

  auto st = RpcError::status_reply(Code::INTERNAL, "m");
  EXPECT_EQ(st.kind(), RpcError::Kind::StatusReply);
  // The status stores the plain number, and INTERNAL is 13.
  EXPECT_EQ(st.status().code, 13);
  EXPECT_EQ(st.status().message, "m");

  // Kinds without a value differ by kind alone, and the same text under two kinds is not equal
  // either.
  EXPECT_NE(RpcError::send_side_closed(), RpcError::receive_side_closed());
  EXPECT_NE(RpcError::other_failure("x"), RpcError::socket_failure("x"));
  EXPECT_EQ(RpcError::other_failure("x"), RpcError::other_failure("x"));
}

// The expected strings are the Linux ones, where EPIPE is 32, in the default C locale.
TEST(OsErrorText, IsTheSystemsText) {
  EXPECT_EQ(os_error_text(ENAMETOOLONG), "File name too long");
  EXPECT_EQ(os_error_debug_text(EPIPE), R"(Os { code: 32, name: EPIPE, message: "Broken pipe" })");
}

}  // namespace
}  // namespace ttrpc
