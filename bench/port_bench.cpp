// links: tindrel_output
// The output port on a 115200-baud line: a pseudo-terminal whose far end is
// read at 11,520 bytes/s. Method 2 must keep the line busy: line_busy is the
// bytes received over what the far end's reads could take until the last one.
//
// BM_CutToFastLine cuts 160 paths of 1,000 line nodes (about 2.2 MB of
// commands) to COM1, a pseudo-terminal whose far end reads as fast as bytes
// come, until the far end has the last byte; its peer BM_PlainWriteToFastLine
// writes the same bytes to the same kind of line in one blocking write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_cutter.h"
#include "bench/glyph_outlines.h"
#include "bench_serial_line.h"
#include "framework/wnd.h"
#include "model/pathobject.h"
#include "model/segarray.h"
#include "model/settings.h"
#include "output/clip.h"
#include "output/cutinfo.h"
#include "output/cutrun.h"
#include "output/cutter.h"
#include "output/portfile.h"
#include "platform/port.h"

namespace {

void BM_PortMethod2(benchmark::State& state) {
  const std::size_t size = std::size_t(state.range(0));
  SerialLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string text(size, 'x');
  double busy = 0.0;
  for (auto _ : state) {
    CPortFile port;
    port.SetSettingsPath("/nonexistent/Port.INI");
    port.SetPortName("COM1");
    port.TranSpeed = 115200;
    std::uint32_t stop = 0;
    busy = line.Busy(size, [&] {
      if (!port.Open(2, &stop) || !port.WriteData(text.c_str())) state.SkipWithError("write");
    });
    port.Close();
  }
  state.counters["line_busy"] = busy;
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_PortMethod2)->Arg(256 * 1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// COM1 mapped onto a pseudo-terminal whose far end takes every byte as it comes.
class FastLine : public PtyLine {
 public:
  // Runs `send` while the far end reads; returns once the far end holds `size`
  // bytes (or nothing came for a second) with what it received.
  template <class Send>
  std::string Receive(std::size_t size, Send&& send) {
    std::string got;
    got.reserve(size);
    std::thread far([&] {
      char buf[65536];
      while (got.size() < size) {
        pollfd p{pty_.master, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = ::read(pty_.master, buf, sizeof buf);
        if (n > 0) got.append(buf, std::size_t(n));
      }
    });
    send();
    far.join();
    return got;
  }
};

// 160 closed paths of 1,000 line nodes, 40 mm rings with a ripple, in mm,
// cut whole to COM1.
struct FastLineJob : benchcutter::RingJob {
  FastLineJob()
      : RingJob(benchglyphs::TempPath("FastLineCutters.INI"), benchglyphs::TempPath("FastLinePort.INI"), 160, 16,
                "OutMethod=2\n", "COM1") {}
};

// The job's bytes, as a file receives them.
std::string FastLineJobBytes() {
  FastLineJob job;
  const std::string path = benchglyphs::TempPath("fastline.plt");
  job.info.port = path;
  std::string bytes;
  if (job.Run()) {
    std::ifstream f(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::remove(path.c_str());
  return bytes;
}

void BM_CutToFastLine(benchmark::State& state) {
  const std::size_t size = FastLineJobBytes().size();
  FastLine line;
  FastLineJob job;
  if (!line.ok() || size == 0) {
    state.SkipWithError("no pseudo-terminal or no job");
    return;
  }
  for (auto _ : state) {
    bool done = false;
    const std::string got = line.Receive(size, [&] { done = job.Run(); });
    if (!done || got.size() != size) {
      state.SkipWithError("cut");
      break;
    }
  }
  state.counters["bytes"] = double(size);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_CutToFastLine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteToFastLine(benchmark::State& state) {
  const std::string bytes = FastLineJobBytes();
  FastLine line;
  if (!line.ok() || bytes.empty()) {
    state.SkipWithError("no pseudo-terminal or no job");
    return;
  }
  plat::SerialSettings serial;
  for (auto _ : state) {
    const std::string got = line.Receive(bytes.size(), [&] {
      // The line as the port sets it, then one write that blocks until all is taken.
      const int fd = plat::OpenPortDevice(line.Device(), 1, serial);
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
      }
      plat::ClosePort(fd);
    });
    if (got != bytes) {
      state.SkipWithError("write");
      break;
    }
  }
  state.counters["bytes"] = double(bytes.size());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_PlainWriteToFastLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
