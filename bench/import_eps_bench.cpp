// links: tindrel_import tindrel_model
// Reading a generated 6 MB Illustrator-style EPS file through the plug-in's
// EPS reader into the design program's object list, beside pstoedit
// converting the same file. pstoedit does more: it runs the whole PostScript
// program in Ghostscript (ours reads the drawing operators only) and writes
// the result as HPGL; its start (the shell, pstoedit, Ghostscript and its
// start-up files on an EPS file that draws nothing, measured before) is taken
// off its time. A missing peer is skipped with a note. CPU: ours the
// process's, pstoedit's its processes' less the start's ("peer CPU ms").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_import_util.h"
#include "importfilter/epsreader.h"
#include "model/segarray.h"

namespace {

const std::string& EpsFile() {
  static const std::string path = [] {
    std::string p = benchimport::TempPath("import_eps_bench.eps");
    std::ofstream out(p, std::ios::binary);
    out << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 5000 5000\n%%EndComments\n%%BeginProlog\n"
           "/Adobe_bench 20 dict def Adobe_bench begin\n/m {moveto} bind def /l {lineto} bind def /c {curveto} bind def\n"
           "/s {closepath stroke} bind def /S {stroke} bind def /f {closepath fill} bind def\nend\n"
           "%%EndProlog\n%%BeginSetup\nAdobe_bench begin\n%%EndSetup\n";
    std::uint32_t seed = 4242;
    auto num = [&] { return double(benchimport::Next(seed) % 500000) / 100.0; };
    char buf[256];
    while (out.tellp() < 6 * 1000 * 1000) {
      std::snprintf(buf, sizeof buf, "%.2f %.2f m\n%.2f %.2f l\n%.2f %.2f %.2f %.2f %.2f %.2f c\n%.2f %.2f l\ns\n",
                    num(), num(), num(), num(), num(), num(), num(), num(), num(), num(), num(), num());
      out << buf;
    }
    out << "end\n%%Trailer\n%%EOF\n";
    return p;
  }();
  return path;
}

void BM_FilterReadEps(benchmark::State& state) {
  const std::string& path = EpsFile();
  const double cpu = benchimport::ProcessCpu();
  for (auto _ : state) benchimport::UnpackOne(state, imp::CEpsReader().Read(path.c_str(), 0));
  benchimport::CountProcessCpu(state, cpu);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(benchimport::FileSize(path)));
}
BENCHMARK(BM_FilterReadEps)->Unit(benchmark::kMillisecond);

void BM_PstoeditEps(benchmark::State& state) {
  if (!benchimport::HaveProgram("pstoedit")) {
    state.SkipWithError("pstoedit is not installed (scripts/deps.sh bench)");
    return;
  }
  const std::string out = benchimport::TempPath("import_eps_bench.hpgl");
  const std::string empty = benchimport::TempPath("import_eps_empty.eps");
  std::ofstream(empty, std::ios::binary) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 5000 5000\n%%EndComments\n"
                                            "%%Trailer\n%%EOF\n";
  auto cmd = [&](const std::string& in) {
    return "pstoedit -q -f hpgl '" + in + "' '" + out + "' >/dev/null 2>&1";
  };
  const benchimport::PeerRun start = benchimport::PeerStart(cmd(empty), 3);
  if (!start.ok)
    state.SkipWithError("the peer failed on an empty file");
  else
    benchimport::TimePeerRuns(state, cmd(EpsFile()), start);
  std::remove(out.c_str());
  std::remove(empty.c_str());
}
BENCHMARK(BM_PstoeditEps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
