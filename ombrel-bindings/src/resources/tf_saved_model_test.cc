#include "ombrel/resources/tf_saved_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/test_files.h"
#include "testing_host/fixture.h"

namespace ombrel::resources::tf_saved_model {
namespace {

using namespace std::string_literals;

class TFSavedModelTest : public testing_host::HostTest {
 protected:
  TFSavedModel fresh() {
    auto m = TFSavedModel::new_();
    EXPECT_TRUE(m.ok());
    return std::move(m).value();
  }
  testing_files::TempDir dir_;
};

std::vector<uint8_t> bytes_of(std::optional<std::span<const uint8_t>> s) {
  EXPECT_TRUE(s.has_value());
  return s ? std::vector<uint8_t>(s->begin(), s->end()) : std::vector<uint8_t>{};
}

std::vector<std::string> host_calls() {
  std::vector<std::string> out;
  for (const auto& c : testing_host::calls()) out.push_back(c.function);
  return out;
}

TEST_F(TFSavedModelTest, FromExportDirReadsTheThreeParts) {
  dir_.write("saved_model.pb", {1, 1});
  dir_.write("variables/variables.data-00000-of-00001", {2, 2, 2});
  dir_.write("variables/variables.index", {3});
  auto m = TFSavedModel::from_export_dir(fresh(), dir_.path());
  ASSERT_TRUE(m.ok());
  EXPECT_TRUE(m->initialized());
  EXPECT_EQ(m->get_path(), dir_.path());
  EXPECT_EQ(bytes_of(m->get_protobuf()), (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(bytes_of(m->get_checkpoint()), (std::vector<uint8_t>{2, 2, 2}));
  EXPECT_EQ(bytes_of(m->get_var_index()), (std::vector<uint8_t>{3}));
  EXPECT_TRUE(m->destroy().ok());
  EXPECT_FALSE(m->initialized());
}

TEST_F(TFSavedModelTest, FromInMemorySetsThePartsInOrderThenRegisters) {
  const std::vector<uint8_t> graph = {7}, ckpt = {8, 8}, index = {};
  auto m = TFSavedModel::from_in_memory(fresh(), graph, ckpt, index);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(host_calls(), (std::vector<std::string>{
                              "ombrel_tf_saved_model_new",
                              "ombrel_tf_saved_model_set_model",
                              "ombrel_tf_saved_model_set_checkpoint",
                              "ombrel_tf_saved_model_set_var_index",
                              "ombrel_tf_saved_model_register",
                          }));
  EXPECT_EQ(bytes_of(m->get_protobuf()), graph);
  EXPECT_EQ(bytes_of(m->get_checkpoint()), ckpt);
  EXPECT_EQ(bytes_of(m->get_var_index()), index);  // present and empty
  EXPECT_TRUE(m->destroy().ok());
}

TEST_F(TFSavedModelTest, FirstFailureEndsTheBuild) {
  const char* const steps[] = {
      "ombrel_tf_saved_model_set_model", "ombrel_tf_saved_model_set_checkpoint",
      "ombrel_tf_saved_model_set_var_index", "ombrel_tf_saved_model_register"};
  for (size_t failing = 0; failing < std::size(steps); ++failing) {
    SCOPED_TRACE(steps[failing]);
    testing_host::reset();
    testing_host::fail(steps[failing], -2);
    const uint8_t b[] = {1};
    auto m = TFSavedModel::from_in_memory(fresh(), b, b, b);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), Error::runtime(4294967294u));
    for (size_t later = failing + 1; later < std::size(steps); ++later) {
      EXPECT_EQ(testing_host::count(steps[later]), 0u) << steps[later];
    }
    EXPECT_EQ(testing_host::count("ombrel_tf_saved_model_destroy"), 0u);
  }
}

TEST_F(TFSavedModelTest, GettersGiveNoneWhenTheHostHasNothing) {
  TFSavedModel m = fresh();
  EXPECT_EQ(m.get_protobuf(), std::nullopt);
  EXPECT_EQ(m.get_checkpoint(), std::nullopt);
  EXPECT_EQ(m.get_var_index(), std::nullopt);
  ASSERT_TRUE(m.set_checkpoint({}).ok());
  EXPECT_EQ(m.get_protobuf(), std::nullopt);
  EXPECT_TRUE(bytes_of(m.get_checkpoint()).empty());
}

TEST_F(TFSavedModelTest, BadPathNeverReachesTheHost) {
  TFSavedModel m = fresh();
  EXPECT_EQ(m.set_path("export\0dir"s).error(), Error::invalid_argument());
  EXPECT_EQ(TFSavedModel::from_export_dir(m, "\xFF").error(), Error::invalid_argument());
  EXPECT_EQ(testing_host::count("ombrel_tf_saved_model_set_path"), 0u);
  EXPECT_EQ(testing_host::count("ombrel_tf_saved_model_register"), 0u);
}

TEST_F(TFSavedModelTest, MissingExportDirFailsAtRegistration) {
  auto m = TFSavedModel::from_export_dir(fresh(), dir_.path() + "/none");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), Error::runtime(2));
}

TEST_F(TFSavedModelTest, DestroyOfAnUnregisteredModelCallsNoHost) {
  TFSavedModel m = fresh();
  EXPECT_TRUE(m.destroy().ok());
  EXPECT_EQ(testing_host::count("ombrel_tf_saved_model_destroy"), 0u);
  testing_host::fail("ombrel_tf_saved_model_new", 0);
  EXPECT_EQ(TFSavedModel::new_().error(), Error::invalid_argument());
}

}  // namespace
}  // namespace ombrel::resources::tf_saved_model
