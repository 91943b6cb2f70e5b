// The error value of every RPC: exactly one kind, some of them carrying a value.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "ttrpc/ttrpc.pb.h"

namespace ttrpc {

class RpcError {
 public:
  enum class Kind {
    SocketFailure,      // text: creating, reading or writing the socket failed
    StatusReply,        // Status: the agent answered with a status that is not OK
    OsError,            // error number: connecting the socket failed
    SendSideClosed,     // sending on a stream whose sending side is closed
    ReceiveSideClosed,  // receiving again on a stream whose receiving side has ended
    EndOfStream,        // the peer ended a stream that accepts data frames
    OtherFailure,       // text: every other failure
  };

  static RpcError socket_failure(std::string text) {
    return RpcError(Kind::SocketFailure, std::move(text));
  }
  static RpcError status_reply(Status status) {
    return RpcError(Kind::StatusReply, std::move(status));
  }
  // A Status with `code` and `message` and no details.
  static RpcError status_reply(Code code, std::string message);
  static RpcError os_error(int error_number) { return RpcError(Kind::OsError, error_number); }
  static RpcError send_side_closed() { return RpcError(Kind::SendSideClosed, std::monostate{}); }
  static RpcError receive_side_closed() {
    return RpcError(Kind::ReceiveSideClosed, std::monostate{});
  }
  static RpcError end_of_stream() { return RpcError(Kind::EndOfStream, std::monostate{}); }
  static RpcError other_failure(std::string text) {
    return RpcError(Kind::OtherFailure, std::move(text));
  }

  Kind kind() const { return kind_; }
  // The text of SocketFailure and OtherFailure; empty for the other kinds.
  const std::string& text() const;
  // The Status of StatusReply; the default Status for the other kinds.
  const Status& status() const;
  // The error number of OsError; 0 for the other kinds.
  int os_error_number() const;

  // The kind's name, then the carried value in parentheses: a text in double quotes, a Status
  // by its fields, an error number by its symbolic name ("OsError(ECONNREFUSED)").
  std::string debug_text() const;

  bool operator==(const RpcError&) const = default;

 private:
  using Value = std::variant<std::monostate, std::string, Status, int>;
  RpcError(Kind kind, Value value) : kind_(kind), value_(std::move(value)) {}

  Kind kind_;
  Value value_;
};

std::string_view kind_name(RpcError::Kind kind);

// Debug forms used in error texts.
std::string quoted(std::string_view text);  // double quotes, with \" \\ and control escapes
std::string status_debug_text(const Status& status);
// "ECONNREFUSED"; the decimal number for an unnamed one.
std::string errno_name(int error_number);
// The OS's text for an error number, "Connection refused".
std::string os_error_text(int error_number);
// "Os { code: 111, name: ECONNREFUSED, message: \"Connection refused\" }"
std::string os_error_debug_text(int error_number);

}  // namespace ttrpc
