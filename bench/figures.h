// The arithmetic and the number formats the benchmarks share.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double millisecondsOf(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}
inline double secondsOf(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

inline std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The value at `fraction` (0.99: the 99th percentile) by the nearest-rank rule.
inline double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::max<size_t>(rank, 1) - 1];
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
