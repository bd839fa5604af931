#include "output/cutrun.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>

#include "framework/dialog.h"
#include "framework/tests/action_host.h"
#include "framework/wnd.h"
#include "model/groupobject.h"
#include "model/pathobject.h"
#include "model/segarray.h"
#include "output/clip.h"
#include "output/cuthandoff.h"
#include "output/tests/cutter_fixture.h"
#include "output/tests/faults.h"
#include "output/tests/handoff_env.h"
#include "output/tests/stall.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/tempfile.h"

namespace {

class CutRunTest : public CutterFixture, protected HandOffEnv {
 protected:
  void SetUp() override {
    CutterFixture::SetUp();
    InstallOutputServices();
    BeginHandOff();
  }
  void TearDown() override { EndHandOff(); }

  // The sign, in millimetres: a nested group low on the paper, an outline
  // crossing the paper's right edge, one outside the paper and one near its top.
  static void Design(CSegArray& list) {
    auto g = std::make_unique<CGroupObject>();
    g->AddChild(Rect(120, 120, 130, 125));
    list.Add(std::move(g));
    list.Add(Rect(190, 100, 210, 110));
    list.Add(Rect(250, 60, 260, 70));
    list.Add(Rect(110, 60, 120, 70));
  }

  // The parameters as the bar collects them; paper window (100, 50)-(200, 150).
  CCutInfo Params(CCutterDriver& dev, const std::string& port) {
    CCutInfo info;
    info.Load(ini);
    CollectCutSettings(dev, info, ini);
    info.left = 100, info.top = 50, info.right = 200, info.bottom = 150;
    info.port = port;
    return info;
  }

  std::vector<std::string> DataFiles() { return plat::ListFolderNoCase(GetCutJobFolder(), "OSD*.TMP"); }
  std::vector<std::string> JobFiles() { return plat::ListFolderNoCase(GetCutJobFolder(), "OS*.TMP"); }

  // How the user stops a run from its progress dialog: its Cancel button, Escape
  // where the keyboard is (false when that is not in the dialog) or closing it.
  struct StopWay {
    const char* name;
    std::function<bool(fw::CDialog&)> stop;
  };
  static std::vector<StopWay> StopWays() {
    return {
        {"Cancel",
         [](fw::CDialog& d) {
           d.PostMessage(fw::WM_COMMAND, fw::MAKELONG(fw::WORD(fw::IDCANCEL), fw::WORD(fw::BN_CLICKED)), 0);
           return true;
         }},
        {"Escape",
         [](fw::CDialog& d) {
           fw::CWnd* focus = fw::CWnd::GetFocus();
           if (!focus || (focus != &d && !d.IsChild(focus))) return false;
           fw::PostMessage(focus->m_hWnd, fw::WM_KEYDOWN, fw::VK_ESCAPE, 0);
           return true;
         }},
        {"close", [](fw::CDialog& d) { return d.PostMessage(fw::WM_CLOSE) != fw::FALSE; }},
        {"Enter",
         [](fw::CDialog& d) {
           fw::CWnd* focus = fw::CWnd::GetFocus();
           if (!focus || focus != d.GetDlgItem(fw::IDCANCEL)) return false;
           fw::PostMessage(focus->m_hWnd, fw::WM_KEYDOWN, fw::VK_RETURN, 0);
           return true;
         }},
    };
  }

  // 300 small squares inside the paper window: a stream of some ten kilobytes.
  static void ManySquares(CSegArray& list) {
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x)
        list.Add(Rect(102 + float(x) * 4.5f, 52 + float(y) * 6, 105 + float(x) * 4.5f, 55 + float(y) * 6));
  }


};

// Clip, map (0.5 mm margin, one more millimetre, the model's ratios), flatten,
// sort top to bottom and feed to the lowest object; the outside outline is
// left out and the crossing one is cut at the paper's edge.
TEST_F(CutRunTest, SignThroughAFileMatchesTheGoldenStream) {
  auto dev = Device("DMPL Cutter");
  CCutInfo info = Params(*dev, out());
  CSegArray list;
  Design(list);
  CutRunTrace trace;
  EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr, &trace), CutRunResult::Done);
  const std::string got = ReadBytes(out());
  ExpectGolden("cutrun_dmpl.txt", got);
  EXPECT_EQ(trace.steps, (std::vector<std::string>{"Clip        ", "Cutting!         "}));
  // Two rectangles and the crossing one's two open pieces, end records included.
  EXPECT_EQ(trace.progressRange, 6 + 6 + 6);
  EXPECT_EQ(trace.progressPos, trace.progressRange);
  EXPECT_FALSE(dev->port.IsOpen());
  // (110, 60) mm: x (10.5 / 0.1 + 10) x 0.95 = 109.25, y 115 (the model's 1.2 is out of
  // range and read as 1), vertical first.
  EXPECT_NE(got.find("U115,109"), std::string::npos);
  // Cut at the paper's right edge: (100.5 / 0.1 + 10) x 0.95.
  EXPECT_NE(got.find("U515,869D515,964 U615,964D615,869,515,869"), std::string::npos);
  // Top to bottom: the rectangle near the top, the crossing one, the group's child.
  EXPECT_LT(got.find("U115,109"), got.find("U515,869"));
  EXPECT_LT(got.find("U515,869"), got.find("U715,204"));
  // The feed: the lowest object's bottom.
  EXPECT_NE(got.find("U765,0U0,765@"), std::string::npos);
  EXPECT_TRUE(sink.boxes.empty());
  // The design is untouched.
  EXPECT_EQ(list.GetAt(3)->bounds.left, 110.0f);
}

TEST_F(CutRunTest, TopLeftOfThePaperMapsToSixtyAtTheFinestStep) {
  ini.WriteInt("HPGL", "PenMode", 1);  // no knife compensation
  auto dev = Device("HPGL Cutter");
  CCutInfo info = Params(*dev, out());
  info.sort = 0;
  CSegArray list;
  auto line = std::make_unique<CPathObject>();
  line->AddLine(100, 50, 150, 50);
  line->EndPoints();
  list.Add(std::move(line));
  EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr), CutRunResult::Done);
  const std::string got = ReadBytes(out());
  EXPECT_NE(got.find("PU60,60;PD60,2060;"), std::string::npos) << got;
}

// The frame is cut without the knife compensation the model uses; the model's
// pen mode comes back, and the feed is the paper's height.
TEST_F(CutRunTest, PageFrameWithoutCompensation) {
  auto dev = Device("HPGL Cutter");
  ASSERT_TRUE(dev->CompensationActive());
  CCutInfo info = Params(*dev, out());
  info.pageRect = 1;
  CSegArray list;
  list.Add(Rect(110, 60, 120, 70));
  EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr), CutRunResult::Done);
  const std::string got = ReadBytes(out());
  EXPECT_NE(got.find("PU0,0;PD0,4000;PD4000,4000;PD4000,0;PD0,0;"), std::string::npos) << got;
  EXPECT_NE(got.find("PU4000,0;"), std::string::npos) << got;  // the feed
  EXPECT_EQ(dev->penMode, 0u);
  EXPECT_TRUE(dev->CompensationActive());
}

TEST_F(CutRunTest, NothingInsideSendsNothing) {
  auto dev = Device("DMPL Cutter");
  CCutInfo info = Params(*dev, out());
  CSegArray list;
  list.Add(Rect(250, 60, 260, 70));
  CutRunTrace trace;
  EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr, &trace), CutRunResult::NothingInside);
  EXPECT_EQ(trace.steps.back(), "Processing Ok !  ");
  EXPECT_FALSE(Exists(out()));
  CSegArray empty;
  EXPECT_EQ(RunCut(empty, *dev, info, "Sign", nullptr), CutRunResult::NothingInside);
  EXPECT_FALSE(Exists(out()));
}

// Cancel posted after the first object: it is heard at the next write, and
// the rest and the end commands are dropped, nothing is handed over and the data file is gone.
TEST_F(CutRunTest, CancelStopsBeforeTheNextObjectAndHandsNothingOver) {
  for (int remote : {0, 1}) {
    SCOPED_TRACE(remote);
    if (remote) StandIn("take");
    auto dev = Device("DMPL Cutter");
    CCutInfo info = Params(*dev, out());
    info.remoteCut = std::uint32_t(remote);
    CSegArray list;
    Design(list);
    CutRunTrace trace;
    std::string dataFile;
    int calls = 0;
    trace.afterObject = [&](CutProgressDlg& dlg) {
      if (calls++ == 0) {
        dataFile = dev->port.GetPortName();
        dlg.PostMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
      }
    };
    EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr, &trace), CutRunResult::Cancelled);
    EXPECT_EQ(calls, 2);  // the loop stops before the third object
    if (!remote) {
      const std::string got = ReadBytes(out());
      const std::string golden = ReadBytes(DataPath("cutrun_dmpl.txt"));
      EXPECT_LT(got.size(), golden.size());
      EXPECT_EQ(golden.compare(0, got.size(), got), 0);
      EXPECT_NE(got.find("U115,109"), std::string::npos);
      EXPECT_EQ(got.find("U515,869"), std::string::npos);
      EXPECT_NE(got.back(), '@');
    } else {
      EXPECT_FALSE(Exists(dataFile));
      EXPECT_TRUE(DataFiles().empty());
      EXPECT_TRUE(Added().empty());
    }
  }
}

// The hand-over: the stream goes into an "OSD" data file that the manager takes
// with the document's title, the parameters' port and the model's method.
TEST_F(CutRunTest, HandOverQueuesTheStreamWithTheManager) {
  StandIn("take");
  auto dev = Device("DMPL Cutter");
  CCutInfo info = Params(*dev, "COM2");
  info.remoteCut = 1;
  CSegArray list;
  Design(list);
  EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr), CutRunResult::Done);
  const std::vector<std::string> added = Added();
  ASSERT_EQ(added.size(), 1u);
  const std::vector<std::string> files = DataFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(added[0].find(" COM2 Sign "), std::string::npos) << added[0];
  const std::string data = GetCutJobFolder() + files[0];
  EXPECT_NE(added[0].find(data), std::string::npos) << added[0];
  EXPECT_EQ(ReadBytes(data), ReadBytes(DataPath("cutrun_dmpl.txt")));
  EXPECT_TRUE(sink.boxes.empty());
}

// A port that does not open ends the run after its message: no "Processing Ok",
// no hand-over, no data file left.
TEST_F(CutRunTest, APortThatFailsEndsTheRun) {
  for (int remote : {0, 1}) {
    SCOPED_TRACE(remote);
    sink.clear();
    auto dev = Device("DMPL Cutter");
    CCutInfo info = Params(*dev, tmp / "missing/folder/job.plt");
    if (remote) {
      StandIn("take");
      info.remoteCut = 1;
      ::setenv("TINDREL_IPC_DIR", (tmp / "missing/ipc").c_str(), 1);
    }
    CSegArray list;
    Design(list);
    CutRunTrace trace;
    EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr, &trace), CutRunResult::PortFailed);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("打开失败"), std::string::npos);
    EXPECT_EQ(trace.steps.back(), "Cutting!         ");
    EXPECT_TRUE(Added().empty());
    ::setenv("TINDREL_IPC_DIR", (tmp.path() + "ipc").c_str(), 1);
    EXPECT_TRUE(DataFiles().empty());
  }
}

TEST_F(CutRunTest, OutputToAPtyMappedAsComOneAndToAChosenFile) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  {
    auto dev = Device("DMPL Cutter");
    CCutInfo info = Params(*dev, "COM1");
    CSegArray list;
    Design(list);
    EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr), CutRunResult::Done);
    EXPECT_EQ(pty.Drain(), ReadBytes(DataPath("cutrun_dmpl.txt")));
  }
  {
    fw::ScriptedModalDriver driver;
    driver.Then([&](fw::CDialog& d) { dynamic_cast<fw::CFileDialog&>(d).Choose(dir / "cut"); });
    auto dev = Device("DMPL Cutter");
    CCutInfo info = Params(*dev, "FILE");
    CSegArray list;
    Design(list);
    EXPECT_EQ(RunCut(list, *dev, info, "Sign", nullptr), CutRunResult::Done);
    EXPECT_EQ(ReadBytes(dir / "cut.PLT"), ReadBytes(DataPath("cutrun_dmpl.txt")));
  }
  EXPECT_TRUE(sink.boxes.empty());
}

// Test and Reset act only on a device port and close it afterwards; a test
// width of 3 mm or less cuts no square.
TEST_F(CutRunTest, TestAndResetCloseThePort) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  auto dev = Device("DMPL Cutter");
  CCutInfo info = Params(*dev, "COM1");
  info.testWidth = 10;
  EXPECT_TRUE(RunCutterTest(*dev, info, nullptr));
  EXPECT_FALSE(dev->port.IsOpen());
  const std::string square = pty.Drain();
  EXPECT_NE(square.find("D0,100"), std::string::npos) << square;  // 10 mm at 0.1 mm
  EXPECT_TRUE(RunCutterReset(*dev, info, nullptr));
  EXPECT_FALSE(dev->port.IsOpen());
  const std::string reset = pty.Drain();
  EXPECT_EQ(reset.find("D0,100"), std::string::npos) << reset;
  info.testWidth = 3;
  EXPECT_TRUE(RunCutterTest(*dev, info, nullptr));
  EXPECT_EQ(pty.Drain(), reset);

  info.port = "FILE";
  EXPECT_FALSE(RunCutterTest(*dev, info, nullptr));
  EXPECT_FALSE(RunCutterReset(*dev, info, nullptr));
}

// The cutter's line goes away mid-job (the far end takes 2 KB and hangs up): the
// first failed write ends the run, nothing more is sent, the dialog closes and the
// user hears the port, its device and the system's reason; the run is no success.
TEST_F(CutRunTest, ALineThatGoesAwayMidJobEndsTheRunWithItsReason) {
  auto dev = Device("DMPL Cutter");
  CSegArray list;
  ManySquares(list);
  CCutInfo toFile = Params(*dev, out());
  ASSERT_EQ(RunCut(list, *dev, toFile, "Sign", nullptr), CutRunResult::Done);
  const std::string full = ReadBytes(out());
  ASSERT_GT(full.size(), 8000u);

  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  FarEndCloser farEnd(pty, 2048);
  WindowCheckingSink checking("Cutting!         ");
  plat::ReportSink* old = plat::SetReportSink(&checking);
  CCutInfo info = Params(*dev, "COM1");
  CutRunTrace trace;
  int objects = 0, afterHangUp = 0;
  trace.afterObject = [&](CutProgressDlg&) {
    ++objects;
    afterHangUp += farEnd.HungUp();
  };
  const CutRunResult result = RunCut(list, *dev, info, "Sign", nullptr, &trace);
  plat::SetReportSink(old);

  EXPECT_EQ(result, CutRunResult::WriteFailed);
  ASSERT_TRUE(farEnd.HungUp());
  // The object that met the hang-up, at most the next one that failed, and no more.
  EXPECT_GE(afterHangUp, 1);
  EXPECT_LE(afterHangUp, 2);
  EXPECT_LT(objects, 300);
  const std::string& got = farEnd.Got();
  EXPECT_GE(got.size(), 2048u);
  EXPECT_LT(got.size(), full.size());
  EXPECT_EQ(full.compare(0, got.size(), got), 0);
  ASSERT_EQ(checking.boxes.size(), 1u);
  EXPECT_EQ(checking.boxes[0].text, "文件:[COM1]写入失败!\n" + pty.slave + ": " + std::strerror(EIO));
  EXPECT_EQ(checking.boxes[0].caption, "错误");
  EXPECT_FALSE(checking.windowThere[0]) << "the progress dialog is gone before the message";
  EXPECT_EQ(fw::CWnd::FindWindow(nullptr, "Cutting!         "), nullptr);
  EXPECT_FALSE(dev->port.IsOpen());
}

// Test and Reset on a line that goes away after the first command: no success, the
// message, and only the bytes written before the hang-up.
TEST_F(CutRunTest, TestAndResetStopAtALineThatGoesAway) {
  auto dev = Device("DMPL Cutter");
  for (bool square : {true, false}) {
    SCOPED_TRACE(square ? "Test" : "Reset");
    sink.clear();
    Pty good;
    std::string full;
    {
      PortDevices map("COM1=" + good.slave);
      CCutInfo info = Params(*dev, "COM1");
      info.testWidth = 10;
      ASSERT_TRUE(square ? RunCutterTest(*dev, info, nullptr) : RunCutterReset(*dev, info, nullptr));
      full = good.Drain();
    }
    Pty pty;
    PortDevices map("COM1=" + pty.slave);
    FarEndCloser farEnd(pty, 1);
    CCutInfo info = Params(*dev, "COM1");
    info.testWidth = 10;
    EXPECT_FALSE(square ? RunCutterTest(*dev, info, nullptr) : RunCutterReset(*dev, info, nullptr));
    const std::string& got = farEnd.Got();
    EXPECT_GE(got.size(), 1u);
    EXPECT_LT(got.size(), full.size());
    EXPECT_EQ(full.compare(0, got.size(), got), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "文件:[COM1]写入失败!\n" + pty.slave + ": " + std::strerror(EIO));
    EXPECT_EQ(fw::CWnd::FindWindow(nullptr, square ? "Test Plotter  " : "Reset Plotter       "), nullptr);
    EXPECT_FALSE(dev->port.IsOpen());
  }
}

// The hand-over's data file on a full disk: the file and the system's reason are
// reported, neither job file stays and nothing is handed over.
TEST_F(CutRunTest, AHandOverIntoAFullFolderReportsAndLeavesNothing) {
  StandIn("take");
  auto dev = Device("DMPL Cutter");
  CCutInfo info = Params(*dev, "COM2");
  info.remoteCut = 1;
  CSegArray list;
  ManySquares(list);
  CutRunTrace trace;
  std::string dataFile;
  trace.afterObject = [&](CutProgressDlg&) { dataFile = dev->port.GetPortName(); };
  CutRunResult result;
  {
    FileSizeLimit full(4096);
    result = RunCut(list, *dev, info, "Sign", nullptr, &trace);
  }
  EXPECT_EQ(result, CutRunResult::WriteFailed);
  ASSERT_FALSE(dataFile.empty());
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "文件:[" + dataFile + "]写入失败!\n" + std::strerror(EFBIG));
  EXPECT_EQ(sink.boxes[0].caption, "错误");
  EXPECT_TRUE(JobFiles().empty());
  EXPECT_TRUE(Added().empty());
}

// The cutter stops taking data mid-job (its far end reads 2 KB and no more): the
// progress dialog stands on screen, showing how far the job got, with the keyboard
// in it while the port waits for the line, and the user's way out ends the run at
// once: nothing more reaches the line (what the system held for it is dropped), the
// port is closed, the run is cancelled and the cut window takes input again.
TEST_F(CutRunTest, StoppingAStalledLineFromTheDialogEndsTheRunAtOnce) {
  using Clock = std::chrono::steady_clock;
  auto dev = Device("DMPL Cutter");
  CSegArray list;
  ManySquares(list);
  for (const StopWay& way : StopWays()) {
    SCOPED_TRACE(way.name);
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    PortDevices map("COM1=" + pty.slave);
    fw::CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, "", "CutOut", fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, fw::RECT{0, 0, 600, 400},
                               nullptr, 0));
    fw::CWnd field;
    ASSERT_TRUE(field.CreateEx(0, "", "", fw::WS_CHILD | fw::WS_VISIBLE | fw::WS_TABSTOP, fw::RECT{10, 10, 90, 30},
                               &frame, 1));
    field.SetFocus();
    bool shown = false, heard = false, frameHeld = false;
    fw::RECT dlgRect{}, frameRect{};
    std::string step;
    std::int32_t pos = 0;
    Clock::time_point stoppedAt{};
    int objectsAfter = 0;
    StallingFarEnd farEnd(
        pty, 2048,
        [&] {
          auto* dlg = dynamic_cast<CutProgressDlg*>(fw::CWnd::FindWindow(nullptr, "Cutting!         "));
          if (!dlg) return;
          shown = dlg->IsWindowVisible() != fw::FALSE;
          step = dlg->GetWindowText();
          pos = dlg->GetPos();
          frameHeld = !frame.IsWindowEnabled();
          dlg->GetWindowRect(&dlgRect);
          frame.GetWindowRect(&frameRect);
          stoppedAt = Clock::now();
          heard = way.stop(*dlg);
        },
        [&] { dev->abortFlag = 1; });
    ASSERT_TRUE(farEnd.FillerOpen());
    CCutInfo info = Params(*dev, "COM1");
    CutRunTrace trace;
    trace.afterObject = [&](CutProgressDlg&) { objectsAfter += farEnd.Stalled(); };
    const CutRunResult result = RunCut(list, *dev, info, "Sign", &frame, &trace);
    const auto took = Clock::now() - stoppedAt;

    ASSERT_TRUE(farEnd.Stalled());
    EXPECT_TRUE(shown) << "the progress dialog is on screen while the line waits";
    EXPECT_EQ(step, "Cutting!         ");
    EXPECT_GT(pos, 0);
    EXPECT_TRUE(frameHeld);
    // Over the middle of the cut window.
    EXPECT_NEAR(dlgRect.left + dlgRect.right, frameRect.left + frameRect.right, 1);
    EXPECT_NEAR(dlgRect.top + dlgRect.bottom, frameRect.top + frameRect.bottom, 1);
    EXPECT_TRUE(heard) << "the keyboard is in the dialog";
    EXPECT_FALSE(farEnd.Late()) << "the run did not hear the user";
    EXPECT_EQ(result, CutRunResult::Cancelled);
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_LE(objectsAfter, 1);  // the object that met the stall
    EXPECT_LE(pty.Drain().size(), farEnd.UnreadAtStall()) << "bytes reached the line after the stop";
    EXPECT_FALSE(dev->port.IsOpen());
    EXPECT_TRUE(frame.IsWindowEnabled());
    EXPECT_EQ(fw::CWnd::GetFocus(), &field) << "the keyboard is back in the cut window";
    EXPECT_EQ(fw::CWnd::FindWindow(nullptr, "Cutting!         "), nullptr);
    EXPECT_TRUE(sink.boxes.empty());
    field.DestroyWindow();
    frame.DestroyWindow();
  }
}

// Test and Reset to a line that takes a few bytes and no more: their dialog is on
// screen while the port waits, and stopping it ends the command at once, with
// nothing more sent, the port closed and no success.
TEST_F(CutRunTest, StoppingTestOrResetOnAStalledLineEndsItAtOnce) {
  using Clock = std::chrono::steady_clock;
  auto dev = Device("DMPL Cutter");
  for (bool square : {true, false}) {
    const char* title = square ? "Test Plotter  " : "Reset Plotter       ";
    for (const StopWay& way : StopWays()) {
      SCOPED_TRACE(std::string(title) + way.name);
      Pty pty;
      ASSERT_FALSE(pty.slave.empty());
      PortDevices map("COM1=" + pty.slave);
      bool shown = false, heard = false;
      Clock::time_point stoppedAt{};
      StallingFarEnd farEnd(
          pty, 1,
          [&] {
            auto* dlg = dynamic_cast<CutProgressDlg*>(fw::CWnd::FindWindow(nullptr, title));
            if (!dlg) return;
            shown = dlg->IsWindowVisible() != fw::FALSE;
            stoppedAt = Clock::now();
            heard = way.stop(*dlg);
          },
          [&] { dev->abortFlag = 1; });
      CCutInfo info = Params(*dev, "COM1");
      info.testWidth = 10;
      const bool ok = square ? RunCutterTest(*dev, info, nullptr) : RunCutterReset(*dev, info, nullptr);
      const auto took = Clock::now() - stoppedAt;

      ASSERT_TRUE(farEnd.Stalled());
      EXPECT_TRUE(shown);
      EXPECT_TRUE(heard);
      EXPECT_FALSE(farEnd.Late());
      EXPECT_FALSE(ok);
      EXPECT_LT(took, std::chrono::seconds(2));
      EXPECT_LE(pty.Drain().size(), farEnd.UnreadAtStall());
      EXPECT_FALSE(dev->port.IsOpen());
      EXPECT_EQ(fw::CWnd::FindWindow(nullptr, title), nullptr);
      EXPECT_TRUE(sink.boxes.empty());
    }
  }
}

// Output clicked: the run starts inside the host's poll, as the presentation runs a
// click. While the line waits the host is still asked for its input, so the user's
// click on Cancel, which comes only from the host, ends the run.
TEST_F(CutRunTest, TheHostIsHeardWhileARunItStartedWaitsForTheLine) {
  using Clock = std::chrono::steady_clock;
  auto dev = Device("DMPL Cutter");
  CSegArray list;
  ManySquares(list);
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  CCutInfo info = Params(*dev, "COM1");
  ActionHost host;
  bool ran = false, stalled = false, late = false;
  CutRunResult result = CutRunResult::Done;
  Clock::time_point clickedAt{};
  Clock::duration took{};
  host.Then([&] {
    StallingFarEnd farEnd(
        pty, 2048,
        [&] {
          host.Then([&] {
            clickedAt = Clock::now();
            if (auto* dlg = dynamic_cast<CutProgressDlg*>(fw::CWnd::FindWindow(nullptr, "Cutting!         ")))
              dlg->SendMessage(fw::WM_COMMAND, fw::MAKELONG(fw::WORD(fw::IDCANCEL), fw::WORD(fw::BN_CLICKED)), 0);
          });
        },
        [&] { dev->abortFlag = 1; });
    result = RunCut(list, *dev, info, "Sign", nullptr);
    took = Clock::now() - clickedAt;
    stalled = farEnd.Stalled();
    late = farEnd.Late();
    ran = true;
  });
  for (int i = 0; i < 10 && !ran; ++i) fw::PumpMessage();
  ASSERT_TRUE(ran);
  ASSERT_TRUE(stalled);
  EXPECT_FALSE(late) << "the host was not asked while the line waited";
  EXPECT_TRUE(host.Idle());
  EXPECT_EQ(result, CutRunResult::Cancelled);
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_FALSE(dev->port.IsOpen());
}

// A cut, Test or Reset started while a run goes on is refused: nothing of it
// reaches the line, the port stays the first run's, the cut window stays disabled
// until that run ends and the line gets one job. A window already disabled (a
// dialog over it) stays so after a run.
TEST_F(CutRunTest, ARunStartedInsideARunIsRefused) {
  auto dev = Device("DMPL Cutter");
  CSegArray list;
  Design(list);
  for (bool disabledBefore : {false, true}) {
    SCOPED_TRACE(disabledBefore);
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    PortDevices map("COM1=" + pty.slave);
    fw::CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, "", "CutOut", fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, fw::RECT{0, 0, 600, 400},
                               nullptr, 0));
    if (disabledBefore) frame.EnableWindow(fw::FALSE);
    CCutInfo info = Params(*dev, "COM1");
    info.testWidth = 10;
    CutRunResult inner = CutRunResult::Done;
    bool tested = true, reset = true, held = false, open = false, active = false;
    int objects = 0;
    CutRunTrace trace;
    trace.afterObject = [&](CutProgressDlg&) {
      if (objects++) return;
      active = CutRunActive();
      CCutInfo again = Params(*dev, "COM1");
      again.testWidth = 10;
      inner = RunCut(list, *dev, again, "Sign", &frame);
      tested = RunCutterTest(*dev, again, &frame);
      reset = RunCutterReset(*dev, again, &frame);
      held = !frame.IsWindowEnabled();
      open = dev->port.IsOpen();
    };
    EXPECT_EQ(RunCut(list, *dev, info, "Sign", &frame, &trace), CutRunResult::Done);
    EXPECT_TRUE(active);
    EXPECT_EQ(inner, CutRunResult::Busy);
    EXPECT_FALSE(tested);
    EXPECT_FALSE(reset);
    EXPECT_TRUE(held) << "the inner run gave the window back";
    EXPECT_TRUE(open) << "the inner run closed the port";
    EXPECT_EQ(pty.Drain(), ReadBytes(DataPath("cutrun_dmpl.txt")));
    EXPECT_EQ(frame.IsWindowEnabled() != fw::FALSE, !disabledBefore);
    EXPECT_FALSE(CutRunActive());
    EXPECT_TRUE(sink.boxes.empty());
    frame.DestroyWindow();
  }
}

// What the run's pump delivers closes its port under it (and opens it for
// itself first): the run writes nothing more, reports no failure of its own and
// ends as stopped, nothing handed over.
TEST_F(CutRunTest, APortClosedUnderTheRunEndsItWithoutAnotherWrite) {
  auto dev = Device("DMPL Cutter");
  CSegArray list;
  ManySquares(list);
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  bool closed = false;
  StallingFarEnd farEnd(
      pty, 2048,
      [&] {
        dev->port.OpenComPort();
        dev->port.Close();
        closed = true;
      },
      [&] { dev->abortFlag = 1; });
  CCutInfo info = Params(*dev, "COM1");
  const CutRunResult result = RunCut(list, *dev, info, "Sign", nullptr);
  ASSERT_TRUE(closed);
  EXPECT_FALSE(farEnd.Late());
  EXPECT_EQ(result, CutRunResult::Cancelled);
  EXPECT_FALSE(dev->port.Failed());
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
  EXPECT_FALSE(dev->port.IsOpen());
}

}  // namespace
