// links: tindrel_text
// Lettering on the installed faces: a 1,000-character text (800 GB
// characters in AR PL SungtiL GB, 200 Latin letters in DejaVu Sans) laid out,
// outlined, converted to paths and drawn into a 1920 x 1080 screen; as a
// floor, the same outlines straight from the platform fonts; a page of
// 100 lines x 50 GB characters at 5 mm repainted at 1920 x 1080, first (in
// this process and in a fresh one), as it stands, scrolled, zoomed, and on a
// window at device pixel ratio 1 and 2; and packing and unpacking 10,000
// items. The lettered page's first repaints and zoom steps run with the pool
// off (pool:0, as on one processor) and on (pool:1); their CPU column is the
// process's, of every thread, beside the wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/process_cpu.h"
#include "model/pathpoints.h"
#include "model/settings.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/font.h"
#include "platform/workers.h"
#include "text/fontcatalog.h"
#include "text/glyphsource.h"
#include "text/language.h"
#include "text/textobject.h"

namespace {

struct Faces {
  Faces() {
    dir = std::filesystem::temp_directory_path() / "tindrel-text-bench";
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "VORLAN98.INI").string();
    std::ofstream(ini) << "[LANGUAGE0]\nID=134\nNAME=GB\n[LANGUAGE1]\nID=0\nNAME=EN\n";
    g_IniFile.SetPath(ini);
    g_Language.Load();
    g_FontCatalog.EnumWindowsFonts();
    song = g_FontCatalog.FindEntry(0, 0, plat::Utf8ToGbk("文鼎ＰＬ简报宋"));
    dejavu = g_FontCatalog.FindEntry(1, 0, "DejaVu Sans");
    attr.sizeX = attr.sizeY = 10.0f;
    attr.doubleByteLanguage = 134;
    attr.fontId[0] = std::uint16_t(song < 0 ? 0 : song);
    attr.fontId[1] = std::uint16_t(dejavu < 0 ? 0 : dejavu);
  }
  bool Ok() const { return song >= 0 && dejavu >= 0; }
  std::filesystem::path dir;
  int song = -1, dejavu = -1;
  CTextAttr attr;
};

Faces& TheFaces() {
  static Faces faces;
  return faces;
}

// 800 GB characters from the first level rows and 200 Latin letters, mixed.
std::vector<std::uint16_t> Codes() {
  std::vector<std::uint16_t> codes;
  for (int i = 0; i < 1000; ++i) {
    if (i % 5 == 4)
      codes.push_back(std::uint16_t('A' + i % 26));
    else
      codes.push_back(std::uint16_t(((0xB0 + (i / 94) % 40) << 8) | (0xA1 + i % 94)));
  }
  return codes;
}

// Laid out, with the glyphs of the GB characters fetched once (the items
// keep them; Latin glyphs are fetched at every use).
std::unique_ptr<CTextObject> MakeText() {
  auto t = std::make_unique<CTextObject>(0, 0, 0, 400, 400);
  for (std::uint16_t c : Codes()) t->chars.Add(std::make_unique<CBoxChar>(c, TheFaces().attr));
  t->Relayout(nullptr, -1);
  delete t->MakeOutline(nullptr, 0);
  return t;
}

#define NEED_FACES(state)                                      \
  if (!TheFaces().Ok()) {                                      \
    state.SkipWithError("AR PL SungtiL GB or DejaVu Sans missing"); \
    return;                                                    \
  }

// Fetching every glyph anew, as a freshly loaded text does.
void BM_FirstOutline(benchmark::State& state) {
  NEED_FACES(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<CTextObject>(0, 0, 0, 400, 400);
    for (std::uint16_t c : Codes()) t->chars.Add(std::make_unique<CBoxChar>(c, TheFaces().attr));
    t->Relayout(nullptr, -1);
    state.ResumeTiming();
    std::unique_ptr<CPathPointList> o(t->MakeOutline(nullptr, 0));
    benchmark::DoNotOptimize(o.get());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FirstOutline)->Unit(benchmark::kMillisecond);

// The glyph fetch alone: the 1,000 characters' outlines from the fonts as
// the glyph source hands them to a text item (against the floor below).
void BM_FetchGlyphs(benchmark::State& state) {
  NEED_FACES(state);
  CGlyphSource& source = GetGlyphSource();
  const int gbSlot = source.FindSlot(134), latinSlot = source.FindSlot(0);
  const std::vector<std::uint16_t> codes = Codes();
  for (auto _ : state) {
    std::size_t records = 0;
    for (std::uint16_t c : codes) {
      const bool gb = c >= 256;
      auto o = source.GetOutline(0, gb ? 134 : 0, gb ? gbSlot : latinSlot,
                                 std::uint16_t(gb ? TheFaces().song : TheFaces().dejavu), c);
      if (o) records += std::size_t(o->count);
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FetchGlyphs)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
  NEED_FACES(state);
  auto t = MakeText();
  for (auto _ : state) {
    t->Relayout(nullptr, 0);
    benchmark::DoNotOptimize(t->bounds);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_MakeOutline(benchmark::State& state) {
  NEED_FACES(state);
  auto t = MakeText();
  for (auto _ : state) {
    std::unique_ptr<CPathPointList> o(t->MakeOutline(nullptr, 0));
    benchmark::DoNotOptimize(o.get());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MakeOutline)->Unit(benchmark::kMillisecond);

void BM_ConvertToPath(benchmark::State& state) {
  NEED_FACES(state);
  auto t = MakeText();
  for (auto _ : state) {
    auto paths = t->ConvertToPath(-1);
    benchmark::DoNotOptimize(paths.get());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConvertToPath)->Unit(benchmark::kMillisecond);

void BM_Draw1920x1080(benchmark::State& state) {
  NEED_FACES(state);
  auto t = MakeText();
  plat::DC dc;
  plat::HBITMAP bmp = plat::CreateBitmap(1920, 1080, 1, 32, nullptr);
  auto old = dc.SelectObject(bmp);
  // The text's 400 mm square onto the screen's height.
  CMatrix3 view(2.7f, 0, 0, 2.7f, 0, 0);
  for (auto _ : state) t->Draw(&dc, &view, nullptr);
  dc.SelectObject(old);
  plat::DeleteObject(bmp);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Draw1920x1080)->Unit(benchmark::kMillisecond);

// A page of lettering: 100 lines of 50 GB characters at 5 mm, the whole
// page on a 1920 x 1080 screen, repainted as the design view does (white,
// then the text through the view matrix, the screen as the visible part).
// The first repaint happens before timing (counter "first ms").
std::unique_ptr<CTextObject> MakePage() {
  CTextAttr attr = TheFaces().attr;
  attr.sizeX = attr.sizeY = 5.0f;
  auto t = std::make_unique<CTextObject>(0, 0, 0, 300, 600);
  for (int line = 0; line < 100; ++line) {
    for (int i = 0; i < 50; ++i) {
      const int k = line * 50 + i;
      t->chars.Add(std::make_unique<CBoxChar>(
          std::uint16_t(((0xB0 + (k / 94) % 40) << 8) | (0xA1 + k % 94)), attr));
    }
    t->chars.Add(std::make_unique<CBoxChar>(std::uint16_t(13), attr));
  }
  t->Relayout(nullptr, -1);
  return t;
}

struct LetteredPage {
  std::unique_ptr<CTextObject> text;
  plat::DC dc;
  plat::HBITMAP bmp = plat::CreateBitmap(1920, 1080, 1, 32, nullptr);
  plat::HGDIOBJ old = dc.SelectObject(bmp);
  float scale = 1.0f, ox = 0.0f, oy = 0.0f;  // px/mm; where the page's origin is, whole pixels

  // Painted once unless `paint` is false.
  explicit LetteredPage(bool paint = true) {
    text = MakePage();
    scale = 1080.0f / (text->bounds.bottom - text->bounds.top + 10.0f);
    ox = std::round(5.0f - text->bounds.left * scale);
    oy = std::round(5.0f - text->bounds.top * scale);
    if (paint) Repaint();
  }
  ~LetteredPage() {
    dc.SelectObject(old);
    plat::DeleteObject(bmp);
  }
  void Repaint() {
    const CMatrix3 view(scale, 0, 0, scale, ox, oy);
    const CFRect visible(-ox / scale, -oy / scale, (1920.0f - ox) / scale, (1080.0f - oy) / scale);
    dc.FillSolidRect(plat::RECT{0, 0, 1920, 1080}, plat::RGB(255, 255, 255));
    text->Draw(&dc, &view, &visible);
  }
};

void BM_RepaintPage1920x1080(benchmark::State& state) {
  NEED_FACES(state);
  LetteredPage page;
  for (auto _ : state) page.Repaint();
  state.SetItemsProcessed(state.iterations() * 5000);
  state.counters["px/mm"] = page.scale;
}
BENCHMARK(BM_RepaintPage1920x1080)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The pool off for a benchmark's run where its argument "pool" is 0.
struct PoolAsAsked {
  explicit PoolAsAsked(const benchmark::State& state) {
    if (state.range(0) == 0) plat::LimitPoolThreads(0);
  }
  ~PoolAsAsked() { plat::LimitPoolThreads(~0u); }
};

// The first repaint of a page just made, as after opening it: every glyph
// fetched from the fonts and stroked. A page is repainted once before
// timing, so that each timed repaint finds the fonts and threads as the
// others do (the process's very first is BM_FreshProcessFirstRepaintPage).
void BM_FirstRepaintPage1920x1080(benchmark::State& state) {
  NEED_FACES(state);
  PoolAsAsked pool(state);
  LetteredPage(true);
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<LetteredPage>(false);
    state.ResumeTiming();
    page->Repaint();
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_FirstRepaintPage1920x1080)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The first repaint in a fresh process, the fonts opened by it (by each
// thread of the pool for its own faces): this program started again as a
// child that makes the page, repaints it once and tells the repaint's wall
// and process time. pool:0 runs the child on one processor (so without a
// pool), pool:1 on those this process may use. Time: the child's wall time;
// counter "cpu ms": its process time over the repaint.
constexpr char kFreshChild[] = "--lettered-page-child";

bool SpawnFresh(bool oneProcessor, double& wallMs, double& cpuMs) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return false;
  self[len] = '\0';
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* argv[] = {self, const_cast<char*>(kFreshChild), nullptr};
  // The child takes this thread's processors: one of them for pool:0.
  cpu_set_t saved, one;
  CPU_ZERO(&saved);
  const bool pin = oneProcessor && sched_getaffinity(0, sizeof saved, &saved) == 0;
  if (pin) {
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &saved)) {
        CPU_SET(c, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  if (pin) sched_setaffinity(0, sizeof saved, &saved);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return false;
  }
  // Its answer until it closes its output, within two minutes.
  std::string text;
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0)
      closed = true;
    else
      text.append(buf, std::size_t(n));
  }
  close(out[0]);
  if (!closed) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf %lf", &wallMs, &cpuMs) == 2;
}

double ProcessCpuMs() { return benchimport::ProcessCpu() * 1e3; }

// The child: the page made, then its first repaint timed.
int FreshChild() {
  if (!TheFaces().Ok()) return 2;
  LetteredPage page(false);
  const double cpu0 = ProcessCpuMs();
  const auto start = std::chrono::steady_clock::now();
  page.Repaint();
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %.4f\n", wall, ProcessCpuMs() - cpu0);
  return 0;
}

void BM_FreshProcessFirstRepaintPage1920x1080(benchmark::State& state) {
  NEED_FACES(state);
  double cpu = 0;
  for (auto _ : state) {
    double wallMs = 0, cpuMs = 0;
    if (!SpawnFresh(state.range(0) == 0, wallMs, cpuMs)) {
      state.SkipWithError("the child did not repaint the page");
      return;
    }
    state.SetIterationTime(wallMs / 1e3);
    cpu += cpuMs;
  }
  state.counters["cpu ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_FreshProcessFirstRepaintPage1920x1080)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One scroll step and its repaint: the view moves 48 whole pixels down, then
// back up, and so on.
void BM_ScrollStepPage1920x1080(benchmark::State& state) {
  NEED_FACES(state);
  LetteredPage page;
  float step = -48.0f;
  for (auto _ : state) {
    page.oy += step;
    step = -step;
    page.Repaint();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ScrollStepPage1920x1080)->Unit(benchmark::kMillisecond);

// One zoom step and its repaint: in by 1.25 about the screen's centre, then
// out again, and so on; with the pool off and on.
void BM_ZoomStepPage1920x1080(benchmark::State& state) {
  NEED_FACES(state);
  PoolAsAsked pool(state);
  LetteredPage page;
  float factor = 1.25f;
  for (auto _ : state) {
    page.scale *= factor;
    page.ox = std::round(960.0f - (960.0f - page.ox) * factor);
    page.oy = std::round(540.0f - (540.0f - page.oy) * factor);
    factor = 1.0f / factor;
    page.Repaint();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ZoomStepPage1920x1080)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same page repainted on a window of 1920 x 1080 logical pixels on a
// screen of device pixel ratio 1 or 2 (argument): ratio 2 has four times the
// pixels and should take at most four times as long. The first paint (every
// glyph fetched and stroked) goes before timing, as on the page above
// (counter "first ms"): in the loop, a run of one iteration measured it alone
// whenever it took longer than the minimum time.
void BM_RepaintPageWindowAtRatio(benchmark::State& state) {
  NEED_FACES(state);
  auto t = MakePage();
  plat::WindowSurface window;
  window.SetRatio(double(state.range(0)));
  window.Resize(1920, 1080);
  plat::DC dc(window);
  const float scale = 1080.0f / (t->bounds.bottom - t->bounds.top + 10.0f);
  CMatrix3 view(scale, 0, 0, scale, 5.0f - t->bounds.left * scale, 5.0f - t->bounds.top * scale);
  const CFRect visible(t->bounds.left - 5.0f, t->bounds.top - 5.0f,
                       t->bounds.left + 1915.0f / scale, t->bounds.top + 1075.0f / scale);
  auto paint = [&] {
    dc.FillSolidRect(plat::RECT{0, 0, 1920, 1080}, plat::RGB(255, 255, 255));
    t->Draw(&dc, &view, &visible);
  };
  const auto start = std::chrono::steady_clock::now();
  paint();
  state.counters["first ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) paint();
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_RepaintPageWindowAtRatio)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The floor: the same 1,000 outlines from the platform fonts, nothing else.
void BM_FloorPlatformOutlines(benchmark::State& state) {
  NEED_FACES(state);
  auto song = CFontCatalog::CreateCatalogFont(134, plat::Utf8ToGbk("文鼎ＰＬ简报宋"), -1024);
  auto dejavu = CFontCatalog::CreateCatalogFont(0, "DejaVu Sans", -1024);
  const std::vector<std::uint16_t> codes = Codes();
  std::vector<std::uint8_t> buf(1 << 16);
  const plat::MAT2 id = plat::IdentityMat2();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::uint16_t c : codes) {
      plat::Font& f = c >= 256 ? *song : *dejavu;
      plat::GLYPHMETRICS gm;
      plat::DWORD n = f.GetGlyphOutline(c, plat::GGO_NATIVE, &gm, plat::DWORD(buf.size()),
                                        buf.data(), &id);
      if (n != plat::GDI_ERROR) bytes += n;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FloorPlatformOutlines)->Unit(benchmark::kMillisecond);

void BM_PackUnpack10000(benchmark::State& state) {
  CBoxArray items;
  CTextAttr attr;
  attr.sizeX = attr.sizeY = 10.0f;
  for (int i = 0; i < 10000; ++i) {
    if (i % 50 == 0)
      items.Add(CBoxCode::MakeGap(BOXC_BOX_GAP, 1.0f));
    else
      items.Add(std::make_unique<CBoxChar>(std::uint16_t(0xB0A1 + i % 90), attr));
  }
  for (auto _ : state) {
    plat::HGLOBAL h = 0;
    const std::uint32_t n = items.PackToGlobal(&h);
    auto back = CBoxArray::UnpackFromGlobal(h);
    plat::GlobalFree(h);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(back.get());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PackUnpack10000)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------
// Scrolling on a small and a large surface: the lettered page above with 100
// lines (5,000 characters) or 1,000 (50,000) at its px/mm, on a 1920 x 1080
// or a 5120 x 2880 surface with its right edge 5 pixels from the surface's
// (on the large one its characters lie past 4,096 pixels), its top at the
// surface's; each step moves the view 48 whole pixels down, then back up,
// and repaints the surface as the design view does. The step is repainted by
// Step() alone. Counters: the characters in sight, the page's left edge and
// the process's CPU a step ("CPU ms", every thread).
namespace scrollbench {

std::unique_ptr<CTextObject> MakeLines(int lines) {
  CTextAttr attr = TheFaces().attr;
  attr.sizeX = attr.sizeY = 5.0f;
  auto t = std::make_unique<CTextObject>(0, 0, 0, 300, 600);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < 50; ++i) {
      const int k = line * 50 + i;
      t->chars.Add(std::make_unique<CBoxChar>(std::uint16_t(((0xB0 + (k / 94) % 40) << 8) | (0xA1 + k % 94)), attr));
    }
    t->chars.Add(std::make_unique<CBoxChar>(std::uint16_t(13), attr));
  }
  t->Relayout(nullptr, -1);
  return t;
}

struct ScrollPage {
  std::unique_ptr<CTextObject> text;
  int width, height;
  plat::DC dc;
  plat::HBITMAP bmp;
  plat::HGDIOBJ old;
  float scale = 1.0f, ox = 0.0f, oy = 0.0f;
  ScrollPage(int chars, int w, int h) : width(w), height(h) {
    text = MakeLines(chars / 50);
    bmp = plat::CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(bmp);
    // The px/mm of LetteredPage: its 100 lines on 1080 pixels.
    const std::unique_ptr<CTextObject> hundred = MakeLines(100);
    scale = 1080.0f / (hundred->bounds.bottom - hundred->bounds.top + 10.0f);
    ox = std::round(float(w) - 5.0f - text->bounds.right * scale);
    oy = std::round(5.0f - text->bounds.top * scale);
    Repaint();
  }
  ~ScrollPage() {
    dc.SelectObject(old);
    plat::DeleteObject(bmp);
  }
  void Repaint() {
    const CMatrix3 view(scale, 0, 0, scale, ox, oy);
    const CFRect visible(-ox / scale, -oy / scale, (float(width) - ox) / scale, (float(height) - oy) / scale);
    dc.FillSolidRect(plat::RECT{0, 0, width, height}, plat::RGB(255, 255, 255));
    text->Draw(&dc, &view, &visible);
  }
  __attribute__((noinline)) void Step(float by) {
    oy += by;
    Repaint();
  }
  int InSight() const {
    int n = 0;
    for (int k = 0; k < text->chars.GetSize(); ++k)
      if (const CBoxChar* c = text->chars.CharAt(k); c && c->IsDoubleByte())
        n += c->box.bottom * scale + oy > 0.0f && c->box.top * scale + oy < float(height) ? 1 : 0;
    return n;
  }
};

// Arguments: characters, surface width and height.
void BM_ScrollStep(benchmark::State& state) {
  NEED_FACES(state);
  ScrollPage page(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  state.counters["in sight"] = page.InSight();
  state.counters["left px"] = page.text->bounds.left * page.scale + page.ox;
  // A first step down and back, untimed: what a first move finds out once.
  page.Step(-48.0f);
  page.Step(48.0f);
  float step = 48.0f;
  const double cpu = benchimport::ProcessCpu();
  for (auto _ : state) {
    page.Step(-step);
    step = -step;
  }
  benchimport::CountProcessCpu(state, cpu);
  state.SetItemsProcessed(state.iterations() * std::int64_t(page.InSight()));
}
BENCHMARK(BM_ScrollStep)
    ->Args({5000, 1920, 1080})
    ->Args({50000, 1920, 1080})
    ->Args({5000, 5120, 2880})
    ->Args({50000, 5120, 2880})
    ->Unit(benchmark::kMillisecond);

// The floor: the step's fill of the surface alone, nothing drawn on it.
void BM_ScrollStepFloor(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  plat::DC dc;
  plat::HBITMAP bmp = plat::CreateBitmap(w, h, 1, 32, nullptr);
  plat::HGDIOBJ old = dc.SelectObject(bmp);
  for (auto _ : state) dc.FillSolidRect(plat::RECT{0, 0, w, h}, plat::RGB(255, 255, 255));
  dc.SelectObject(old);
  plat::DeleteObject(bmp);
}
BENCHMARK(BM_ScrollStepFloor)->Args({1920, 1080})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

}  // namespace scrollbench

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kFreshChild) == 0) return FreshChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
