#include "ombrel/session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ombrel/resources/shared_obj.h"
#include "testing_host/fixture.h"

namespace ombrel::session {
namespace {

using resources::shared_obj::SharedObject;

class SessionTest : public testing_host::HostTest {};

TEST_F(SessionTest, NewFillsTheRecordThroughTheHost) {
  auto sess = Session::new_(3);
  ASSERT_TRUE(sess.ok());
  EXPECT_EQ(sess->id(), OmbrelId::from_u32(1));
  EXPECT_EQ(sess->inner().hint, 3u);
  auto info = testing_host::session(sess->inner_mut());
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->id, 1u);
  EXPECT_EQ(info->flags, 3u);
}

TEST_F(SessionTest, RefusedInitIsARuntimeError) {
  testing_host::fail("ombrel_sess_init", -1);
  auto sess = Session::new_(0);
  ASSERT_FALSE(sess.ok());
  EXPECT_EQ(sess.error(), Error::runtime(4294967295u));
}

TEST_F(SessionTest, RecordKeepsTheAddressTheHostSawAtInit) {
  auto made = Session::new_(0);
  ASSERT_TRUE(made.ok());
  const ffi::ombrel_session* at_init = made->inner_mut();
  std::vector<Session> sessions;
  sessions.push_back(std::move(*made));
  sessions.reserve(16);  // moves the Session values themselves
  EXPECT_EQ(sessions[0].inner_mut(), at_init);
  // The host finds the session by that address, so close reaches it.
  EXPECT_TRUE(sessions[0].close().ok());
  EXPECT_EQ(testing_host::live_sessions(), 0u);
}

TEST_F(SessionTest, UpdateOnlySetsTheHint) {
  auto sess = Session::new_(1);
  ASSERT_TRUE(sess.ok());
  size_t calls = testing_host::calls().size();
  ffi::ombrel_session before = sess->inner();
  sess->update(0xF0);
  EXPECT_EQ(sess->inner().hint, 0xF0u);
  EXPECT_EQ(sess->inner().session_id, before.session_id);
  EXPECT_EQ(sess->inner().resources, before.resources);
  EXPECT_EQ(sess->inner().priv_, before.priv_);
  EXPECT_EQ(testing_host::calls().size(), calls);
  EXPECT_TRUE(sess->close().ok());
}

TEST_F(SessionTest, IdIsAbsentOnlyForZero) {
  auto sess = Session::new_(0);
  ASSERT_TRUE(sess.ok());
  for (uint32_t id : {1u, 0x80000000u, 0xFFFFFFFFu}) {
    sess->inner_mut()->session_id = id;
    EXPECT_EQ(sess->id(), OmbrelId::from_u32(id));
  }
  sess->inner_mut()->session_id = 0;
  EXPECT_FALSE(sess->id().has_id());
  sess->inner_mut()->session_id = 1;
  EXPECT_TRUE(sess->close().ok());
}

TEST_F(SessionTest, CloseReadsTheHostStatus) {
  auto sess = Session::new_(0);
  ASSERT_TRUE(sess.ok());
  EXPECT_TRUE(sess->close().ok());
  // A second close reaches a session the host no longer has.
  EXPECT_EQ(sess->close().error(), Error::runtime(22));
  EXPECT_EQ(testing_host::faults().size(), 1u);
  testing_host::reset();
}

TEST_F(SessionTest, RegisterAndUnregisterAResource) {
  auto sess = Session::new_(0);
  ASSERT_TRUE(sess.ok());
  const uint8_t bytes[] = {1, 2, 3};
  auto obj = SharedObject::from_in_memory(bytes);
  ASSERT_TRUE(obj.ok());
  int64_t id = obj->id().to_i64();

  ASSERT_TRUE(sess->register_(*obj).ok());
  EXPECT_EQ(testing_host::session(sess->inner_mut())->resources, std::set<int64_t>{id});
  ASSERT_TRUE(sess->unregister(*obj).ok());
  EXPECT_TRUE(testing_host::session(sess->inner_mut())->resources.empty());
  // Not registered any more: the host refuses, and the status carries through.
  EXPECT_EQ(sess->unregister(*obj).error(), Error::runtime(2));

  testing_host::fail("ombrel_sess_register", 7);
  EXPECT_EQ(sess->register_(*obj).error(), Error::runtime(7));
  EXPECT_TRUE(obj->destroy().ok());
  EXPECT_TRUE(sess->close().ok());
}

TEST_F(SessionTest, RegisterRefusesResourcesTheHostCannotSee) {
  ffi::ombrel_shared_object blank;  // never made at the host: identifier 0
  auto uninit = SharedObject::from_ombrel(&blank);
  ffi::ombrel_shared_object orphan;  // an identifier but no host resource
  auto no_ptr = SharedObject::from_ombrel(&orphan);

  struct Case {
    const char* what;
    SharedObject* object;
    bool id_from_host;
    Error on_register;
    Error on_unregister;
  };
  const Case cases[] = {
      {"uninitialised", &uninit, false, Error::uninitialized(), Error::invalid_argument()},
      {"no host pointer", &no_ptr, true, Error::invalid_argument(), Error::invalid_argument()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_host::reset();
    auto s = Session::new_(0);
    ASSERT_TRUE(s.ok());
    if (c.id_from_host) testing_host::fail("ombrel_shared_object_get_id", 5);
    EXPECT_EQ(s->register_(*c.object).error(), c.on_register);
    EXPECT_EQ(s->unregister(*c.object).error(), c.on_unregister);
    EXPECT_EQ(testing_host::count("ombrel_sess_register"), 0u);
    EXPECT_EQ(testing_host::count("ombrel_sess_unregister"), 0u);
  }
}

}  // namespace
}  // namespace ombrel::session
