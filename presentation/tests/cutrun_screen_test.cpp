// A cut run under the presentation, as the user meets it: while the cutter's line
// waits, the cut window takes no input and shows it greyed, every control of it
// pressed or typed at changes nothing of the running job, and the keyboard on the
// progress dialog's Cancel stops the run with Enter.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>

#include "app/cutview.h"
#include "app/designview.h"
#include "app/document.h"
#include "framework/controls.h"
#include "framework/wnd.h"
#include "model/pathobject.h"
#include "model/settings.h"
#include "output/cutinfo.h"
#include "output/cutrun.h"
#include "output/cutter.h"
#include "output/cutwindow.h"
#include "output/tests/helpers.h"
#include "output/tests/stall.h"
#include "presentation/host.h"
#include "presentation/tests/started_program.h"
#include "presentation/widgets.h"

namespace {

using prestest::Pump;

std::size_t Count(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

class CutRunScreenTest : public ::testing::Test, protected prestest::StartedProgram {
 protected:
  void SetUp() override {
    Begin("cutrun");
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string ini = dir + "/Cutters.INI";
    const auto models =
        std::filesystem::path(std::string(TINDREL_TEST_DATA) + "/../../../output/tests/data/Cutters.INI");
    std::filesystem::copy_file(models.lexically_normal(), ini);
    g_CutterIni.SetPath(ini);
    g_CutterIni.WriteString("CutInfo", "Device", "DMPL Cutter");
    g_CutterIni.WriteInt("CutInfo", "PaperWidth", 400);
    g_CutterIni.WriteInt("CutInfo", "PaperHeight", 300);
    g_CutterIni.WriteInt("CutInfo", "SavePaper", 0);
    g_CutterIni.WriteInt("CutInfo", "TextLine", 0);
    g_CutInfo = CCutInfo();
    GetCutterDevice().port.SetSettingsPath(dir + "/Port.INI");
    // Some ten kilobytes of small squares.
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x) {
        auto* p = new CPathObject();
        p->AddRectangle(20 + float(x) * 9, 20 + float(y) * 12, 26 + float(x) * 9, 26 + float(y) * 12);
        p->EndPoints();
        view->GetDoc()->AddObject(p, false);
      }
  }
  void TearDown() override { Stop(); }

  // Cutout, and "COM1" chosen in the cut bar.
  CCutFrame* OpenOnComOne() {
    view->SendMessage(fw::WM_COMMAND, ID_TOOL_CUTOUT, 0);
    Pump();
    auto* frame = dynamic_cast<CCutFrame*>(fw::CWnd::FindWindow(nullptr, "CutOut  "));
    if (!frame) return nullptr;
    auto* port = dynamic_cast<fw::CComboBox*>(frame->GetCutterBar().GetDlgItem(cutid::IDC_PORT));
    if (!port || port->GetLBText(0) != "COM1") return nullptr;
    port->UserSelect(0);
    Pump();
    return frame;
  }
  QPushButton* BarButton(CCutFrame& frame, fw::UINT id) {
    QWidget* w = host->WidgetOf(frame.GetCutterBar().GetDlgItem(id)->m_hWnd);
    return w ? w->findChild<QPushButton*>() : nullptr;
  }

  // What the running job reads, and what shows of it.
  std::string State(CCutFrame& frame) {
    CCutInfo& info = frame.GetInfo();
    CCutterDriver& dev = frame.GetDevice();
    float sum = 0;
    if (CCutArrangementHost* host = frame.GetArrangementHost())
      for (CGraphObject* o : host->GetCutObjects()->Objects()) sum += o->bounds.left + o->bounds.top;
    auto* model = dynamic_cast<fw::CComboBox*>(frame.GetCutterBar().GetDlgItem(cutid::IDC_MODEL));
    auto* port = dynamic_cast<fw::CComboBox*>(frame.GetCutterBar().GetDlgItem(cutid::IDC_PORT));
    char text[512];
    std::snprintf(text, sizeof text,
                  "paper %g %g %g %g | model %s %u %u %u %u %g | port %s | sel %d %d | half %u %g %g | opts %u %u %u "
                  "%u %u | layout %g | pages %d %d | dialogs %zu",
                  double(info.left), double(info.top), double(info.right), double(info.bottom),
                  dev.modelName.c_str(), unsigned(dev.penMode), unsigned(dev.defaultSpeed),
                  unsigned(dev.defaultForce), unsigned(dev.setForce), double(dev.offset), info.port.c_str(),
                  model ? model->GetCurSel() : -9, port ? port->GetCurSel() : -9, unsigned(info.halfCut),
                  double(info.solidCut), double(info.voidCut), unsigned(info.pageRect), unsigned(info.sort),
                  unsigned(info.remoteCut), unsigned(info.autoFeed), unsigned(info.pauseCut), double(sum),
                  frame.GetCutBar().Options().IsWindowVisible(), frame.GetCutBar().Knife().IsWindowVisible(),
                  modal->Runs().size());
    return text;
  }
};

// A disabled window: its client and menu bar take nothing and are drawn greyed,
// its close box does nothing; enabled again, it is drawn as before.
TEST_F(CutRunScreenTest, ADisabledWindowIsDrawnDisabled) {
  QWidget* top = host->TopOf(main->m_hWnd);
  QWidget* client = host->WidgetOf(main->m_hWnd);
  ASSERT_TRUE(top && client);
  auto* menu = top->findChild<QMenuBar*>();
  ASSERT_NE(menu, nullptr);
  const QImage before = top->grab().toImage();
  main->EnableWindow(fw::FALSE);
  Pump();
  EXPECT_FALSE(client->isEnabled());
  EXPECT_FALSE(menu->isEnabled());
  EXPECT_NE(top->grab().toImage(), before);
  top->close();
  Pump();
  ASSERT_TRUE(fw::IsWindow(main->m_hWnd));
  EXPECT_TRUE(main->IsWindowVisible());
  main->EnableWindow(fw::TRUE);
  Pump();
  EXPECT_TRUE(client->isEnabled());
  EXPECT_TRUE(menu->isEnabled());
  EXPECT_EQ(top->grab().toImage(), before);
}

// Output on a line that stops taking data. While the run waits: the cut window's
// client is disabled and drawn greyed; a press on Output, Test, Reset
// and every other control, a DEV choice, typing, a drag in the cut view and the
// close box change nothing and start nothing; Enter on the focused Cancel ends
// the run. The line got one job only, and the window is itself again afterwards.
TEST_F(CutRunScreenTest, TheCutWindowTakesNoInputWhileARunWaits) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  CCutFrame* frame = OpenOnComOne();
  ASSERT_NE(frame, nullptr);
  auto* cut = dynamic_cast<CCUTView*>(frame->GetActiveView());
  ASSERT_NE(cut, nullptr);
  CCutterBar& bar = frame->GetCutterBar();

  QWidget* top = host->TopOf(frame->m_hWnd);
  QWidget* client = host->WidgetOf(frame->m_hWnd);
  ASSERT_TRUE(top && client);
  QPushButton* output = BarButton(*frame, cutid::IDC_OUTPUT);
  ASSERT_NE(output, nullptr);
  QWidget* model = host->WidgetOf(bar.GetDlgItem(cutid::IDC_MODEL)->m_hWnd);
  ASSERT_NE(model, nullptr);
  auto* modelBox = model->findChild<QComboBox*>();
  ASSERT_NE(modelBox, nullptr);
  ASSERT_GE(modelBox->count(), 2);
  QWidget* viewWidget = host->WidgetOf(cut->m_hWnd);
  ASSERT_NE(viewWidget, nullptr);
  const QImage outputBefore = output->grab().toImage();
  std::string before;
  const fw::POINT edge = [&] {
    const plat::POINT p = cut->PageToDevice(CFPoint{400, 150});
    return fw::POINT{p.x, p.y};
  }();
  const plat::POINT inside = cut->PageToDevice(CFPoint{23, 23});

  bool seen = false, clientOff = false, greyed = false, oneDialog = false, stillRuns = false;
  bool frameOff = false, enterSent = false, handedOn = false;
  int tried = 0;
  std::string during;
  auto farEnd = std::make_unique<StallingFarEnd>(
      pty, 2048,
      [&] {
        seen = true;
        // As Output left the settings it collected.
        before = State(*frame);
        // Every control of the cut window: pressed, and typed at.
        QList<QWidget*> controls;
        for (QWidget* w : top->findChildren<QWidget*>())
          if (w->window() == top && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                     qobject_cast<QLineEdit*>(w) || qobject_cast<QTabBar*>(w)))
            controls.push_back(w);
        tried = int(controls.size());
        for (QWidget* w : controls) {
          QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
          if (auto* tabs = qobject_cast<QTabBar*>(w); tabs && tabs->count() > 1)
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
          QTest::keyClick(w, Qt::Key_Down);
          QTest::keyClicks(w, "9");
          QTest::keyClick(w, Qt::Key_Space);
        }
        // A DEV choice and a drag of the paper's edge and of an object in the cut view.
        QTest::keyClick(modelBox, Qt::Key_Down);
        QTest::mousePress(viewWidget, Qt::LeftButton, {}, QPoint(edge.x, edge.y));
        QTest::mouseMove(viewWidget, QPoint(edge.x - 60, edge.y));
        QTest::mouseRelease(viewWidget, Qt::LeftButton, {}, QPoint(edge.x - 60, edge.y));
        QTest::mousePress(viewWidget, Qt::LeftButton, {}, QPoint(inside.x, inside.y));
        QTest::mouseMove(viewWidget, QPoint(inside.x + 40, inside.y + 30));
        QTest::mouseRelease(viewWidget, Qt::LeftButton, {}, QPoint(inside.x + 40, inside.y + 30));
        // Its close box.
        top->close();
        Pump();
        // Activated, as a click on it does: the activation goes on to the progress dialog.
        top->activateWindow();
        Pump();
        if (auto* running = fw::CWnd::FindWindow(nullptr, "Cutting!         "))
          handedOn = QApplication::activeWindow() == host->TopOf(running->m_hWnd);

        during = State(*frame);
        frameOff = !frame->IsWindowEnabled();
        clientOff = !client->isEnabled() && !output->isEnabled() && !viewWidget->isEnabled();
        greyed = output->grab().toImage() != outputBefore;
        stillRuns = CutRunActive() && fw::IsWindow(frame->m_hWnd);
        int dialogs = 0;
        for (QWidget* w : QApplication::allWidgets())
          dialogs += w->isWindow() && w->isVisible() && w->windowTitle() == QString("Cutting!         ");
        oneDialog = dialogs == 1;
        // Enter on the progress dialog's Cancel, where the keyboard is.
        auto* dlg = dynamic_cast<CutProgressDlg*>(fw::CWnd::FindWindow(nullptr, "Cutting!         "));
        fw::CWnd* cancel = dlg ? dlg->GetDlgItem(fw::IDCANCEL) : nullptr;
        if (cancel && fw::CWnd::GetFocus() == cancel)
          if (QWidget* w = host->WidgetOf(cancel->m_hWnd))
            if (auto* b = w->findChild<QPushButton*>()) {
              QTest::keyClick(b, Qt::Key_Return);
              enterSent = true;
            }
      },
      [&] { GetCutterDevice().abortFlag = 1; });
  ASSERT_TRUE(farEnd->FillerOpen());
  QTest::mouseClick(output, Qt::LeftButton, {}, output->rect().center());
  // The click runs in the host's poll; the run ends there.
  host->Poll();
  for (int i = 0; i < 20 && bar.LastRun() < 0; ++i) host->Poll();

  // The far end looks at the line no more.
  const bool late = farEnd->Late();
  const std::string got = farEnd->Got();
  const std::size_t unread = farEnd->UnreadAtStall();
  farEnd.reset();
  ASSERT_TRUE(seen) << "the line never stood still";
  EXPECT_FALSE(late) << "Enter on Cancel was not heard";
  EXPECT_TRUE(enterSent) << "the keyboard was not on Cancel";
  EXPECT_EQ(bar.LastRun(), int(CutRunResult::Cancelled));
  EXPECT_GE(tried, 20) << "the cut window's controls were not found";
  EXPECT_TRUE(frameOff);
  EXPECT_TRUE(handedOn) << "the disabled cut window kept the activation";
  EXPECT_TRUE(clientOff) << "the cut window is not disabled on screen";
  EXPECT_TRUE(greyed) << "Output is not drawn disabled";
  EXPECT_TRUE(stillRuns);
  EXPECT_TRUE(oneDialog);
  EXPECT_EQ(during, before);
  // One job on the line: its set-up once, nothing after the stop.
  const std::string after = pty.Drain();
  EXPECT_LE(after.size(), unread);
  EXPECT_EQ(Count(got + after, ";:"), 1u);
  EXPECT_TRUE(sink.boxes.empty());

  // Afterwards the window is itself again, drawn as before.
  Pump();
  ASSERT_TRUE(fw::IsWindow(frame->m_hWnd));
  EXPECT_TRUE(frame->IsWindowEnabled());
  EXPECT_TRUE(client->isEnabled());
  EXPECT_TRUE(output->isEnabled());
  EXPECT_EQ(output->grab().toImage(), outputBefore);
  EXPECT_EQ(State(*frame), before);
  EXPECT_FALSE(CutRunActive());
  frame->DestroyWindow();
  Pump();
}

// Output pressed twice in quick succession (a double click): one job reaches the
// line, whole, and the run ends as it should.
TEST_F(CutRunScreenTest, OutputPressedTwiceSendsOneJob) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  PortDevices map("COM1=" + pty.slave);
  CCutFrame* frame = OpenOnComOne();
  ASSERT_NE(frame, nullptr);
  QPushButton* output = BarButton(*frame, cutid::IDC_OUTPUT);
  ASSERT_NE(output, nullptr);
  // The cutter reads all it gets.
  std::atomic<bool> stop{false};
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    while (!stop) {
      pollfd p{pty.master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(pty.master, buf, sizeof buf);
      if (n > 0) got.append(buf, std::size_t(n));
    }
  });
  // Both clicks are in before the first is served.
  QTest::mouseClick(output, Qt::LeftButton, {}, output->rect().center());
  QTest::mouseClick(output, Qt::LeftButton, {}, output->rect().center(), 120);
  for (int i = 0; i < 20 && frame->GetCutterBar().LastRun() < 0; ++i) host->Poll();
  for (int i = 0; i < 5; ++i) host->Poll();
  Pump();
  ::usleep(200 * 1000);
  stop = true;
  reader.join();
  EXPECT_EQ(frame->GetCutterBar().LastRun(), int(CutRunResult::Done));
  EXPECT_EQ(Count(got, ";:"), 1u) << got.size();
  EXPECT_NE(got.find('@'), std::string::npos) << "the job did not end";
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_FALSE(CutRunActive());
  EXPECT_TRUE(frame->IsWindowEnabled());
  frame->DestroyWindow();
  Pump();
}

}  // namespace
