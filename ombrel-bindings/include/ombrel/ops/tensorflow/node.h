// A TensorFlow graph node made by the host runtime.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "ombrel/ffi.h"
#include "ombrel/lib.h"

namespace ombrel::ops::tensorflow::node {

// Owns its host node: dropping the value destroys it. Move-only.
class Node {
 public:
  // A new host node, which takes over a copy of `name`. InvalidArgument for a name holding a NUL
  // byte or when the host makes no node.
  static Result<Node> new_(std::string_view name, int32_t id);
  // Takes over a host node; InvalidArgument for a null node or one without a name.
  static Result<Node> from_ombrel_node(ffi::ombrel_tf_node* node);
  // A new host node with the record's name and id, separate from the record. InvalidArgument
  // for a null or non-UTF-8 name.
  static Result<Node> from_record(const ffi::ombrel_tf_node& record);

  Node(Node&& o) noexcept : inner_(o.inner_) { o.inner_ = nullptr; }
  Node& operator=(Node&& o) noexcept;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  int32_t id() const;
  // A copy of the host's name; "" when it is not valid UTF-8.
  std::string name() const;
  ffi::ombrel_tf_node* inner() const { return inner_; }
  // The name, ":", then the id in decimal.
  std::string to_string() const;

 private:
  explicit Node(ffi::ombrel_tf_node* node) : inner_(node) {}
  ffi::ombrel_tf_node* inner_;
};

std::ostream& operator<<(std::ostream& os, const Node& n);

}  // namespace ombrel::ops::tensorflow::node
