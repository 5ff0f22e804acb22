#pragma once
// What the whole-program benchmarks measure: elapsed time and the process's resident memory.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kovix::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The resident set in MiB, or -1 where /proc does not tell it.
inline long resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  }
  return -1;
}

}  // namespace kovix::bench
