/*
 * Holds the failure side of a call: an error carries a kind plus at most one value, which is a
 * text, a status or an OS error number. The accessors look at the variant and fall back to an
 * empty value when another alternative is stored, so they can be called on an error of any kind.
 * The debug text picks its format by kind and quotes embedded strings, so control characters don't
 * reach the output raw.
 */
#include "ttrpc/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "pb/message.h"

namespace ttrpc {
namespace {

const std::string& empty_text() {
  static const std::string kEmpty;
  return kEmpty;
}

std::string bytes_debug_text(const pb::Bytes& bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

// By number: the schema declares UNAUTHENTICATED (16) out of numeric order.
std::string code_name(int32_t code) {
  static constexpr std::string_view kNames[] = {
      "OK",
      "CANCELLED",
      "UNKNOWN",
      "INVALID_ARGUMENT",
      "DEADLINE_EXCEEDED",
      "NOT_FOUND",
      "ALREADY_EXISTS",
      "PERMISSION_DENIED",
      "RESOURCE_EXHAUSTED",
      "FAILED_PRECONDITION",
      "ABORTED",
      "OUT_OF_RANGE",
      "UNIMPLEMENTED",
      "INTERNAL",
      "UNAVAILABLE",
      "DATA_LOSS",
      "UNAUTHENTICATED",
  };
  // The table covers 0 to 16. Anything else keeps its digits, so 17 gives "17" and -1 gives "-1".
  if (code < 0 || static_cast<size_t>(code) >= std::size(kNames)) return std::to_string(code);
  return std::string(kNames[code]);
}

}  // namespace

RpcError RpcError::status_reply(Code code, std::string message) {
  Status status;
  status.code = pb::enum_value(code);
  status.message = std::move(message);
  return status_reply(std::move(status));
}

// Returns a reference, so the fallback must be a static string; a local one would dangle.
const std::string& RpcError::text() const {
  const auto* s = std::get_if<std::string>(&value_);
  return s != nullptr ? *s : empty_text();
}

const Status& RpcError::status() const {
  const auto* s = std::get_if<Status>(&value_);
  return s != nullptr ? *s : Status::default_instance();
}

// 0 stands for "no OS error number here" when the error is of another kind.
int RpcError::os_error_number() const {
  const auto* n = std::get_if<int>(&value_);
  return n != nullptr ? *n : 0;
}

std::string RpcError::debug_text() const {
  std::string out(kind_name(kind_));
  switch (kind_) {
    case Kind::SocketFailure:
    case Kind::OtherFailure:
      out += '(' + quoted(text()) + ')';
      break;
    case Kind::StatusReply:
      out += '(' + status_debug_text(status()) + ')';
      break;
    case Kind::OsError:
      out += '(' + errno_name(os_error_number()) + ')';
      break;
    case Kind::SendSideClosed:
    case Kind::ReceiveSideClosed:
    case Kind::EndOfStream:
      break;
  }
  return out;
}

std::string_view kind_name(RpcError::Kind kind) {
  switch (kind) {
    case RpcError::Kind::SocketFailure:
      return "SocketFailure";
    case RpcError::Kind::StatusReply:
      return "StatusReply";
    case RpcError::Kind::OsError:
      return "OsError";
    case RpcError::Kind::SendSideClosed:
      return "SendSideClosed";
    case RpcError::Kind::ReceiveSideClosed:
      return "ReceiveSideClosed";
    case RpcError::Kind::EndOfStream:
      return "EndOfStream";
    case RpcError::Kind::OtherFailure:
      return "OtherFailure";
  }
  // Reached only for a value that matches no enumerator. Leaving out a default case lets the
  // compiler warn when a new kind is missing above.
  return "OtherFailure";
}

// Puts the text in double quotes and escapes byte by byte. Bytes from 0x80 up pass unchanged
// unless they form a C2 80 to C2 9F pair, so other UTF-8 survives and so does a lone C2 at the
// end.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // Plain char may be signed: without the cast 0xC2 would be negative, miss the test below and
    // count as less than 0x20.
    auto c = static_cast<unsigned char>(ch);
    // U+0080 to U+009F are control characters too; in UTF-8 they are C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u{%x}", next);
        out += buf;
        ++i;
        continue;
      }
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string status_debug_text(const Status& status) {
  std::string out = "Status { code: " + code_name(status.code) +
                    ", message: " + quoted(status.message) + ", details: [";
  for (size_t i = 0; i < status.details.size(); ++i) {
    if (i != 0) out += ", ";
    out += "Any { type_url: " + quoted(status.details[i].type_url) +
           ", value: " + bytes_debug_text(status.details[i].value) + " }";
  }
  out += "] }";
  return out;
}

std::string os_error_text(int error_number) {
  char buf[256];
  // The GNU strerror_r may return a static text instead of filling `buf`.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  // The conversion to std::string copies the text before the local buffer goes away.
  return text;
}

std::string os_error_debug_text(int error_number) {
  return "Os { code: " + std::to_string(error_number) + ", name: " + errno_name(error_number) +
         ", message: " + quoted(os_error_text(error_number)) + " }";
}

}  // namespace ttrpc
