// Small helpers shared by the benchmarks.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstdlib>

namespace vexil {

// A positive whole number of seconds from the environment variable, else the default.
inline int32_t SecondsFromEnv(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  const int32_t n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// CPU time of the whole process (all threads) so far.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace vexil
