#include "ombrel/ops/tensorflow/node.h"

#include "ombrel/host_calls.h"
#include "text.h"

namespace ombrel::ops::tensorflow::node {

Result<Node> Node::new_(std::string_view name, int32_t id) {
  auto c_name = ombrel::internal::to_c_string(name);
  if (!c_name) return util::Err{std::move(c_name).error()};
  ffi::ombrel_tf_node* node = ffi::ombrel_tf_node_new(c_name->get(), id);
  if (node == nullptr) return util::Err{Error::invalid_argument()};
  (void)c_name->release();  // the host's now
  return Node(node);
}

Result<Node> Node::from_ombrel_node(ffi::ombrel_tf_node* node) {
  if (node == nullptr || ffi::ombrel_tf_node_get_name(node) == nullptr) {
    return util::Err{Error::invalid_argument()};
  }
  return Node(node);
}

Result<Node> Node::from_record(const ffi::ombrel_tf_node& record) {
  auto name = ombrel::internal::from_c_text(record.name);
  if (!name) return util::Err{Error::invalid_argument()};
  return new_(*name, record.id);
}

Node& Node::operator=(Node&& o) noexcept {
  if (this != &o) {
    if (inner_ != nullptr) ffi::ombrel_tf_node_destroy(inner_);
    inner_ = o.inner_;
    o.inner_ = nullptr;
  }
  return *this;
}

Node::~Node() {
  if (inner_ != nullptr) ffi::ombrel_tf_node_destroy(inner_);
}

int32_t Node::id() const { return ffi::ombrel_tf_node_get_id(inner_); }

std::string Node::name() const {
  return ombrel::internal::from_c_text(ffi::ombrel_tf_node_get_name(inner_))
      .value_or(std::string());
}

std::string Node::to_string() const { return name() + ":" + std::to_string(id()); }

std::ostream& operator<<(std::ostream& os, const Node& n) { return os << n.to_string(); }

}  // namespace ombrel::ops::tensorflow::node
