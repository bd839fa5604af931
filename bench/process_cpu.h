// The CPU time of the whole benchmark process (every thread of it), for
// figures of work that may run on several threads.
#pragma once
#include <time.h>

#include <benchmark/benchmark.h>

namespace benchimport {

// Seconds of CPU this process used so far.
inline double ProcessCpu() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Counter "CPU ms": the process's CPU per iteration from `since`
// (ProcessCpu() when the timed loop began).
inline void CountProcessCpu(benchmark::State& state, double since) {
  state.counters["CPU ms"] = benchmark::Counter((ProcessCpu() - since) * 1e3, benchmark::Counter::kAvgIterations);
}

}  // namespace benchimport
