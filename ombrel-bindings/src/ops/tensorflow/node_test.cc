#include "ombrel/ops/tensorflow/node.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ombrel/host_calls.h"
#include "testing_host/fixture.h"

namespace ombrel::ops::tensorflow::node {
namespace {

using namespace std::string_literals;

class NodeTest : public testing_host::HostTest {};

char* malloc_text(const char* s) {
  char* p = static_cast<char*>(std::malloc(std::strlen(s) + 1));
  std::strcpy(p, s);
  return p;
}

TEST_F(NodeTest, NewHandsTheHostACopyOfTheName) {
  {
    auto n = Node::new_("serving_default_input", 3);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->name(), "serving_default_input");
    EXPECT_EQ(n->id(), 3);
    EXPECT_EQ(n->to_string(), "serving_default_input:3");
    EXPECT_EQ(testing_host::live_nodes(), 1u);
  }
  EXPECT_EQ(testing_host::live_nodes(), 0u);  // dropping the value destroyed the host node
}

TEST_F(NodeTest, NewRefusesWhatTheHostCannotTake) {
  EXPECT_EQ(Node::new_("in\0put"s, 1).error(), Error::invalid_argument());
  EXPECT_EQ(testing_host::count("ombrel_tf_node_new"), 0u);
  testing_host::fail("ombrel_tf_node_new", 0);
  EXPECT_EQ(Node::new_("input", 1).error(), Error::invalid_argument());  // copy freed by us
}

TEST_F(NodeTest, FromOmbrelNodeTakesOverNamedNodes) {
  EXPECT_EQ(Node::from_ombrel_node(nullptr).error(), Error::invalid_argument());

  ffi::ombrel_tf_node* host = ffi::ombrel_tf_node_new(malloc_text("out"), -4);
  ASSERT_NE(host, nullptr);
  testing_host::fail("ombrel_tf_node_get_name", 0);
  EXPECT_EQ(Node::from_ombrel_node(host).error(), Error::invalid_argument());
  testing_host::clear_failure("ombrel_tf_node_get_name");
  {
    auto n = Node::from_ombrel_node(host);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->inner(), host);
    EXPECT_EQ(n->to_string(), "out:-4");
  }
  EXPECT_EQ(testing_host::live_nodes(), 0u);
}

TEST_F(NodeTest, NonUtf8NameReadsAsEmpty) {
  auto n = Node::from_ombrel_node(ffi::ombrel_tf_node_new(malloc_text("\xFF\xFE"), 1));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->name(), "");
  EXPECT_EQ(n->to_string(), ":1");
}

TEST_F(NodeTest, FromRecordMakesASeparateHostNode) {
  char name[] = "logits";
  ffi::ombrel_tf_node record{name, 9};
  auto n = Node::from_record(record);
  ASSERT_TRUE(n.ok());
  EXPECT_NE(n->inner()->name, record.name);
  EXPECT_EQ(n->to_string(), "logits:9");

  char bad[] = "\xC3\x28";
  EXPECT_EQ(Node::from_record({bad, 1}).error(), Error::invalid_argument());
  EXPECT_EQ(Node::from_record({nullptr, 1}).error(), Error::invalid_argument());
}

TEST_F(NodeTest, MoveAssignmentDestroysTheReplacedNode) {
  auto a = Node::new_("a", 1);
  auto b = Node::new_("b", 2);
  ASSERT_TRUE(a.ok() && b.ok());
  *a = std::move(*b);
  EXPECT_EQ(testing_host::live_nodes(), 1u);
  EXPECT_EQ(a->name(), "b");
}

}  // namespace
}  // namespace ombrel::ops::tensorflow::node
