/*
 * Checks run_genop() and classify() against results worked out in the test. computed_cases() lists
 * requests with the replies they must give, some written by hand and some computed by helpers such
 * as expected_sgemm(), and one test runs them all. A second table holds requests that must fail,
 * with the error code for each. Resources come from objects(), a stand-alone lookup that knows two
 * identifiers.
 */
#include "testing_agent/genops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "genop_test_support.h"

namespace testing_agent {
namespace {

using namespace test;  // NOLINT: test helpers

// Filled from the fixed generator, so it is the same in every run. Its length, 123, is the answer
// that object_size must give.
const pb::Bytes kObject = [] {
  auto p = pattern(123, 5);
  return pb::Bytes(p.begin(), p.end());
}();

// Resource 5 is a shared object of 123 bytes, resource 6 a model; nothing else exists.
AgentResult<std::shared_ptr<const pb::Bytes>> objects(int64_t id) {
  if (id == 5) return std::make_shared<const pb::Bytes>(kObject);
  if (id == 6) return util::Err{Failure{AgentError::WrongResourceKind, "a model"}};
  return util::Err{Failure{AgentError::UnknownResource, "none"}};
}

// run_genop() expects the code as a 4-byte argument, which the uint32_t parameter ensures even
// when a plain integer is passed.
GenopArg op(uint32_t code) { return scalar_arg(code); }

// The reply to a write argument: its argtype, and the bytes produced.
GenopArg reply(GenopArg bytes, uint32_t argtype = 0) {
  bytes.argtype = argtype;
  return bytes;
}

// `read` starts with the operation code. Of `expected`, the buffers and argtypes are compared; the
// size to match is taken from the buffer's length.
struct Case {
  std::string name;
  std::vector<GenopArg> read;
  std::vector<GenopArg> write;
  std::vector<GenopArg> expected;
};

std::vector<Case> computed_cases() {
  std::vector<Case> cases;
  // The shorter input counts as zeros past its end, so 40 and 50 come through unchanged. Argtype 9
  // is on the output alone and must return on the reply.
  cases.push_back(
      {"vector add of lengths 3 and 5",
       {op(kOpVectorAdd), arg_of<float>({1, 2, 3}), arg_of<float>({10, 20, 30, 40, 50})},
       {out_arg(20, 9)},
       {reply(arg_of<float>({11, 22, 33, 40, 50}), 9)}});
  auto bytes = pattern(100, 1);
  cases.push_back(
      {"array copy", {op(kOpArrayCopy), bytes_arg(bytes)}, {out_arg(100)}, {bytes_arg(bytes)}});
  // Row by column: 1*5 + 2*7 = 19, 1*6 + 2*8 = 22, 3*5 + 4*7 = 43 and 3*6 + 4*8 = 50.
  cases.push_back({"matrix multiplication 2x2",
                   {op(kOpMatrixMult), arg_of<float>({1, 2, 3, 4}), arg_of<float>({5, 6, 7, 8})},
                   {out_arg(16)},
                   {arg_of<float>({19, 22, 43, 50})}});
  // The two outputs have different argtypes, 0 and 3, so replies in the wrong order would show.
  cases.push_back({"parallel: sum and product",
                   {op(kOpParallel), arg_of<float>({1, 2, 3}), arg_of<float>({4, 5, 6})},
                   {out_arg(12), out_arg(12, 3)},
                   {arg_of<float>({5, 7, 9}), reply(arg_of<float>({4, 10, 18}), 3)}});
  {
    // Three different counts, so that swapped dimensions give wrong results: A is 2 x 4, B is 4 x
    // 3 and C is 2 x 3.
    const int m = 2, n = 3, k = 4;
    auto a = ramp(m * k, 0.5f, 1.0f);
    auto b = ramp(k * n, -1.0f, 0.25f);
    auto c = ramp(m * n, 2.0f, 1.0f);
    // C goes in as the contents of the write argument, because beta is not 0 and the old values
    // count.
    cases.push_back(
        {"sgemm with beta",
         {op(kOpSgemm), scalar_arg<int32_t>(m), scalar_arg<int32_t>(n), scalar_arg<int32_t>(k),
          scalar_arg(1.5f), arg_of(a), arg_of(b), scalar_arg(0.5f)},
         {arg_of(c)},
         {arg_of(expected_sgemm(m, n, k, 1.5f, a, b, 0.5f, c))}});
    GenopArg unfilled;
    unfilled.size = m * n * 4;  // a null write buffer: size alone
    // The six zeros stand for C in the local computation; with beta 0 they add nothing.
    cases.push_back(
        {"sgemm with beta 0 needs no contents of C",
         {op(kOpSgemm), scalar_arg<int32_t>(m), scalar_arg<int32_t>(n), scalar_arg<int32_t>(k),
          scalar_arg(2.0f), arg_of(a), arg_of(b), scalar_arg(0.0f)},
         {unfilled},
         {arg_of(expected_sgemm(m, n, k, 2.0f, a, b, 0.0f, std::vector<float>(6)))}});
  }
  // The minimum is -2 and the maximum 8, a width of 10, so 4 maps to 6 * 100 / 10 = 60 and 3 maps
  // to 50.
  cases.push_back({"MinMax scales into the range and reports min and max",
                   {op(kOpMinMax), arg_of<double>({4, -2, 8, 3}), scalar_arg<int32_t>(4),
                    scalar_arg<int32_t>(0), scalar_arg<int32_t>(100)},
                   {out_arg(32), out_arg(8), out_arg(8)},
                   {arg_of<double>({60, 0, 100, 50}), arg_of<double>({-2}), arg_of<double>({8})}});
  // With minimum and maximum equal there is no width to divide by, and each item becomes the low
  // end, 3.
  cases.push_back({"MinMax of equal items gives the low end",
                   {op(kOpMinMax), arg_of<double>({7, 7}), scalar_arg<int32_t>(2),
                    scalar_arg<int32_t>(3), scalar_arg<int32_t>(9)},
                   {out_arg(16), out_arg(8), out_arg(8)},
                   {arg_of<double>({3, 3}), arg_of<double>({7}), arg_of<double>({7})}});
  // A count of 0 goes with an empty input and an output of no bytes, yet the minimum and maximum
  // are still reported, as 0.
  cases.push_back({"MinMax of nothing",
                   {op(kOpMinMax), arg_of<double>({}), scalar_arg<int32_t>(0),
                    scalar_arg<int32_t>(0), scalar_arg<int32_t>(1)},
                   {out_arg(0), out_arg(8), out_arg(8)},
                   {arg_of<double>({}), arg_of<double>({0}), arg_of<double>({0})}});

  // Holds 128, the exact boundary of segmentation, and sums to 10 + 200 + 128 + 0 = 338, the
  // checksum in the report.
  const std::vector<uint8_t> img = {10, 200, 128, 0};
  auto detection = std::string("objects: 1, bytes: 4, checksum: 338");
  std::vector<uint8_t> detected(detection.begin(), detection.end());
  // The report is 35 characters long, so 5 zero bytes must follow it in an output of 40.
  detected.resize(40, 0);
  cases.push_back({"image detection reports",
                   {op(kOpImageDetection), bytes_arg(img)},
                   {out_arg(40)},
                   {bytes_arg(detected)}});
  // Seven bytes leave room for the first word alone, with no terminator after it.
  cases.push_back({"image detection cut to the output",
                   {op(kOpImageDetection), bytes_arg(img)},
                   {out_arg(7)},
                   {bytes_arg({'o', 'b', 'j', 'e', 'c', 't', 's'})}});
  // Bytes of 128 and more become 1. The output is longer than the image, so positions 4 and 5 read
  // 10 and 200 again.
  cases.push_back({"image segmentation masks",
                   {op(kOpImageSegmentation), bytes_arg(img)},
                   {out_arg(6)},
                   {bytes_arg({0, 1, 1, 0, 0, 1})}});
  // Reversed, the image is 0, 128, 200, 10; the fifth byte starts the reversed image over.
  cases.push_back({"image pose reverses",
                   {op(kOpImagePose), bytes_arg(img)},
                   {out_arg(5)},
                   {bytes_arg({0, 128, 200, 10, 0})}});
  cases.push_back({"image depth inverts",
                   {op(kOpImageDepth), bytes_arg(img)},
                   {out_arg(4)},
                   {bytes_arg({245, 55, 127, 255})}});
  // An empty image leaves the output at zero. Inverting zeros would have given 255, so this tells
  // the two apart.
  cases.push_back({"image of no bytes",
                   {op(kOpImageDepth), bytes_arg({})},
                   {out_arg(3)},
                   {bytes_arg({0, 0, 0})}});

  // Builds the read arguments of a plain exec: code, library, function, then the function's own
  // arguments. The library argument must be there to keep the positions right, but its text has no
  // effect on the result.
  auto exec = [](std::string fn, std::vector<GenopArg> args) {
    std::vector<GenopArg> read = {op(kOpExec), text_arg("/lib/never/loaded.so"), text_arg(fn)};
    read.insert(read.end(), args.begin(), args.end());
    return read;
  };
  // The first reply is 3 bytes long, not the 5 its output offers, and keeps argtype 4. The second
  // output has no input to pair with.
  cases.push_back({"exec copy pairs inputs with outputs; a surplus output comes back as it was",
                   exec("copy", {bytes_arg({1, 2, 3})}),
                   {out_arg(5, 4), bytes_arg({9, 9})},
                   {reply(bytes_arg({1, 2, 3}), 4), bytes_arg({9, 9})}});
  cases.push_back({"exec reverse",
                   exec("reverse", {bytes_arg({1, 2, 3})}),
                   {out_arg(3)},
                   {bytes_arg({3, 2, 1})}});
  // 200 + 100 + 255 = 555 covers both inputs and does not fit in one byte, so a sum kept in 8 bits
  // would fail.
  cases.push_back({"exec sum of every input byte",
                   exec("sum", {bytes_arg({200, 100}), bytes_arg({255})}),
                   {out_arg(8)},
                   {arg_of<uint64_t>({555})}});
  cases.push_back({"exec add_f32",
                   exec("add_f32", {arg_of<float>({1, 2}), arg_of<float>({3, 4})}),
                   {out_arg(8)},
                   {arg_of<float>({4, 6})}});
  cases.push_back(
      {"exec noop echoes its outputs", exec("noop", {}), {bytes_arg({5, 6})}, {bytes_arg({5, 6})}});
  // The identifier must be sent as 8 bytes, hence int64_t. The answer is the length of kObject.
  cases.push_back({"exec with resource reads the shared object",
                   {op(kOpExecWithResource), scalar_arg<int64_t>(5), text_arg("object_size")},
                   {out_arg(8)},
                   {arg_of<uint64_t>({123})}});
  // Having an object does not hide the functions that do without one.
  cases.push_back(
      {"exec with resource runs the plain functions too",
       {op(kOpExecWithResource), scalar_arg<int64_t>(5), text_arg("copy"), bytes_arg({7})},
       {out_arg(1)},
       {bytes_arg({7})}});
  cases.push_back({"OpenCV invert",
                   {op(kOpOpenCv), text_arg("invert"), bytes_arg({0, 255, 100})},
                   {out_arg(3)},
                   {bytes_arg({255, 0, 155})}});
  // The middle byte equals the level and must come out as 255, since the comparison includes the
  // level itself.
  cases.push_back({"OpenCV threshold at a given level",
                   {op(kOpOpenCv), text_arg("threshold"), bytes_arg({10, 50, 90}), bytes_arg({50})},
                   {out_arg(3)},
                   {bytes_arg({0, 255, 255})}});
  // 127 and 128 lie on either side of the default level.
  cases.push_back({"OpenCV threshold at 128 by default",
                   {op(kOpOpenCv), text_arg("threshold"), bytes_arg({127, 128})},
                   {out_arg(2)},
                   {bytes_arg({0, 255})}});
  return cases;
}

TEST(GenopsTest, ComputedResultsMatchLocalComputation) {
  for (const auto& c : computed_cases()) {
    auto got = run_genop(c.read, c.write, objects);
    ASSERT_TRUE(got) << c.name << ": " << got.error().why;
    // Replies are matched to write arguments by position, so the count is asserted before the loop
    // indexes them.
    ASSERT_EQ(got->size(), c.write.size()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ((*got)[i].buf, c.expected[i].buf) << c.name << " output " << i;
      EXPECT_EQ((*got)[i].size, c.expected[i].buf.size()) << c.name << " output " << i;
      EXPECT_EQ((*got)[i].argtype, c.expected[i].argtype) << c.name << " output " << i;
      // A reply must fit in the output the caller offered, whatever its contents.
      EXPECT_LE((*got)[i].size, c.write[i].size) << c.name << " output " << i;
    }
  }
}

// Compares the error code and prints the reason when it differs, so the wording of messages can
// change freely.
TEST(GenopsTest, BadRequestsGiveTheirCodes) {
  struct Bad {
    std::string name;
    std::vector<GenopArg> read;
    std::vector<GenopArg> write;
    AgentError code;
  };
  // Some entries depend on the order of checks. The oversized sgemm sends empty A and B, so it
  // gives TooLarge only because the limit is tested before the matrix sizes. Both failing resource
  // lookups name noop, which needs no object, so the error must come from the lookup. The 4-byte
  // identifier holds 5, which exists, and is refused for its width alone. object_size under plain
  // exec counts as an unknown function, not as a bad argument.
  const Bad cases[] = {
      {"no arguments at all", {}, {}, AgentError::BadArguments},
      {"operation code of 2 bytes", {bytes_arg({19, 0})}, {}, AgentError::BadArguments},
      {"operation 0", {op(0)}, {}, AgentError::UnknownOperation},
      {"image classification is not generic", {op(2)}, {}, AgentError::UnknownOperation},
      {"operation 27", {op(27)}, {}, AgentError::UnknownOperation},
      {"vector add without its output",
       {op(kOpVectorAdd), arg_of<float>({1}), arg_of<float>({1})},
       {},
       AgentError::BadArguments},
      {"vector add into too small an output",
       {op(kOpVectorAdd), arg_of<float>({1, 2}), arg_of<float>({1})},
       {out_arg(4)},
       AgentError::BadArguments},
      {"vector add of a 3-byte vector",
       {op(kOpVectorAdd), bytes_arg({1, 2, 3}), arg_of<float>({})},
       {out_arg(4)},
       AgentError::BadArguments},
      {"array copy into less",
       {op(kOpArrayCopy), bytes_arg({1, 2})},
       {out_arg(1)},
       AgentError::BadArguments},
      {"matrices not square",
       {op(kOpMatrixMult), arg_of<float>({1, 2}), arg_of<float>({1, 2})},
       {out_arg(8)},
       AgentError::BadArguments},
      {"parallel inputs of two sizes",
       {op(kOpParallel), arg_of<float>({1}), arg_of<float>({1, 2})},
       {out_arg(8), out_arg(8)},
       AgentError::BadArguments},
      {"sgemm with a negative count",
       {op(kOpSgemm), scalar_arg<int32_t>(-1), scalar_arg<int32_t>(1), scalar_arg<int32_t>(1),
        scalar_arg(1.0f), arg_of<float>({}), arg_of<float>({}), scalar_arg(0.0f)},
       {out_arg(0)},
       AgentError::BadArguments},
      {"sgemm whose A does not match m x k",
       {op(kOpSgemm), scalar_arg<int32_t>(2), scalar_arg<int32_t>(1), scalar_arg<int32_t>(2),
        scalar_arg(1.0f), arg_of<float>({1, 2, 3}), arg_of<float>({1, 2}), scalar_arg(0.0f)},
       {out_arg(8)},
       AgentError::BadArguments},
      {"sgemm with beta and no C to scale",
       {op(kOpSgemm), scalar_arg<int32_t>(1), scalar_arg<int32_t>(1), scalar_arg<int32_t>(1),
        scalar_arg(1.0f), arg_of<float>({1}), arg_of<float>({1}), scalar_arg(1.0f)},
       {[] {
         // Size 4 without bytes passes the check for room, but beta is 1, so one old element is
         // needed and none is there.
         GenopArg a;
         a.size = 4;
         return a;
       }()},
       AgentError::BadArguments},
      {"sgemm too large",
       {op(kOpSgemm), scalar_arg<int32_t>(1 << 30), scalar_arg<int32_t>(1 << 30),
        scalar_arg<int32_t>(1), scalar_arg(1.0f), arg_of<float>({}), arg_of<float>({}),
        scalar_arg(0.0f)},
       {out_arg(0)},
       AgentError::TooLarge},
      {"MinMax whose n does not match",
       {op(kOpMinMax), arg_of<double>({1, 2}), scalar_arg<int32_t>(3), scalar_arg<int32_t>(0),
        scalar_arg<int32_t>(1)},
       {out_arg(24), out_arg(8), out_arg(8)},
       AgentError::BadArguments},
      {"MinMax results of 4 bytes",
       {op(kOpMinMax), arg_of<double>({1}), scalar_arg<int32_t>(1), scalar_arg<int32_t>(0),
        scalar_arg<int32_t>(1)},
       {out_arg(8), out_arg(4), out_arg(8)},
       AgentError::BadArguments},
      {"image without an output", {op(kOpImagePose), bytes_arg({1})}, {}, AgentError::BadArguments},
      {"image output announced past the limit, with no bytes",
       {op(kOpImageDepth), bytes_arg({1})},
       {[] {
         // Announces 2^31 bytes and carries none; the request must be refused on the number alone,
         // before a buffer of that size is made.
         GenopArg a;
         a.size = 0x80000000u;
         return a;
       }()},
       AgentError::TooLarge},
      {"MinMax n of 2^31 - 1 over one double",
       {op(kOpMinMax), arg_of<double>({1}), scalar_arg<int32_t>(0x7FFFFFFF), scalar_arg<int32_t>(0),
        scalar_arg<int32_t>(1)},
       {out_arg(8), out_arg(8), out_arg(8)},
       AgentError::BadArguments},
      {"exec without a function name",
       {op(kOpExec), text_arg("lib")},
       {},
       AgentError::BadArguments},
      {"exec of an unknown function",
       {op(kOpExec), text_arg("lib"), text_arg("system")},
       {},
       AgentError::UnknownFunction},
      {"object_size without a resource",
       {op(kOpExec), text_arg("lib"), text_arg("object_size")},
       {out_arg(8)},
       AgentError::UnknownFunction},
      {"exec with an unknown resource",
       {op(kOpExecWithResource), scalar_arg<int64_t>(99), text_arg("noop")},
       {},
       AgentError::UnknownResource},
      {"exec with a model for a shared object",
       {op(kOpExecWithResource), scalar_arg<int64_t>(6), text_arg("noop")},
       {},
       AgentError::WrongResourceKind},
      {"exec with a 4-byte resource identifier",
       {op(kOpExecWithResource), scalar_arg<int32_t>(5), text_arg("noop")},
       {},
       AgentError::BadArguments},
      {"OpenCV of an exec function",
       {op(kOpOpenCv), text_arg("copy")},
       {},
       AgentError::UnknownFunction},
      {"OpenCV threshold level of 2 bytes",
       {op(kOpOpenCv), text_arg("threshold"), bytes_arg({1}), bytes_arg({1, 2})},
       {out_arg(1)},
       AgentError::BadArguments},
  };
  for (const auto& c : cases) {
    auto got = run_genop(c.read, c.write, objects);
    // Asserted first, because the next line reads the error, which exists only on failure.
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().code, c.code) << c.name << ": " << got.error().why;
  }
}

TEST(GenopsTest, ClassificationTagIsTheByteSumClassPadded) {
  auto image = pattern(5000, 3);
  // The uint64_t start value makes std::accumulate add in 64 bits, the same width the agent uses.
  const uint64_t sum = std::accumulate(image.begin(), image.end(), uint64_t{0});
  auto tags = classify(image);
  ASSERT_EQ(tags.size(), kTagsLength);
  const std::string text = "class " + std::to_string(sum % 1000) + ", 5000 bytes";
  // Compares just the text at the front; the check below then requires zeros from there to the end
  // of the fixed length.
  EXPECT_EQ(std::string(tags.begin(), tags.begin() + text.size()), text);
  EXPECT_TRUE(
      std::all_of(tags.begin() + text.size(), tags.end(), [](uint8_t b) { return b == 0; }));
  // An image of no bytes still gets a tag of the full length.
  EXPECT_EQ(classify({}).size(), kTagsLength);
}

}  // namespace
}  // namespace testing_agent
