#include "testing_host/host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "ombrel/host_calls.h"
#include "testing_host/fixture.h"

namespace testing_host {
namespace {

namespace ffi = ombrel::ffi;

class StandInTest : public HostTest {};

TEST_F(StandInTest, SlogPrintRecordsFormattedLines) {
  ffi::slog_print(16, 1, "[vsock] New session %d", 7);
  ffi::slog_print(64, 1, "[vsock] Host returned %lld", -5LL);
  // 4294967295 is the largest 32-bit unsigned value; formatting it as signed would give -1.
  ffi::slog_print(16, 1, "[vsock] Updating session %u with flags: %u", 3u, 4294967295u);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, 16);
  EXPECT_EQ(lines[0].flags, 1);
  EXPECT_EQ(lines[0].text, "[vsock] New session 7");
  EXPECT_EQ(lines[1].level, 64);
  EXPECT_EQ(lines[1].text, "[vsock] Host returned -5");
  EXPECT_EQ(lines[2].text, "[vsock] Updating session 3 with flags: 4294967295");
}

TEST_F(StandInTest, RegistrationKeepsTheTable) {
  ffi::ombrel_op ops[2];
  EXPECT_EQ(ffi::register_plugin_functions(ops, 2), 0);
  ASSERT_EQ(registrations().size(), 1u);
  // Compares addresses: the table is kept by pointer, so it has to outlive any use of
  // registrations().
  EXPECT_EQ(registrations()[0].ops, ops);
  EXPECT_EQ(registrations()[0].count, 2u);
  fail("register_plugin_functions", -1);
  EXPECT_EQ(ffi::register_plugin_functions(ops, 2), -1);
  // Still one entry, because a call told to fail is not added to the registrations.
  EXPECT_EQ(registrations().size(), 1u);
}

TEST_F(StandInTest, RegionInitProvidesRoomForNameAndSamples) {
  set_region_capacity(3);
  ffi::ombrel_prof_region r;
  ASSERT_EQ(ffi::ombrel_prof_region_init(&r, nullptr), 0);
  ASSERT_NE(r.name, nullptr);
  EXPECT_STREQ(r.name, "");
  std::memset(r.name, 'k', 256);  // 256 name bytes and the NUL fit
  r.name[256] = '\0';
  EXPECT_EQ(r.size, 3u);
  ASSERT_NE(r.samples, nullptr);
  // The middle sample is left unwritten on purpose and has to count as 0 in the total below.
  r.samples[2] = {10, 20};
  r.samples[0] = {1, 5};
  r.nr_entries = 3;

  set_region_capacity(0);
  ffi::ombrel_prof_region none;
  ASSERT_EQ(ffi::ombrel_prof_region_init(&none, "named"), 0);
  EXPECT_STREQ(none.name, "named");
  EXPECT_EQ(none.size, 0u);
  EXPECT_EQ(none.samples, nullptr);

  ffi::ombrel_prof_region both[] = {r, none};
  ASSERT_EQ(ffi::ombrel_prof_regions_print_all(both, 2), 0);
  auto printed = printed_regions();
  ASSERT_EQ(printed.size(), 2u);
  // The total adds the second value of each sample: 5 + 0 + 20 = 25.
  EXPECT_EQ(printed[0], std::string(256, 'k') + ": 3 samples, 25 nsec");
  EXPECT_EQ(printed[1], "named: 0 samples, 0 nsec");
}

TEST_F(StandInTest, ProfilingSwitch) {
  EXPECT_FALSE(ffi::ombrel_prof_enabled());
  set_prof_enabled(true);
  EXPECT_TRUE(ffi::ombrel_prof_enabled());
}

TEST_F(StandInTest, SessionsGetIdentifiersAndAreKnownByAddress) {
  ffi::ombrel_session a, b;
  ASSERT_EQ(ffi::ombrel_sess_init(&a, 5), 0);
  ASSERT_EQ(ffi::ombrel_sess_init(&b, 6), 0);
  EXPECT_EQ(a.session_id, 1u);
  EXPECT_EQ(b.session_id, 2u);
  // Flags are looked up by the record's address, the same key that makes the copy below unknown.
  EXPECT_EQ(session(&b)->flags, 6u);
  ffi::ombrel_session copy = a;  // same contents, another address
  EXPECT_EQ(ffi::ombrel_sess_free(&copy), 22);
  EXPECT_EQ(faults().size(), 1u);
  EXPECT_EQ(ffi::ombrel_sess_free(&a), 0);
  EXPECT_EQ(live_sessions(), 1u);
  // Clears the fault provoked above and the session b, which was never freed.
  reset();
}

TEST_F(StandInTest, TensorsOwnTheirDataAndDimensions) {
  int64_t dims[] = {4, 5};
  auto* t = ffi::ombrel_tf_tensor_new(2, dims, 9);
  ASSERT_NE(t, nullptr);
  dims[0] = 0;  // the tensor kept its own copy
  EXPECT_EQ(t->dims[0], 4);
  EXPECT_EQ(t->data_type, 9u);
  EXPECT_EQ(ffi::ombrel_tf_tensor_set_data(t, std::malloc(8), 8), 0);
  // Both malloc blocks now belong to the tensor, so the test must not free them.
  EXPECT_EQ(ffi::ombrel_tf_tensor_set_data(t, std::malloc(2), 2), 0);  // frees the first
  EXPECT_EQ(t->size, 2u);
  EXPECT_EQ(ffi::ombrel_tf_tensor_new(-1, dims, 1), nullptr);
  EXPECT_EQ(ffi::ombrel_tf_tensor_new(1, nullptr, 1), nullptr);
  // The two refused calls left nothing behind. The fixture does not check tensors, so this test
  // counts them itself.
  EXPECT_EQ(live_tensors(), 1u);
  ffi::ombrel_tf_tensor_destroy(t);
  EXPECT_EQ(live_tensors(), 0u);
}

TEST_F(StandInTest, FailuresAnswerWithoutActing) {
  fail("ombrel_shared_object_new_from_buffer", 3);
  ffi::ombrel_shared_object obj;
  const uint8_t b[] = {1};
  EXPECT_EQ(ffi::ombrel_shared_object_new_from_buffer(&obj, b, 1), 3);
  EXPECT_EQ(obj.resource, nullptr);
  clear_failure("ombrel_shared_object_new_from_buffer");
  EXPECT_EQ(ffi::ombrel_shared_object_new_from_buffer(&obj, b, 1), 0);
  // The identifier is 1 because the failed call before it used none up.
  EXPECT_EQ(ffi::ombrel_shared_object_get_id(&obj), 1);
  auto made = calls_to("ombrel_shared_object_new_from_buffer");
  ASSERT_EQ(made.size(), 2u);
  // The recorded argument is the length of b, not the identifier.
  EXPECT_EQ(made[1].args, std::vector<int64_t>{1});
  EXPECT_EQ(ffi::ombrel_shared_object_destroy(&obj), 0);
  EXPECT_EQ(ffi::ombrel_shared_object_destroy(&obj), 22);  // already gone
  EXPECT_EQ(faults().size(), 1u);
  reset();
}

TEST_F(StandInTest, DlopenedPluginResolvesTheHostFunctionsFromTheProcess) {
  // RTLD_NOW binds every undefined function during the load, so a host function that cannot be
  // found fails here and not at its first call.
  void* handle = dlopen(PROBE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto init = reinterpret_cast<int (*)()>(dlsym(handle, "probe_plugin_init"));
  ASSERT_NE(init, nullptr) << dlerror();
  EXPECT_EQ(init(), 0);
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0].text, "[probe] loaded 42");
  EXPECT_EQ(registrations().size(), 1u);
  dlclose(handle);
}

}  // namespace
}  // namespace testing_host
