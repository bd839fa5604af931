// links: tindrel_output
// The cut run of 1,000 glyph outlines (DejaVu Sans, 50 mm, 40 to a row) into
// a file, with a paper window over half of them: clip, map to plotter units,
// sort and plot. Reported per run and per 1,000 nodes cut.
// BM_CutRunLines cuts 100 paths of 1,000 line nodes each into a file; its peer
// BM_PlainWriteLines writes the same bytes the way the file port does: a
// fresh file, 64 KiB a write, closed. Both remove the last pass's file untimed.
// The files are in a folder of their own: a new file's name is matched
// against the folder's names in any letter case, which would otherwise cost
// what the shared temporary folder happens to hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_cutter.h"
#include "bench/glyph_outlines.h"
#include "framework/wnd.h"
#include "model/segarray.h"
#include "model/settings.h"
#include "output/clip.h"
#include "output/cutinfo.h"
#include "output/cutrun.h"
#include "output/cutter.h"
#include "platform/port.h"

namespace {

using namespace benchglyphs;

// The folder goes at exit, once every case has removed its files.
struct BenchFolder {
  std::string path;
  BenchFolder() {
    std::string tmpl = TempPath("cutrun-XXXXXX");
    path = ::mkdtemp(tmpl.data()) ? tmpl + "/" : TempPath("");
  }
  ~BenchFolder() { ::rmdir(path.c_str()); }
};

std::string BenchPath(const char* name) {
  static const BenchFolder folder;
  return folder.path + name;
}

void BM_CutRun(benchmark::State& state) {
  InstallOutputServices();
  const std::string iniPath = BenchPath("Cutters.INI");
  {
    std::ofstream f(iniPath);
    f << benchcutter::kModelCommands << "HardOffset=1\n";
  }
  const std::string outPath = BenchPath("job.plt");
  CIniFile ini(iniPath);
  // The glyphs in millimetres.
  CSegArray design;
  for (auto& g : GlyphOutlines(1000)) {
    g->Transform(CMatrix3(kRs, 0, 0, kRs, 0, 0));
    g->ApplyTransform();
    design.Add(std::move(g));
  }
  CFRect all;
  design.GetBoundRect(&all, 0);
  CCutterDriver dev("HPGL", ini);
  dev.port.SetSettingsPath(BenchPath("Port.INI"));
  CCutInfo info;
  CollectCutSettings(dev, info, ini);
  info.port = outPath;
  // Half the columns, the window's right edge through the middle of one.
  info.left = all.left, info.top = all.top;
  info.right = all.left + (all.right - all.left) / 2 + 25.0f;
  info.bottom = all.bottom;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    CutRunTrace trace;
    if (RunCut(design, dev, info, "bench", nullptr, &trace) != CutRunResult::Done) {
      state.SkipWithError("run");
      break;
    }
    nodes += trace.progressRange;
  }
  state.counters["glyphs"] = double(design.GetSize());
  // Time per 1,000 nodes cut (seconds; benchmark prints the unit).
  state.counters["per_1000_nodes"] =
      benchmark::Counter(double(nodes) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
  std::remove(outPath.c_str());
  std::remove(iniPath.c_str());
  fw::ResetWindowSystem();
}
BENCHMARK(BM_CutRun)->Unit(benchmark::kMillisecond);

// 100 closed paths of 1,000 line nodes, 40 mm rings with a ripple, in mm, cut
// into a file.
struct LineJob : benchcutter::RingJob {
  std::string outPath = BenchPath("lines.plt");
  LineJob() : RingJob(BenchPath("LinesCutters.INI"), BenchPath("LinesPort.INI"), 100, 10, "", BenchPath("lines.plt")) {}
  ~LineJob() { std::remove(outPath.c_str()); }
  std::string Output() const {
    std::ifstream f(outPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

void BM_CutRunLines(benchmark::State& state) {
  LineJob job;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(job.outPath.c_str());
    state.ResumeTiming();
    if (!job.Run()) {
      state.SkipWithError("run");
      break;
    }
  }
  state.counters["bytes"] = double(job.Output().size());
}
BENCHMARK(BM_CutRunLines)->Unit(benchmark::kMillisecond);

void BM_PlainWriteLines(benchmark::State& state) {
  std::string bytes;
  {
    LineJob job;
    if (!job.Run()) {
      state.SkipWithError("run");
      return;
    }
    bytes = job.Output();
  }
  const std::string path = BenchPath("plain.plt");
  constexpr std::size_t kBlock = 64 * 1024;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
    const int fd = plat::OpenPortPath(path, true, false);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
      const std::size_t n = std::min(kBlock, bytes.size() - done);
      ok = plat::WriteFileData(fd, bytes.data() + done, n) == long(n);
      done += n;
    }
    plat::ClosePort(fd);
    if (!ok) {
      state.SkipWithError("write");
      break;
    }
  }
  state.counters["bytes"] = double(bytes.size());
  std::remove(path.c_str());
}
BENCHMARK(BM_PlainWriteLines)->Unit(benchmark::kMillisecond);

}  // namespace
