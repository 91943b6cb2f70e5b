// Building generic-operation arguments in tests, and the results computed here, apart from the
// agent, to check its answers against.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocols/genop.pb.h"

namespace testing_agent::test {

using protocols::genop::GenopArg;

template <class T>
GenopArg arg_of(const std::vector<T>& values, uint32_t argtype = 0) {
  GenopArg a;
  a.argtype = argtype;
  a.buf.resize(values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(a.buf.data(), values.data(), a.buf.size());
  a.size = static_cast<uint32_t>(a.buf.size());
  return a;
}

template <class T>
GenopArg scalar_arg(T v) {
  return arg_of(std::vector<T>{v});
}

inline GenopArg text_arg(const std::string& s) {
  GenopArg a;
  a.buf.assign(s.begin(), s.end());
  a.buf.push_back(0);  // sent with its NUL, as the plugin does
  a.size = static_cast<uint32_t>(a.buf.size());
  return a;
}

inline GenopArg bytes_arg(std::vector<uint8_t> bytes) { return arg_of(bytes); }

// A write argument of `size` bytes whose buffer the caller has not filled.
inline GenopArg out_arg(uint32_t size, uint32_t argtype = 0) {
  GenopArg a;
  a.argtype = argtype;
  a.size = size;
  a.buf.assign(size, uint8_t{0});
  return a;
}

template <class T>
std::vector<T> values_of(const GenopArg& a) {
  std::vector<T> v(a.buf.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), a.buf.data(), v.size() * sizeof(T));
  return v;
}

// Deterministic test data: small values, so float sums are exact.
inline std::vector<float> ramp(size_t n, float start, float step) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i % 1000);
  return v;
}

inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// C = alpha A B + beta C with A m x k, B k x n, row-major, summed in double.
inline std::vector<float> expected_sgemm(int m, int n, int k, float alpha,
                                         const std::vector<float>& a, const std::vector<float>& b,
                                         float beta, const std::vector<float>& c) {
  std::vector<float> out(static_cast<size_t>(m) * n);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int p = 0; p < k; ++p) sum += double{a[i * k + p]} * double{b[p * n + j]};
      out[i * n + j] = static_cast<float>(alpha * sum + double{beta} * c[i * n + j]);
    }
  }
  return out;
}

}  // namespace testing_agent::test
