// Encode and decode of large agent messages, each beside memcpy of the same byte count.
#include <benchmark/benchmark.h>

#include <cstring>

#include "pb/message.h"
#include "protocols/genop.pb.h"
#include "protocols/profiling.pb.h"
#include "protocols/tensorflow.pb.h"
#include "ratio_reporter.h"

namespace {

pb::Bytes filled(size_t n) {
  pb::Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131);
  return b;
}

protocols::genop::GenopRequest genop_request(size_t args, size_t bytes_each) {
  protocols::genop::GenopRequest req;
  req.session_id = 1;
  req.read_args.reserve(args);
  for (size_t i = 0; i < args; ++i) {
    auto& a = req.read_args.emplace_back();
    a.argtype = 1;
    a.size = static_cast<uint32_t>(bytes_each);
    a.buf = filled(bytes_each);
  }
  return req;
}

protocols::tensorflow::TensorflowModelRunRequest tf_request() {
  protocols::tensorflow::TensorflowModelRunRequest req;
  req.session_id = 1;
  req.model_id = 7;
  for (int i = 0; i < 64; ++i) {
    auto& n = req.in_nodes.emplace_back();
    n.name = "input_" + std::to_string(i);
    n.id = i;
    auto& t = req.in_tensors.emplace_back();
    t.data = filled(4096);
    t.dims = {1, 32, 32};
    t.type_ = 1;
  }
  return req;
}

protocols::profiling::ProfilingResponse profiling_response() {
  protocols::profiling::ProfilingResponse resp;
  auto& regions = resp.result.emplace();
  for (int i = 0; i < 1000; ++i) {
    auto& r = regions.timer.emplace_back();
    r.name = "[vsock] genop > region " + std::to_string(i);
    for (uint64_t s = 0; s < 10; ++s) {
      auto& sample = r.samples.emplace_back();
      sample.start = 1'000'000'000ull * 3600 + s * 1000;
      sample.time = 1500 + s;
    }
  }
  return resp;
}

template <class M>
void register_case(const std::string& name, M (*make)()) {
  static std::vector<std::shared_ptr<void>> keep;
  auto msg = std::make_shared<M>(make());
  auto encoded = std::make_shared<pb::Bytes>(pb::encode(*msg).value());
  keep.push_back(msg);
  keep.push_back(encoded);
  size_t n = encoded->size();

  benchmark::RegisterBenchmark(("encode/" + name).c_str(), [msg, n](benchmark::State& st) {
    for (auto _ : st) {
      auto out = pb::encode(*msg);
      benchmark::DoNotOptimize(out.value().data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * n));
  });
  benchmark::RegisterBenchmark(("decode/" + name).c_str(), [encoded, n](benchmark::State& st) {
    for (auto _ : st) {
      auto m = pb::decode<M>(*encoded);
      benchmark::DoNotOptimize(&m.value());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * n));
  });
  // Baseline: a fresh buffer of the same size filled by memcpy, as encode allocates and writes.
  benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), [encoded, n](benchmark::State& st) {
    for (auto _ : st) {
      pb::Bytes out(n);
      std::memcpy(out.data(), encoded->data(), n);
      benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * n));
  });
}

}  // namespace

int main(int argc, char** argv) {
  register_case<protocols::genop::GenopRequest>("genop_1x4MiB",
                                                [] { return genop_request(1, 4u << 20); });
  register_case<protocols::genop::GenopRequest>("genop_1000x64B",
                                                [] { return genop_request(1000, 64); });
  register_case<protocols::tensorflow::TensorflowModelRunRequest>("tf_run_64x4KiB", tf_request);
  register_case<protocols::profiling::ProfilingResponse>("profiling_1000x10", profiling_response);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"encode", "memcpy"}, {"decode", "memcpy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
