// First use of the lazily built descriptors from many threads at once: each object is built
// exactly once, later callers wait for it and all share it. CI runs this under TSan.
#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <thread>
#include <vector>

#include "pb/descriptor.h"
#include "protocols/async/agent.pb.h"
#include "protocols/genop.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/resources.pb.h"
#include "protocols/tensorflow.pb.h"
#include "ttrpc/ttrpc.pb.h"

namespace {

constexpr int kThreads = 16;

// Runs `fn` on kThreads threads released together; returns what each returned.
template <class Fn>
auto on_all_threads(Fn fn) {
  using R = decltype(fn());
  std::vector<R> results(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[static_cast<size_t>(i)] = fn();
    });
  }
  for (auto& t : threads) t.join();
  return results;
}

TEST(DescriptorConcurrency, FirstUseOfAFileDescriptorFromSixteenThreadsBuildsItOnce) {
  // Nothing is built at load time.
  pb::GeneratedDescriptorCounts before = pb::generated_descriptor_counts();
  ASSERT_EQ(before.protos_parsed, 0);
  ASSERT_EQ(before.files_built, 0);

  auto files = on_all_threads([] { return &protocols::asynchronous::agent::file_descriptor(); });
  for (const pb::FileDescriptor* f : files) EXPECT_EQ(f, files[0]);

  // The agent file and its imports (error.proto through four of them): nine files, each
  // parsed and built once.
  pb::GeneratedDescriptorCounts after = pb::generated_descriptor_counts();
  EXPECT_EQ(after.protos_parsed, 9);
  EXPECT_EQ(after.files_built, 9);
  ASSERT_EQ(files[0]->dependencies().size(), 7u);
  EXPECT_EQ(files[0]->dependencies()[5], &protocols::genop::file_descriptor());
  EXPECT_EQ(files[0]->dependencies()[5]->dependencies()[0],
            files[0]->dependencies()[3]->dependencies()[0]);  // error.proto, shared
  EXPECT_EQ(pb::generated_descriptor_counts().files_built, 9);
}

TEST(DescriptorConcurrency, MessageOneofAndEnumDescriptorsAreSharedByEveryThread) {
  struct Seen {
    const pb::FileDescriptorProto* proto = nullptr;
    const pb::MessageDescriptor* status = nullptr;
    const pb::EnumDescriptor* code = nullptr;
    const pb::MessageDescriptor* sample = nullptr;
    const pb::OneofDescriptor* resource = nullptr;
    const pb::EnumDescriptor* lite = nullptr;
    std::string text;
    bool operator==(const Seen&) const = default;
  };
  protocols::profiling::ProfRegion region;
  region.name = "run";
  region.samples.emplace_back().start = 7;
  auto seen = on_all_threads([&region] {
    return Seen{&ttrpc::file_descriptor_proto(),
                &ttrpc::Status::descriptor(),
                &pb::enum_descriptor<ttrpc::Code>(),
                &protocols::profiling::prof_region::Sample::descriptor(),
                &protocols::resources::create_resource_request::Resource::descriptor(),
                &pb::enum_descriptor<protocols::tensorflow::TFLiteType>(),
                region.text_format()};
  });
  for (const Seen& s : seen) EXPECT_TRUE(s == seen[0]);
  EXPECT_EQ(seen[0].text, "name: \"run\" samples { start: 7 }");
  EXPECT_EQ(seen[0].status->file().proto().name, "ttrpc.proto");
  EXPECT_EQ(seen[0].sample->full_name(), "ombrel.ProfRegion.Sample");
  EXPECT_EQ(seen[0].resource->fields().size(), 4u);
  EXPECT_EQ(seen[0].lite->value_by_number(19)->name(), "INT4");
}

}  // namespace
