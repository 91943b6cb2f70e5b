/*
 * Drives ArgAssembler through its public calls: hand-built requests go in through add(), and the
 * checks look at what finish() returns or at the code of the first failure. chunk() cuts one part
 * out of a byte vector, while reads() and writes() wrap arguments into a request for a given
 * session. Assemblers are not shared between cases, because a failed one takes nothing more and
 * finish() must be called on an rvalue. Two tables cover broken runs and the byte limit.
 */
#include "genop_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genop_test_support.h"

namespace testing_agent::internal {
namespace {

using protocols::genop::GenopArg;
using protocols::genop::GenopRequest;
using test::bytes_arg;
using test::pattern;

// `size` is the length of the whole argument, while `buf` holds just the slice: chunk(big, 8, 2,
// 3, 3) of 10 bytes announces 10 and carries bytes 8 and 9. `from + len` must not pass the end of
// `whole`, since nothing checks the iterators.
GenopArg chunk(const std::vector<uint8_t>& whole, size_t from, size_t len, uint32_t parts,
               uint32_t part_no) {
  GenopArg a;
  a.size = static_cast<uint32_t>(whole.size());
  a.buf.assign(whole.begin() + from, whole.begin() + from + len);
  a.parts = parts;
  a.part_no = part_no;
  return a;
}

GenopRequest reads(uint32_t session, std::vector<GenopArg> args) {
  GenopRequest r;
  r.session_id = session;
  r.read_args = std::move(args);
  return r;
}

GenopRequest writes(uint32_t session, std::vector<GenopArg> args) {
  GenopRequest r;
  r.session_id = session;
  r.write_args = std::move(args);
  return r;
}

TEST(ArgAssemblerTest, WholeArgumentsAndChunkRunsKeepTheirOrder) {
  const auto big = pattern(10, 1);
  const auto other = pattern(7, 2);
  ArgAssembler a;
  // The parts of `big` are 4 + 4 + 2 = 10 bytes, which meets the announced size. `req` is a copy
  // of the list element, so moving from it is fine.
  for (auto req : {reads(3, {bytes_arg({1})}), reads(3, {}),  // an empty flush before a run
                   reads(3, {chunk(big, 0, 4, 3, 1)}), reads(3, {chunk(big, 4, 4, 3, 2)}),
                   reads(3, {chunk(big, 8, 2, 3, 3)}), reads(3, {bytes_arg({2})}),
                   writes(3, {chunk(other, 0, 7, 1, 1)}), writes(3, {bytes_arg({9})})}) {
    ASSERT_TRUE(a.add(std::move(req)));
  }
  // finish() is declared `&&`, hence the std::move; `a` is not used afterwards.
  auto out = std::move(a).finish();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->session_id, 3u);
  ASSERT_EQ(out->read_args.size(), 3u);
  EXPECT_EQ(out->read_args[0].buf, bytes_arg({1}).buf);
  EXPECT_EQ(out->read_args[1].buf, bytes_arg(big).buf);
  EXPECT_EQ(out->read_args[1].size, 10u);
  // A joined argument no longer looks like a chunk: its `parts` is 0, as in an argument that was
  // sent whole.
  EXPECT_EQ(out->read_args[1].parts, 0u);
  EXPECT_EQ(out->read_args[2].buf, bytes_arg({2}).buf);
  ASSERT_EQ(out->write_args.size(), 2u);
  EXPECT_EQ(out->write_args[0].buf, bytes_arg(other).buf);
  EXPECT_EQ(out->write_args[1].buf, bytes_arg({9}).buf);
}

// Size 0 in part 1 of 1: the run opens and completes in one request without any bytes. The
// argument must still take its place in the list, or later arguments would move up by one.
TEST(ArgAssemblerTest, AnEmptyArgumentAsOneEmptyChunk) {
  ArgAssembler a;
  ASSERT_TRUE(a.add(reads(1, {chunk({}, 0, 0, 1, 1)})));
  auto out = std::move(a).finish();
  ASSERT_TRUE(out);
  ASSERT_EQ(out->read_args.size(), 1u);
  EXPECT_TRUE(out->read_args[0].buf.empty());
}

TEST(ArgAssemblerTest, NoRequestLeavesNoSession) {
  auto out = ArgAssembler().finish();
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->session_id.has_value());
  EXPECT_TRUE(out->read_args.empty());
}

TEST(ArgAssemblerTest, BrokenRunsAreRefused) {
  const auto big = pattern(10, 1);
  struct Case {
    std::string name;
    std::vector<GenopRequest> requests;
    AgentError code;
  };
  // Several entries keep everything right but one thing. The last part before the middle one
  // brings 4 + 6 = 10 bytes, so a check of the total alone would pass it. Where the size changes,
  // pattern(11, 1) starts with the same 10 bytes as `big`, so the chunk differs from the proper
  // one in its announced 11 alone.
  const Case cases[] = {
      {"a run that starts at part 2", {reads(1, {chunk(big, 0, 5, 2, 2)})}, AgentError::BadChunks},
      {"part 0 of a run", {reads(1, {chunk(big, 0, 5, 2, 0)})}, AgentError::BadChunks},
      {"a part beyond the count", {reads(1, {chunk(big, 0, 5, 2, 3)})}, AgentError::BadChunks},
      {"a part repeated",
       {reads(1, {chunk(big, 0, 5, 3, 1)}), reads(1, {chunk(big, 0, 5, 3, 1)})},
       AgentError::BadChunks},
      {"a part skipped",
       {reads(1, {chunk(big, 0, 4, 3, 1)}), reads(1, {chunk(big, 8, 2, 3, 3)})},
       AgentError::BadChunks},
      {"the last part before the middle one, lengths adding up",
       {reads(1, {chunk(big, 0, 4, 3, 1)}), reads(1, {chunk(big, 4, 6, 3, 3)})},
       AgentError::BadChunks},
      {"the count changes mid-run",
       {reads(1, {chunk(big, 0, 5, 2, 1)}), reads(1, {chunk(big, 5, 5, 3, 2)})},
       AgentError::BadChunks},
      {"the size changes mid-run",
       {reads(1, {chunk(big, 0, 5, 2, 1)}), reads(1, {chunk(pattern(11, 1), 5, 5, 2, 2)})},
       AgentError::BadChunks},
      {"a whole argument inside a run",
       {reads(1, {chunk(big, 0, 5, 2, 1)}), reads(1, {bytes_arg({1})})},
       AgentError::BadChunks},
      {"chunks shorter than the size",
       {reads(1, {chunk(big, 0, 4, 2, 1)}), reads(1, {chunk(big, 4, 4, 2, 2)})},
       AgentError::BadChunks},
      {"a run left open", {reads(1, {chunk(big, 0, 5, 2, 1)})}, AgentError::BadChunks},
      {"the session changes", {reads(1, {}), reads(2, {})}, AgentError::BadArguments},
  };
  for (const auto& c : cases) {
    ArgAssembler a;
    std::optional<Failure> failure;
    for (auto req : c.requests) {
      auto st = a.add(std::move(req));
      if (!st) {
        failure = st.error();
        break;
      }
    }
    // When every add() succeeded, the refusal must come from finish(), as with a run left open.
    // Either place is accepted, and just the code is compared.
    if (!failure) {
      auto out = std::move(a).finish();
      ASSERT_FALSE(out) << c.name;
      failure = out.error();
    }
    EXPECT_EQ(failure->code, c.code) << c.name << ": " << failure->why;
  }
}

TEST(ArgAssemblerTest, ChunksLongerThanTheSizeAreRefused) {
  const auto big = pattern(10, 1);
  ArgAssembler a;
  auto piece = chunk(big, 0, 10, 1, 1);
  // The buffer keeps its 10 bytes while the announcement drops to 6, so the single chunk overruns
  // its own run.
  piece.size = 6;
  auto st = a.add(reads(1, {piece}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, AgentError::BadChunks);
}

// With a limit of 16, 10 bytes fit and 7 more make 17. The second assembler gets just 4 bytes, but
// they announce 1000. The last request is empty and would pass on a fresh assembler, so its
// refusal shows that the failure sticks.
TEST(ArgAssemblerTest, TotalBytesAreBounded) {
  ArgAssembler a(16);
  ASSERT_TRUE(a.add(reads(1, {bytes_arg(pattern(10, 1))})));
  auto st = a.add(reads(1, {bytes_arg(pattern(7, 1))}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, AgentError::TooLarge);
  // A run that announces more than the limit is refused before anything is kept.
  ArgAssembler b(16);
  auto first = chunk(pattern(4, 1), 0, 4, 2, 1);
  first.size = 1000;
  st = b.add(reads(1, {first}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, AgentError::TooLarge);
  // Nothing more is taken after a failure.
  EXPECT_FALSE(b.add(reads(1, {})));
}

// A first chunk announces its whole size, which is reserved at once: the announcement counts,
// so a few small requests cannot make the agent hold more than the limit.
TEST(ArgAssemblerTest, AnnouncedSizesCountAgainstTheLimit) {
  const auto ten = pattern(10, 2);
  struct Case {
    std::string name;
    std::vector<GenopRequest> requests;
    bool fits;
  };
  // The limit is 16. Two runs of 10 count as 20 although two bytes have arrived, and 10 + 7 = 17
  // fails in either order. The last case is exactly 10 + 6 = 16, which fits only if the second
  // chunk is not charged again.
  const Case cases[] = {
      {"a read run and a write run of 10 each",
       {reads(1, {chunk(ten, 0, 1, 10, 1)}), writes(1, {chunk(ten, 0, 1, 10, 1)})},
       false},
      {"a run of 10, then a whole argument of 7",
       {reads(1, {chunk(ten, 0, 1, 10, 1)}), writes(1, {bytes_arg(pattern(7, 3))})},
       false},
      {"a whole argument of 7, then a run of 10",
       {reads(1, {bytes_arg(pattern(7, 3)), chunk(ten, 0, 5, 2, 1)})},
       false},
      {"a run of 10 in two chunks, then a whole argument of 6",
       {reads(1, {chunk(ten, 0, 5, 2, 1), chunk(ten, 5, 5, 2, 2), bytes_arg(pattern(6, 3))})},
       true},
  };
  for (const auto& c : cases) {
    ArgAssembler a(16);
    bool ok = true;
    for (const auto& r : c.requests) {
      auto st = a.add(r);
      if (!st) {
        EXPECT_EQ(st.error().code, AgentError::TooLarge) << c.name;
        ok = false;
        break;
      }
    }
    EXPECT_EQ(ok, c.fits) << c.name;
    // finish() is tried just for the case that fits, where the run is complete; the joined run
    // comes first, before the whole argument.
    if (c.fits) {
      auto done = std::move(a).finish();
      ASSERT_TRUE(done) << c.name;
      ASSERT_EQ(done->read_args.size(), 2u);
      EXPECT_EQ(done->read_args[0].buf, pb::Bytes(ten.begin(), ten.end()));
    }
  }
}

}  // namespace
}  // namespace testing_agent::internal
