// The cutter of the benchmarks: an HPGL-like model (0.025 mm a unit) in a
// settings file of its own, plotting into a file port in the temporary folder.
#pragma once
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/glyph_outlines.h"
#include "framework/wnd.h"
#include "model/pathobject.h"
#include "model/segarray.h"
#include "model/settings.h"
#include "output/clip.h"
#include "output/cutinfo.h"
#include "output/cutrun.h"
#include "output/cutter.h"

namespace benchcutter {

// Closed paths of 1,000 line nodes, 40 mm rings with a ripple, in mm, 100 mm
// apart, `perRow` to a row.
inline void AddRippleRings(CSegArray& design, int count, int perRow) {
  for (int p = 0; p < count; ++p) {
    auto path = std::make_unique<CPathObject>();
    const float cx = 50.0f + float(p % perRow) * 100.0f, cy = 50.0f + float(p / perRow) * 100.0f;
    CFPoint first{};
    for (int k = 0; k < 999; ++k) {
      const float a = float(k) * 6.2831853f / 999.0f;
      const float r = 40.0f + 3.0f * std::sin(a * 25.0f);
      const CFPoint q{cx + r * std::cos(a), cy + r * std::sin(a)};
      if (k == 0) first = q;
      path->AddPoint(q.x, q.y, k == 0 ? 0x11 : 0x01);
    }
    path->AddPoint(first.x, first.y, 0x41);
    path->EndPoints();
    design.Add(std::move(path));
  }
}

// The model's settings file up to its commands; the rest of its section follows.
inline constexpr const char* kModelCommands =
    "[CutterDevices]\nHPGL=HPGL\n[HPGL]\nRS=0.025\nInitCmd=IN;\nHomeCmd=PU0,0;\nAbsCmd=PA;\n"
    "PenUp=PU;\nMoveTo=PU%d,%d;\nLineTo=PD%d,%d;\nLineToEx=PD%d,%d;\n";

// The model's settings file, with its hard offset and overcut as given.
inline std::string WriteModel(int hardOffset, int overcut) {
  const std::string path = benchglyphs::TempPath("Cutters.INI");
  std::ofstream f(path);
  f << kModelCommands << "HardOffset=" << hardOffset << "\nOffset=0.3\nOVERCUT=" << overcut << "\n";
  return path;
}

// A cut run of `count` ripple rings (AddRippleRings) through the port `port`, the
// model with a hard offset and `more` settings written to `iniPath`, the port's
// to `portIni`; both settings files go with it.
struct RingJob {
  RingJob(std::string iniFile, std::string portFile, int count, int perRow, const char* more, std::string port)
      : iniPath(std::move(iniFile)), portIni(std::move(portFile)) {
    InstallOutputServices();
    {
      std::ofstream f(iniPath);
      f << kModelCommands << "HardOffset=1\n" << more;
    }
    AddRippleRings(design, count, perRow);
    ini = std::make_unique<CIniFile>(iniPath);
    dev = std::make_unique<CCutterDriver>("HPGL", *ini);
    dev->port.SetSettingsPath(portIni);
    CollectCutSettings(*dev, info, *ini);
    info.port = std::move(port);
    CFRect all;
    design.GetBoundRect(&all, 0);
    info.left = all.left - 1, info.top = all.top - 1;
    info.right = all.right + 1, info.bottom = all.bottom + 1;
  }
  ~RingJob() {
    dev.reset();
    std::remove(iniPath.c_str());
    std::remove(portIni.c_str());
    fw::ResetWindowSystem();
  }
  RingJob(const RingJob&) = delete;
  RingJob& operator=(const RingJob&) = delete;
  bool Run() { return RunCut(design, *dev, info, "bench", nullptr, nullptr) == CutRunResult::Done; }

  const std::string iniPath;
  const std::string portIni;
  CSegArray design;
  std::unique_ptr<CIniFile> ini;
  std::unique_ptr<CCutterDriver> dev;
  CCutInfo info;
};

// The model plotting into the file `outName`; both files go with it.
struct FileCutter {
  FileCutter(int hardOffset, int overcut, const char* outName)
      : iniPath(WriteModel(hardOffset, overcut)), outPath(benchglyphs::TempPath(outName)), ini(iniPath) {
    dev.port.SetSettingsPath(benchglyphs::TempPath("Port.INI"));
    dev.port.SetPortName(outPath.c_str());
  }
  ~FileCutter() {
    std::remove(outPath.c_str());
    std::remove(iniPath.c_str());
  }
  FileCutter(const FileCutter&) = delete;
  FileCutter& operator=(const FileCutter&) = delete;

  // One job of the paths, the port closed after it; false when it did not open.
  bool Plot(const std::vector<std::unique_ptr<CPathObject>>& paths, CCutInfo& info) {
    if (!dev.BeginJob(nullptr, info)) return false;
    for (const auto& p : paths) p->PlotToCutter(dev);
    dev.EndJob(info, 0);
    dev.ClosePort();
    return true;
  }

  const std::string iniPath;
  const std::string outPath;
  CIniFile ini;
  CCutterDriver dev{"HPGL", ini};
};

}  // namespace benchcutter
