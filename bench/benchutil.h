// Small helpers shared by the benchmarks.
#pragma once

#include <time.h>

#include <chrono>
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

// Runs f; gives the wall-clock seconds it took and the process's CPU seconds meanwhile.
template <typename F>
void WallAndCpu(F f, double& wall, double& cpu) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuSeconds();
  f();
  cpu = ProcessCpuSeconds() - cpu0;
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
}

}  // namespace vexil
