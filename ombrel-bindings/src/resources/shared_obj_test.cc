#include "ombrel/resources/shared_obj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrel/host_calls.h"
#include "ombrel/resources/single_model.h"
#include "resources/test_files.h"
#include "testing_host/fixture.h"

namespace ombrel::resources::shared_obj {
namespace {

using namespace std::string_literals;

class SharedObjectTest : public testing_host::HostTest {
 protected:
  testing_files::TempDir dir_;
};

std::vector<uint8_t> bytes_of(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST_F(SharedObjectTest, NewReadsTheFileAtThePath) {
  const std::vector<uint8_t> lib = {0x7F, 'E', 'L', 'F', 0, 1};
  auto obj = SharedObject::new_(dir_.write("libadd.so", lib));
  ASSERT_TRUE(obj.ok());
  EXPECT_TRUE(obj->initialized());
  EXPECT_GT(obj->id().to_i64(), 0);
  auto got = obj->get_bytes();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(bytes_of(*got), lib);
  int64_t id = obj->id().to_i64();
  ASSERT_TRUE(obj->destroy().ok());
  EXPECT_FALSE(testing_host::resource_exists(id));
  EXPECT_FALSE(obj->initialized());
}

TEST_F(SharedObjectTest, PathsAreCheckedBeforeTheHostIsCalled) {
  const std::string bad_paths[] = {"lib\0add.so"s, "\xFF\xFE.so", "lib/\xC3"};
  for (const std::string& p : bad_paths) {
    SCOPED_TRACE(testing::PrintToString(p));
    auto obj = SharedObject::new_(p);
    ASSERT_FALSE(obj.ok());
    EXPECT_EQ(obj.error(), Error::invalid_argument());
  }
  EXPECT_TRUE(testing_host::calls().empty());
}

TEST_F(SharedObjectTest, RefusedNewIsARuntimeError) {
  auto missing = SharedObject::new_(dir_.path() + "/missing.so");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), Error::runtime(2));
  testing_host::fail("ombrel_shared_object_new_from_buffer", -1);
  const uint8_t b[] = {1};
  EXPECT_EQ(SharedObject::from_in_memory(b).error(), Error::runtime(4294967295u));
}

TEST_F(SharedObjectTest, GetBytesGivesNoneOrTheHostsRange) {
  auto empty = SharedObject::from_in_memory({});
  ASSERT_TRUE(empty.ok());
  auto got = empty->get_bytes();
  ASSERT_TRUE(got.has_value());  // present, with nothing in it
  EXPECT_TRUE(got->empty());

  testing_host::fail("ombrel_shared_object_get", 0);
  EXPECT_EQ(empty->get_bytes(), std::nullopt);
  EXPECT_TRUE(empty->destroy().ok());
}

TEST_F(SharedObjectTest, DestroyOfAnUninitialisedObjectCallsNoHost) {
  for (int host_id : {0, -3}) {
    SCOPED_TRACE(host_id);
    testing_host::reset();
    ffi::ombrel_shared_object record;
    auto obj = SharedObject::from_ombrel(&record);
    if (host_id != 0) testing_host::fail("ombrel_shared_object_get_id", host_id);
    EXPECT_FALSE(obj.initialized());
    EXPECT_EQ(obj.to_ombrel_ptr(), nullptr);
    EXPECT_TRUE(obj.destroy().ok());
    EXPECT_EQ(testing_host::count("ombrel_shared_object_destroy"), 0u);
  }
}

TEST_F(SharedObjectTest, RefusedDestroyKeepsTheObject) {
  const uint8_t b[] = {9, 9};
  auto obj = SharedObject::from_in_memory(b);
  ASSERT_TRUE(obj.ok());
  testing_host::fail("ombrel_shared_object_destroy", 16);
  EXPECT_EQ(obj->destroy().error(), Error::runtime(16));
  EXPECT_TRUE(obj->initialized());
  testing_host::clear_failure("ombrel_shared_object_destroy");
  EXPECT_TRUE(obj->destroy().ok());
}

TEST_F(SharedObjectTest, HostRecordIsWrappedUnchanged) {
  ffi::ombrel_shared_object record;
  const uint8_t b[] = {4, 5, 6};
  ASSERT_EQ(ffi::ombrel_shared_object_new_from_buffer(&record, b, sizeof b), 0);
  auto obj = SharedObject::from_ombrel(&record);
  EXPECT_EQ(obj.inner(), &record);
  EXPECT_EQ(obj.to_ombrel_ptr(), record.resource);
  EXPECT_EQ(obj.to_mut_ombrel_ptr(), record.resource);
  EXPECT_EQ(bytes_of(*obj.get_bytes()), (std::vector<uint8_t>{4, 5, 6}));
  ASSERT_TRUE(obj.destroy().ok());
  EXPECT_EQ(obj.inner(), &record);  // the host's record is never released by us
}

TEST_F(SharedObjectTest, InterfaceGivesBackTheConcreteWrapper) {
  ffi::ombrel_shared_object record;
  auto obj = SharedObject::from_ombrel(&record);
  Resource& r = obj;
  EXPECT_EQ(r.as_any<SharedObject>(), &obj);
  EXPECT_EQ(r.as_mut_any<SharedObject>(), &obj);
  EXPECT_EQ(r.as_any<single_model::SingleModel>(), nullptr);
}

}  // namespace
}  // namespace ombrel::resources::shared_obj
