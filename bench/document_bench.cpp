// links: tindrel_app
// Saving and opening a 10 MB design (1,000 paths of 1,100 nodes), each beside
// a peer doing the bare file work on the same bytes: one write and fsync, one read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/document.h"
#include "model/pathobject.h"
#include "platform/report.h"

namespace {

// Answers every message box with OK and drops beeps, so a save or open that reports something
// never waits on a user; each case installs it for its own span through ScopedReportSink.
class QuietSink : public plat::ReportSink {
 public:
  int MessageBox(std::string_view, std::string_view, unsigned) override { return plat::IDOK; }
  void MessageBeep(unsigned) override {}
};

// A folder of its own, removed with the files of the cases at exit.
struct Folder {
  std::string path;
  bool made = false;
  Folder() {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; on failure
    // the files go straight into /tmp and made stays false.
    char tmpl[] = "/tmp/tindrel-bench-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    made = d != nullptr;
    path = d ? d : "/tmp";
  }
  ~Folder() {
    // With no folder of its own made, nothing is removed, so files already in /tmp are left alone.
    if (!made) return;
    // These are exactly the names the cases below write; rmdir only succeeds once the folder is
    // empty.
    for (const char* name : {"save.t98", "peer-source.t98", "peer.t98", "open.t98", "open-peer.t98"})
      ::unlink((path + "/" + name).c_str());
    ::rmdir(path.c_str());
  }
};

std::string BenchFolder() {
  // Made on the first call and destroyed at program exit, after every case has run.
  static const Folder folder;
  return folder.path;
}

void BuildDesign(CVORLAN98Doc& doc) {
  doc.OnNewDocument();
  for (int p = 0; p < 1000; ++p) {
    auto path = std::make_unique<CPathObject>();
    for (int i = 0; i < 1100; ++i) {
      // Paths sit 40 to a row, 10 mm apart across and 30 mm down; each is 11 rows of 100 points
      // 0.1 mm apart, e.g. p = 41, i = 250 gives x = 10 + 5 = 15, y = 30 + 2 = 32.
      const float x = float(p % 40) * 10.0f + float(i % 100) * 0.1f;
      const float y = float(p / 40) * 30.0f + float(i / 100);
      std::uint8_t flags = 0x01;
      // The first and last points get their own flag values; between them only every third point
      // keeps 0x01.
      if (i == 0) flags = 0x11;
      else if (i == 1099) flags = 0x41;
      else if (i % 3 != 0) flags = 0x00;
      path->AddPoint(x, y, flags);
    }
    path->EndPoints();
    // The unique_ptr gives up the path so it does not delete what the document now holds.
    doc.AddObject(path.release(), false);
  }
}

std::vector<char> ReadAll(const std::string& path) {
  std::vector<char> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  // The size comes from seeking to the end; pread reads from offset 0 without seeking back, and a
  // short read empties the result so callers treat it as failure.
  bytes.resize(std::size_t(::lseek(fd, 0, SEEK_END)));
  if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
  ::close(fd);
  return bytes;
}

// Each case saves its own file to read.
bool SaveDesign(const std::string& path) {
  CVORLAN98Doc doc;
  BuildDesign(doc);
  return doc.OnSaveDocument(path);
}

void BM_SaveDesign(benchmark::State& state) {
  QuietSink quiet;
  plat::ScopedReportSink scoped(&quiet);
  CVORLAN98Doc doc;
  BuildDesign(doc);
  const std::string path = BenchFolder() + "/save.t98";
  for (auto _ : state) {
    if (!doc.OnSaveDocument(path)) {
      state.SkipWithError("save");
      break;
    }
  }
  // The file is read once more after the loop, outside the timing, only to learn its size.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ReadAll(path).size()));
}
BENCHMARK(BM_SaveDesign)->Unit(benchmark::kMillisecond);

void BM_SavePeerWriteAndSync(benchmark::State& state) {
  QuietSink quiet;
  plat::ScopedReportSink scoped(&quiet);
  CVORLAN98Doc doc;
  BuildDesign(doc);
  // The peer writes byte for byte what the document's own save produced.
  const std::vector<char> bytes =
      doc.OnSaveDocument(BenchFolder() + "/peer-source.t98") ? ReadAll(BenchFolder() + "/peer-source.t98")
                                                              : std::vector<char>();
  if (bytes.empty()) {
    state.SkipWithError("save");
    return;
  }
  const std::string path = BenchFolder() + "/peer.t98";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // O_TRUNC makes each pass replace the file, and fsync puts the flush to disk inside the timed
    // write.
    const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      state.SkipWithError("write");
      break;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SavePeerWriteAndSync)->Unit(benchmark::kMillisecond);

void BM_OpenDesign(benchmark::State& state) {
  QuietSink quiet;
  plat::ScopedReportSink scoped(&quiet);
  const std::string path = BenchFolder() + "/open.t98";
  if (!SaveDesign(path)) {
    state.SkipWithError("save");
    return;
  }
  // A new document reads the text defaults from the settings; that and the
  // objects' deletion are not part of reading the file.
  for (auto _ : state) {
    // Only OnOpenDocument is timed; making the document and, below, deleting its objects fall in
    // paused spans.
    state.PauseTiming();
    auto doc = std::make_unique<CVORLAN98Doc>();
    state.ResumeTiming();
    const bool opened = doc->OnOpenDocument(path);
    state.PauseTiming();
    // 1000 is the path count BuildDesign adds, so a short read of the file is caught here.
    if (!opened || doc->GetObjectCount() != 1000) {
      state.SkipWithError("open");
      break;
    }
    doc.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ReadAll(path).size()));
}
BENCHMARK(BM_OpenDesign)->Unit(benchmark::kMillisecond);

void BM_OpenPeerRead(benchmark::State& state) {
  QuietSink quiet;
  plat::ScopedReportSink scoped(&quiet);
  const std::string path = BenchFolder() + "/open-peer.t98";
  // A size of 0 covers both a failed save and a file that could not be read.
  const std::size_t size = SaveDesign(path) ? ReadAll(path).size() : 0;
  if (size == 0) {
    state.SkipWithError("save");
    return;
  }
  for (auto _ : state) {
    std::vector<char> bytes = ReadAll(path);
    if (bytes.size() != size) {
      state.SkipWithError("read");
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_OpenPeerRead)->Unit(benchmark::kMillisecond);

}  // namespace
