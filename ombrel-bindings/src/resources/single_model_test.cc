#include "ombrel/resources/single_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ombrel/host_calls.h"
#include "resources/test_files.h"
#include "testing_host/fixture.h"

namespace ombrel::resources::single_model {
namespace {

using namespace std::string_literals;

class SingleModelTest : public testing_host::HostTest {
 protected:
  SingleModel fresh() {
    auto m = SingleModel::new_();
    EXPECT_TRUE(m.ok());
    return std::move(m).value();
  }
  testing_files::TempDir dir_;
};

std::vector<uint8_t> bytes_of(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST_F(SingleModelTest, FromExportDirReadsAndRegistersTheFile) {
  const std::vector<uint8_t> file = {'T', 'F', 'L', '3', 0, 0xFF};
  std::string path = dir_.write("mobilenet.tflite", file);
  auto m = SingleModel::from_export_dir(fresh(), path);
  ASSERT_TRUE(m.ok());
  EXPECT_TRUE(m->initialized());
  EXPECT_EQ(m->get_path(), path);
  EXPECT_EQ(bytes_of(*m->get_file()), file);
  EXPECT_NE(m->to_ombrel_ptr(), nullptr);
  int64_t id = m->id().to_i64();
  EXPECT_TRUE(testing_host::resource_exists(id));
  ASSERT_TRUE(m->destroy().ok());
  EXPECT_FALSE(testing_host::resource_exists(id));
}

TEST_F(SingleModelTest, FromInMemoryGivesTheHostTheBytesAndNoName) {
  const std::vector<uint8_t> file = {1, 2, 3, 4};
  auto m = SingleModel::from_in_memory(fresh(), file);
  ASSERT_TRUE(m.ok());
  auto set = testing_host::calls_to("ombrel_single_model_set_file");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].args, (std::vector<int64_t>{0, 4}));  // null file name, 4 bytes
  EXPECT_EQ(bytes_of(*m->get_file()), file);
  EXPECT_TRUE(m->initialized());
  EXPECT_TRUE(m->destroy().ok());
}

TEST_F(SingleModelTest, FirstFailureEndsTheBuild) {
  struct Case {
    const char* fails;
    bool in_memory;
    size_t registers;
  };
  const Case cases[] = {
      {"ombrel_single_model_set_path", false, 0},
      {"ombrel_single_model_set_file", true, 0},
      {"ombrel_single_model_register", false, 1},
      {"ombrel_single_model_register", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fails) + (c.in_memory ? " in memory" : " from a path"));
    testing_host::reset();
    testing_host::fail(c.fails, 5);
    const uint8_t b[] = {1};
    auto m = c.in_memory ? SingleModel::from_in_memory(fresh(), b)
                         : SingleModel::from_export_dir(fresh(), dir_.write("m.pt", {1}));
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), Error::runtime(5));
    EXPECT_EQ(testing_host::count("ombrel_single_model_register"), c.registers);
    EXPECT_EQ(testing_host::count("ombrel_single_model_destroy"), 0u);
  }
}

TEST_F(SingleModelTest, RefusedPathStaysWithTheHost) {
  SingleModel m = fresh();
  testing_host::fail("ombrel_single_model_set_path", 22);
  EXPECT_EQ(m.set_path("kept.tflite").error(), Error::runtime(22));
  testing_host::clear_failure("ombrel_single_model_set_path");
  EXPECT_EQ(m.get_path(), "kept.tflite");  // the host holds it, and frees it at reset
}

TEST_F(SingleModelTest, BadPathsNeverReachTheHost) {
  SingleModel m = fresh();
  for (const std::string& p : {"model\0.tflite"s, "\xC0\xAF"s}) {
    EXPECT_EQ(m.set_path(p).error(), Error::invalid_argument());
    EXPECT_EQ(SingleModel::from_export_dir(m, p).error(), Error::invalid_argument());
  }
  EXPECT_EQ(testing_host::count("ombrel_single_model_set_path"), 0u);
  EXPECT_EQ(testing_host::count("ombrel_single_model_register"), 0u);
}

TEST_F(SingleModelTest, GettersGiveNoneOrTheHostsValue) {
  SingleModel m = fresh();
  EXPECT_EQ(m.get_file(), std::nullopt);  // nothing set yet: the host gives no address
  EXPECT_EQ(m.get_path(), "");            // the host's empty path
  ASSERT_TRUE(m.set_file({}).ok());
  auto empty = m.get_file();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  char* raw = static_cast<char*>(std::malloc(3));
  std::memcpy(raw, "\xFF\xFE", 3);
  ASSERT_EQ(ffi::ombrel_single_model_set_path(m.inner_mut(), raw), 0);
  EXPECT_EQ(m.get_path(), std::nullopt);  // not UTF-8
}

TEST_F(SingleModelTest, DestroyOfAnUnregisteredModelCallsNoHost) {
  SingleModel m = fresh();
  EXPECT_FALSE(m.initialized());
  EXPECT_EQ(m.to_mut_ombrel_ptr(), nullptr);
  EXPECT_TRUE(m.destroy().ok());
  EXPECT_EQ(testing_host::count("ombrel_single_model_destroy"), 0u);
}

TEST_F(SingleModelTest, HostWithoutARecordGivesInvalidArgument) {
  testing_host::fail("ombrel_single_model_new", 0);
  auto m = SingleModel::new_();
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), Error::invalid_argument());
}

}  // namespace
}  // namespace ombrel::resources::single_model
