// Helpers of the import benchmarks: generated input files in the temporary
// folder, a small random sequence, peer programs found on the PATH and timed
// beyond their start, and the process's CPU time.
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_cpu.h"
#include "model/segarray.h"
#include "platform/gmem.h"

namespace benchimport {

inline std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/tindrel-" + std::to_string(::getuid()) + "-" + name;
}

inline std::uint32_t Next(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

inline std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a peer's command line; false unless it exited with status 0.
inline bool RunPeer(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run of a peer's command line: its wall time and the CPU time (user and
// system) of the processes it ran, in seconds; not ok unless it exited with
// status 0.
struct PeerRun {
  bool ok = false;
  double wall = 0.0, cpu = 0.0;
};

inline PeerRun TimePeer(const std::string& cmd) {
  auto childCpu = [] {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  };
  PeerRun r;
  const double cpu = childCpu();
  const auto start = std::chrono::steady_clock::now();
  r.ok = RunPeer(cmd);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = childCpu() - cpu;
  return r;
}

// A peer's start alone: the median wall and CPU time of `runs` runs of its
// command line on an input with nothing to do, to take off its timed runs.
inline PeerRun PeerStart(const std::string& cmd, int runs = 7) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    const PeerRun r = TimePeer(cmd);
    if (!r.ok) return {};
    wall.push_back(r.wall);
    cpu.push_back(r.cpu);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {true, wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// A peer timed as the work it does beyond its start: each run's wall time
// less the start's is the iteration's (manual) time; counters "peer CPU ms"
// (its processes' CPU less the start's, per run) and "start ms". False, with
// the benchmark skipped, when a run fails.
inline bool TimePeerRuns(benchmark::State& state, const std::string& cmd, const PeerRun& start) {
  double cpu = 0.0;
  for (auto _ : state) {
    const PeerRun r = TimePeer(cmd);
    // A failed peer would look fast.
    if (!r.ok) {
      state.SkipWithError("the peer failed");
      return false;
    }
    state.SetIterationTime(std::max(0.0, r.wall - start.wall));
    cpu += std::max(0.0, r.cpu - start.cpu);
  }
  state.counters["peer CPU ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["start ms"] = start.wall * 1e3;
  return true;
}

// Reads an object block into an object list and frees it; a result that is
// not one path is reported as an error of the benchmark.
inline void UnpackOne(benchmark::State& state, plat::HGLOBAL h) {
  std::unique_ptr<CSegArray> list = CSegArray::UnpackFromGlobal(h);
  plat::GlobalFree(h);
  if (!list || list->GetSize() != 1) state.SkipWithError("the file gave no path");
}

}  // namespace benchimport
