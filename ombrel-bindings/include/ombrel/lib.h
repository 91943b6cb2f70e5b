// The bindings' error value, the host status rule and the optional identifier of sessions and
// resources.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "ombrel/ops/status_codes.h"
#include "util/result.h"

namespace ombrel {

class Error {
 public:
  enum class Kind {
    Runtime,
    InvalidArgument,
    Uninitialized,
    TensorFlow,
    TensorFlowLite,
    Torch,
    Others
  };

  static Error runtime(uint32_t status) { return Error(Runtime{status}); }
  static Error invalid_argument() { return Error(InvalidArgument{}); }
  static Error uninitialized() { return Error(Uninitialized{}); }
  static Error tensorflow(ops::tensorflow::Code c) { return Error(c); }
  static Error tensorflow_lite(ops::tensorflow::lite::Code c) { return Error(c); }
  static Error torch(ops::torch::Code c) { return Error(c); }
  static Error others(std::string text) { return Error(Others{std::move(text)}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  // The payload of each kind; each must only be asked of an error of that kind.
  uint32_t runtime_status() const { return std::get<Runtime>(v_).status; }
  ops::tensorflow::Code tensorflow_code() const { return std::get<ops::tensorflow::Code>(v_); }
  ops::tensorflow::lite::Code tensorflow_lite_code() const {
    return std::get<ops::tensorflow::lite::Code>(v_);
  }
  ops::torch::Code torch_code() const { return std::get<ops::torch::Code>(v_); }
  const std::string& others_text() const { return std::get<Others>(v_).text; }

  std::string to_string() const;
  friend bool operator==(const Error&, const Error&) = default;

 private:
  struct Runtime {
    uint32_t status;
    bool operator==(const Runtime&) const = default;
  };
  struct InvalidArgument {
    bool operator==(const InvalidArgument&) const = default;
  };
  struct Uninitialized {
    bool operator==(const Uninitialized&) const = default;
  };
  struct Others {
    std::string text;
    bool operator==(const Others&) const = default;
  };
  using Variant = std::variant<Runtime, InvalidArgument, Uninitialized, ops::tensorflow::Code,
                               ops::tensorflow::lite::Code, ops::torch::Code, Others>;

  template <class T>
  explicit Error(T v) : v_(std::move(v)) {}

  Variant v_;
};

std::ostream& operator<<(std::ostream& os, const Error& e);

template <class T>
using Result = util::Result<T, Error>;

// The host status rule: 0 is success, anything else a Runtime error carrying the status's 32-bit
// pattern (-1 is carried as 4294967295).
Result<void> from_status(int status);

// Absent until the host or the agent has assigned an identifier.
class OmbrelId {
 public:
  constexpr OmbrelId() = default;

  // Present only for v > 0.
  static constexpr OmbrelId from_i64(int64_t v) { return v > 0 ? OmbrelId(v) : OmbrelId(); }
  // Always present, widened without sign: 0 gives a present 0.
  static constexpr OmbrelId from_u32(uint32_t v) { return OmbrelId(static_cast<int64_t>(v)); }

  constexpr int64_t to_i64() const { return id_.value_or(0); }
  constexpr uint32_t to_u32() const { return static_cast<uint32_t>(id_.value_or(0)); }
  constexpr bool has_id() const { return id_.has_value(); }
  constexpr std::optional<int64_t> value() const { return id_; }

  // The value in decimal, or 'Uninitialized object' with the quotes.
  std::string to_string() const;
  friend constexpr bool operator==(OmbrelId, OmbrelId) = default;

 private:
  constexpr explicit OmbrelId(int64_t v) : id_(v) {}
  std::optional<int64_t> id_;
};

std::ostream& operator<<(std::ostream& os, OmbrelId id);

}  // namespace ombrel
