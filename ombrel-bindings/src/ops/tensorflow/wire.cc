#include "ombrel/ops/tensorflow/wire.h"

#include "text.h"

namespace ombrel::ops::tensorflow {

namespace tensor {

Result<protocols::tensorflow::TFTensor> to_wire(const ffi::ombrel_tf_tensor& t) {
  return ops::internal::tensor_to_wire<Traits, protocols::tensorflow::TFTensor>(t);
}

}  // namespace tensor

namespace node {

Result<protocols::tensorflow::TFNode> to_wire(const ffi::ombrel_tf_node& record) {
  if (record.name == nullptr) return util::Err{Error::invalid_argument()};
  protocols::tensorflow::TFNode n;
  n.name = ombrel::internal::from_c_text(record.name).value_or("blah");
  n.id = record.id;
  return n;
}

protocols::tensorflow::TFNode to_wire(const Node& node) {
  protocols::tensorflow::TFNode n;
  n.name = node.name();
  n.id = node.id();
  return n;
}

Result<Node> from_wire(const protocols::tensorflow::TFNode& wire) {
  return Node::new_(wire.name, wire.id);
}

}  // namespace node

namespace inference {

namespace {

Result<std::vector<protocols::tensorflow::TFNode>> nodes_to_wire(
    const std::vector<ffi::ombrel_tf_node>& records) {
  std::vector<protocols::tensorflow::TFNode> out;
  out.reserve(records.size());
  for (const auto& r : records) {
    auto n = node::to_wire(r);
    if (!n) return util::Err{std::move(n).error()};
    out.push_back(std::move(*n));
  }
  return out;
}

}  // namespace

Result<protocols::tensorflow::TFTensor> get_grpc_output(const InferenceResult& result,
                                                        size_t index) {
  if (index >= result.out_tensors.size()) return util::Err{Error::tensorflow(Code::OutOfRange)};
  const ffi::ombrel_tf_tensor* t = result.out_tensors[index];
  if (t == nullptr) return util::Err{Error::tensorflow(Code::Unavailable)};
  return tensor::to_wire(*t);
}

Result<protocols::tensorflow::TensorflowModelRunRequest> to_run_request(const InferenceArgs& args) {
  const ffi::ombrel_tf_buffer* opts = args.run_options;
  if (opts == nullptr || (opts->data == nullptr && opts->size != 0)) {
    return util::Err{Error::invalid_argument()};
  }
  protocols::tensorflow::TensorflowModelRunRequest req;
  const auto* bytes = static_cast<const uint8_t*>(opts->data);
  if (opts->size != 0) req.run_options.assign(bytes, bytes + opts->size);

  auto in_nodes = nodes_to_wire(args.in_nodes);
  if (!in_nodes) return util::Err{std::move(in_nodes).error()};
  req.in_nodes = std::move(*in_nodes);
  req.in_tensors.reserve(args.in_tensors.size());
  for (const ffi::ombrel_tf_tensor* t : args.in_tensors) {
    if (t == nullptr) return util::Err{Error::invalid_argument()};
    auto w = tensor::to_wire(*t);
    if (!w) return util::Err{std::move(w).error()};
    req.in_tensors.push_back(std::move(*w));
  }
  auto out_nodes = nodes_to_wire(args.out_nodes);
  if (!out_nodes) return util::Err{std::move(out_nodes).error()};
  req.out_nodes = std::move(*out_nodes);
  return req;
}

}  // namespace inference

}  // namespace ombrel::ops::tensorflow
