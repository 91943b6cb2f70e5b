#include "channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace ttrpc::internal {
namespace {

using namespace std::chrono_literals;

Frame frame(uint32_t id, size_t payload = 0) {
  return Frame{MessageHeader::make(id, kMessageTypeData, static_cast<uint32_t>(payload)),
               pb::Bytes(payload, 0)};
}

TEST(RequestQueue, OneWriteTurnKeepsFramesInQueueOrder) {
  RequestQueue q(100, 1 << 20);
  Frame a = frame(1), b = frame(3), c = frame(5);
  EXPECT_EQ(q.push(a, true), RequestQueue::Push::Claimed);  // empty and idle: caller writes
  EXPECT_EQ(q.push(b, true), RequestQueue::Push::Queued);   // someone is writing
  auto popped = std::async(std::launch::async, [&] { return q.pop(); });
  EXPECT_EQ(popped.wait_for(50ms), std::future_status::timeout);  // waits for the turn
  q.release();
  auto got = popped.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->header.stream_id, 3u);
  EXPECT_EQ(q.push(c, true), RequestQueue::Push::Queued);  // the writer holds the turn
  q.release();
  EXPECT_EQ(q.pop()->header.stream_id, 5u);
}

TEST(RequestQueue, BoundsFramesAndBytesButLetsABigFrameGoAlone) {
  RequestQueue q(2, 1000);
  Frame big = frame(1, 5000);
  EXPECT_EQ(q.push(big, false), RequestQueue::Push::Queued);  // alone, though over the bound
  Frame next = frame(3, 10);
  auto pushed = std::async(std::launch::async, [&] { return q.push(next, false); });
  EXPECT_EQ(pushed.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(q.pop());
  q.release();
  EXPECT_EQ(pushed.get(), RequestQueue::Push::Queued);

  Frame third = frame(5);
  EXPECT_EQ(q.push(third, false), RequestQueue::Push::Queued);  // two frames: full
  Frame fourth = frame(7);
  auto blocked = std::async(std::launch::async, [&] { return q.push(fourth, false); });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  q.close(true);
  EXPECT_EQ(blocked.get(), RequestQueue::Push::Closed);
  EXPECT_EQ(fourth.header.stream_id, 7u);  // left with the caller
  EXPECT_FALSE(q.pop());                   // discarded
}

TEST(RequestQueue, CloseWithoutDiscardDrainsFirst) {
  RequestQueue q(100, 1 << 20);
  Frame a = frame(1);
  ASSERT_EQ(q.push(a, false), RequestQueue::Push::Queued);
  q.close(false);
  Frame b = frame(3);
  EXPECT_EQ(q.push(b, false), RequestQueue::Push::Closed);
  EXPECT_EQ(q.pop()->header.stream_id, 1u);
  q.release();
  EXPECT_FALSE(q.pop());
}

TEST(ReplyChannel, NeverWaitsAndEndsAfterWhatItHolds) {
  ReplyChannel ch(2);
  EXPECT_EQ(ch.try_push(frame(1)), ReplyChannel::Push::Ok);
  EXPECT_EQ(ch.try_push(frame(1)), ReplyChannel::Push::Ok);
  EXPECT_EQ(ch.try_push(frame(1)), ReplyChannel::Push::Full);
  EXPECT_TRUE(ch.end_with(RpcError::other_failure("over")));
  EXPECT_FALSE(ch.end_with(RpcError::other_failure("again")));
  EXPECT_EQ(ch.try_push(frame(1)), ReplyChannel::Push::Full);
  EXPECT_TRUE(ch.pop()->ok());
  EXPECT_TRUE(ch.pop()->ok());
  auto last = ch.pop();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->error(), RpcError::other_failure("over"));
  EXPECT_FALSE(ch.pop());  // ended: empty at once, no wait
}

TEST(ReplyChannel, TimesOutOrWakesOnEndAndRefusesAfterRelease) {
  ReplyChannel ch(4);
  bool timed_out = false;
  EXPECT_FALSE(ch.pop_for(10ms, timed_out));
  EXPECT_TRUE(timed_out);
  auto waiter = std::async(std::launch::async, [&] { return ch.pop(); });
  std::this_thread::sleep_for(10ms);
  ch.end();
  EXPECT_FALSE(waiter.get());
  ReplyChannel gone(4);
  gone.release();
  EXPECT_EQ(gone.try_push(frame(1)), ReplyChannel::Push::Gone);
  EXPECT_FALSE(gone.end_with(RpcError::other_failure("x")));
}

TEST(BufferPool, KeepsLargeBuffersUpToItsBound) {
  BufferPool pool;
  EXPECT_TRUE(pool.take().empty());
  pb::Bytes small(100);
  pool.give(std::move(small));
  EXPECT_EQ(pool.take().capacity(), 0u);  // too small to be worth keeping
  for (int i = 0; i < 6; ++i) pool.give(pb::Bytes(4u << 20));
  int kept = 0;
  for (pb::Bytes b = pool.take(); b.capacity() != 0; b = pool.take()) {
    EXPECT_TRUE(b.empty());
    EXPECT_GE(b.capacity(), 4u << 20);
    ++kept;
  }
  EXPECT_EQ(kept, static_cast<int>(BufferPool::kMaxBytes / (4u << 20)));
}

}  // namespace
}  // namespace ttrpc::internal
